// PropertyPageDialog: hosts the three property pages of a navigation bar
// (Menues, MenuObjects, MenuItemObjects) as tabs with OK, Cancel and Apply.
// Apply (enabled while a page is changed) writes the changed pages in that
// order, then fills every page again from the control; OK applies and
// closes; Cancel closes.
#pragma once

#include <QDialog>
#include <QList>

class QDialogButtonBox;
class QTabWidget;

namespace lumeth {

class PropertyPage;
class Menues;
class MenuObjects;
class MenuItemObjects;

class PropertyPageDialog : public QDialog {
    Q_OBJECT

public:
    explicit PropertyPageDialog(const QList<QObject*>& controls, QWidget* parent = nullptr);

    Menues& MenuesPage() const { return *menues_; }
    MenuObjects& MenuObjectsPage() const { return *menuObjects_; }
    MenuItemObjects& MenuItemObjectsPage() const { return *menuItemObjects_; }
    QList<PropertyPage*> Pages() const;

    // Writes every changed page and fills them all again.
    void Apply();

private:
    void UpdateApply();

    Menues* menues_;
    MenuObjects* menuObjects_;
    MenuItemObjects* menuItemObjects_;
    QTabWidget* tabs_;
    QDialogButtonBox* buttons_;
};

}  // namespace lumeth
