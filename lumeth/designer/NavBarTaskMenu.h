// The bar's entry in Designer's context menu: "Edit Menus and Items..."
// opens the property pages on it; what they change is set as the bar's
// contents property of the form, which stores it in the .ui file.
#pragma once

#include <QObject>
#include <QPointer>
#include <QtDesigner/QDesignerTaskMenuExtension>

class QAction;

namespace lumeth {

class Navrix_Control;

class NavBarTaskMenu : public QObject, public QDesignerTaskMenuExtension {
    Q_OBJECT
    Q_INTERFACES(QDesignerTaskMenuExtension)

public:
    NavBarTaskMenu(Navrix_Control* bar, QObject* parent);

    QAction* preferredEditAction() const override;
    QList<QAction*> taskActions() const override;

private:
    void Edit();

    QPointer<Navrix_Control> bar_;
    QAction* edit_;
};

}  // namespace lumeth
