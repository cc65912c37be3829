// The accessible page tab of one menu: name, selected and focused states,
// its button's place on screen and the press action.
#include "navbar/MenuTabAccessible.h"

#include "navbar/Navrix_ControlPrivate.h"

#include <QKeySequence>
#include <QWidget>

namespace lumeth {

namespace {

// A caption as read aloud: '&' marks are dropped, "&&" is one '&'.
QString WithoutMnemonic(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && ++i == caption.size())
            break;
        out.append(caption[i]);
    }
    return out;
}

}  // namespace

MenuTabAccessible::MenuTabAccessible(Navrix_Control* bar, int menu) : bar_(bar), menu_(menu) {}

bool MenuTabAccessible::isValid() const
{
    return bar_ && Navrix_ControlAccess::Of(*bar_).menus->Item(menu_);
}

QWindow* MenuTabAccessible::window() const
{
    return bar_ ? bar_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* MenuTabAccessible::parent() const
{
    return bar_ ? QAccessible::queryAccessibleInterface(bar_.data()) : nullptr;
}

QString MenuTabAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return QString();
    const QString caption = Navrix_ControlAccess::Of(*bar_).menus->Caption(menu_);
    switch (t) {
    case QAccessible::Name: return WithoutMnemonic(caption);
    case QAccessible::Accelerator: return QKeySequence::mnemonic(caption).toString(QKeySequence::NativeText);
    default: return QString();
    }
}

QRect MenuTabAccessible::rect() const
{
    if (!isValid())
        return QRect();
    const Rect& r = Navrix_ControlAccess::Of(*bar_).menus->Item(menu_)->ButtonRect();
    return QRect(bar_->mapToGlobal(QPoint(r.left, r.top)), QSize(r.right - r.left, r.bottom - r.top));
}

QAccessible::State MenuTabAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    const Navrix_ControlPrivate& d = Navrix_ControlAccess::Of(*bar_);
    const bool open = d.menus->MenuCur() == menu_;
    s.focusable = true;
    s.selectable = true;
    s.selected = open;
    s.focused = open && d.focusOnCaption && bar_->hasFocus();
    s.invisible = !bar_->isVisible();
    return s;
}

void* MenuTabAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList MenuTabAccessible::actionNames() const
{
    return {pressAction()};
}

void MenuTabAccessible::doAction(const QString& actionName)
{
    if (actionName != pressAction() || !isValid())
        return;
    Navrix_ControlPrivate& d = Navrix_ControlAccess::Of(*bar_);
    d.focusOnCaption = true;
    d.ClickMenu(menu_);
}

QStringList MenuTabAccessible::keyBindingsForAction(const QString& actionName) const
{
    const QString key = text(QAccessible::Accelerator);
    return actionName == pressAction() && !key.isEmpty() ? QStringList{key} : QStringList();
}

}  // namespace lumeth
