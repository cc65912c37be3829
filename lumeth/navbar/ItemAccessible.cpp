// The accessible list item of one item: name, where it is painted, the
// highlight as selection and focus, and the press action.
#include "navbar/ItemAccessible.h"

#include "navbar/Navrix_ControlPrivate.h"

#include <QWidget>

namespace lumeth {

ItemAccessible::ItemAccessible(Navrix_Control* bar, int menu, int item) : bar_(bar), menu_(menu), item_(item) {}

bool ItemAccessible::isValid() const
{
    if (!bar_)
        return false;
    const Menus& menus = *Navrix_ControlAccess::Of(*bar_).menus;
    const VMenu* menu = menus.Item(menu_);
    return menus.MenuCur() == menu_ && menu && menu->MenuItemItem(item_);
}

QWindow* ItemAccessible::window() const
{
    return bar_ ? bar_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ItemAccessible::parent() const
{
    return bar_ ? QAccessible::queryAccessibleInterface(bar_.data()) : nullptr;
}

QString ItemAccessible::text(QAccessible::Text t) const
{
    if (!isValid() || t != QAccessible::Name)
        return QString();
    return Navrix_ControlAccess::Of(*bar_).menus->Item(menu_)->MenuItemItem(item_)->Caption;
}

QRect ItemAccessible::rect() const
{
    if (!isValid())
        return QRect();
    const MenuItem& item = *Navrix_ControlAccess::Of(*bar_).menus->Item(menu_)->MenuItemItem(item_);
    if (!item.IsPainted())
        return QRect();
    const Rect& r = item.HitRect();
    return QRect(bar_->mapToGlobal(QPoint(r.left, r.top)), QSize(r.right - r.left, r.bottom - r.top));
}

QAccessible::State ItemAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    const Navrix_ControlPrivate& d = Navrix_ControlAccess::Of(*bar_);
    const bool current = bar_->currentItem() == item_;
    s.focusable = true;
    s.selectable = true;
    s.selected = current;
    s.focused = current && !d.focusOnCaption && bar_->hasFocus();
    s.offscreen = !d.menus->ItemWhole(item_);
    s.invisible = !bar_->isVisible();
    return s;
}

void* ItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList ItemAccessible::actionNames() const
{
    return {pressAction()};
}

void ItemAccessible::doAction(const QString& actionName)
{
    if (actionName != pressAction() || !isValid())
        return;
    const QPointer<Navrix_Control> alive(bar_);
    bar_->setCurrentItem(item_);
    if (alive)
        Navrix_ControlAccess::Of(*bar_).ClickItem(item_);
}

QStringList ItemAccessible::keyBindingsForAction(const QString&) const
{
    return QStringList();
}

}  // namespace lumeth
