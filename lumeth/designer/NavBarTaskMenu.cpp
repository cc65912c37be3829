// Opens the property-page dialog on the bar from Designer's task menu.
#include "designer/NavBarTaskMenu.h"

#include <lumeth/Navrix_Control.h>
#include <lumeth/PropertyPageDialog.h>

#include <QAction>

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
    PropertyPageDialog dialog({bar_.data()}, bar_->window());
    dialog.exec();
}

}  // namespace lumeth
