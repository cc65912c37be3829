// The bar's accessible interface: its children in order (menus, then the
// open menu's items), the child that holds the focus and hit testing.
#include "navbar/NavBarAccessible.h"

#include "navbar/ItemAccessible.h"
#include "navbar/MenuTabAccessible.h"
#include "navbar/Navrix_ControlPrivate.h"

namespace lumeth {

namespace {

quint64 TabKey(int menu)
{
    return quint64(quint32(menu));
}

quint64 ItemKey(int menu, int item)
{
    return (quint64(quint32(menu)) << 32) | quint32(item);
}

}  // namespace

NavBarAccessible::NavBarAccessible(Navrix_Control* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}

NavBarAccessible::~NavBarAccessible()
{
    for (const QAccessible::Id id : std::as_const(children_))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* NavBarAccessible::Create(const QString&, QObject* object)
{
    auto* bar = qobject_cast<Navrix_Control*>(object);
    return bar ? new NavBarAccessible(bar) : nullptr;
}

Navrix_Control* NavBarAccessible::Bar() const
{
    return static_cast<Navrix_Control*>(widget());
}

QString NavBarAccessible::text(QAccessible::Text t) const
{
    QString s = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && s.isEmpty())
        s = Navrix_Control::tr("Navigation bar");
    return s;
}

int NavBarAccessible::childCount() const
{
    const Menus& menus = *Navrix_ControlAccess::Of(*Bar()).menus;
    const VMenu* open = menus.Item(menus.MenuCur());
    return menus.Count() + (open ? open->MenuItemCount() : 0);
}

QAccessibleInterface* NavBarAccessible::child(int index) const
{
    const Menus& menus = *Navrix_ControlAccess::Of(*Bar()).menus;
    if (index < 0 || index >= childCount())
        return nullptr;
    const bool tab = index < menus.Count();
    const int menu = tab ? index + 1 : menus.MenuCur();
    const int item = tab ? 0 : index - menus.Count() + 1;
    const quint64 key = tab ? TabKey(menu) : ItemKey(menu, item);
    if (const auto found = children_.constFind(key); found != children_.constEnd())
        return QAccessible::accessibleInterface(*found);
    QAccessibleInterface* made = tab ? static_cast<QAccessibleInterface*>(new MenuTabAccessible(Bar(), menu))
                                     : new ItemAccessible(Bar(), menu, item);
    children_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

int NavBarAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const Menus& menus = *Navrix_ControlAccess::Of(*Bar()).menus;
    if (const auto* tab = dynamic_cast<const MenuTabAccessible*>(child); tab && tab->isValid())
        return tab->Menu() - 1;
    if (const auto* item = dynamic_cast<const ItemAccessible*>(child); item && item->isValid())
        return menus.Count() + item->Item() - 1;
    return -1;
}

QAccessibleInterface* NavBarAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
            return c;
    return nullptr;
}

QAccessibleInterface* NavBarAccessible::focusChild() const
{
    Navrix_Control* bar = Bar();
    if (!bar->hasFocus())
        return nullptr;
    const Navrix_ControlPrivate& d = Navrix_ControlAccess::Of(*bar);
    const int item = bar->currentItem();
    const int index = d.focusOnCaption || item == 0 ? d.menus->MenuCur() - 1 : d.menus->Count() + item - 1;
    return child(index);
}

}  // namespace lumeth
