// The accessible face of a Navrix_Control: a page-tab list whose children
// are the menus (page tabs, the open one selected) followed by the items of
// the open menu (list items), each with a press action.
#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace lumeth {

class Navrix_Control;

class NavBarAccessible : public QAccessibleWidget {
public:
    explicit NavBarAccessible(Navrix_Control* bar);
    ~NavBarAccessible() override;

    // The factory installed for every Navrix_Control.
    static QAccessibleInterface* Create(const QString& key, QObject* object);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    Navrix_Control* Bar() const;
    // Children are kept per menu and per (menu, item), so that an interface
    // keeps naming the same object while it lives.
    mutable QHash<quint64, QAccessible::Id> children_;
};

}  // namespace lumeth
