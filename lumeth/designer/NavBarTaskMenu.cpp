// Opens the property-page dialog on the bar from Designer's task menu and
// hands what it changed to the form.
#include "designer/NavBarTaskMenu.h"

#include <lumeth/Navrix_Control.h>
#include <lumeth/PropertyPageDialog.h>

#include <QAction>
#include <QtDesigner/QDesignerFormWindowCursorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>

namespace lumeth {

NavBarTaskMenu::NavBarTaskMenu(Navrix_Control* bar, QObject* parent)
    : QObject(parent), bar_(bar), edit_(new QAction(Navrix_Control::tr("Edit Menus and Items..."), this))
{
    connect(edit_, &QAction::triggered, this, &NavBarTaskMenu::Edit);
}

QAction* NavBarTaskMenu::preferredEditAction() const
{
    return edit_;
}

QList<QAction*> NavBarTaskMenu::taskActions() const
{
    return {edit_};
}

void NavBarTaskMenu::Edit()
{
    if (!bar_)
        return;
    const QString before = bar_->contents();
    PropertyPageDialog dialog({bar_.data()}, bar_->window());
    dialog.exec();
    if (!bar_ || bar_->contents() == before)
        return;
    // Through the form's cursor, so that Designer marks the contents changed
    // (the form then stores the menus and items) and can undo the edit.
    if (QDesignerFormWindowInterface* form = QDesignerFormWindowInterface::findFormWindow(bar_.data()))
        form->cursor()->setWidgetProperty(bar_.data(), QStringLiteral("contents"), bar_->contents());
}

}  // namespace lumeth
