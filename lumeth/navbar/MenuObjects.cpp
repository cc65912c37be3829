// The MenuObjects property page: MenuCaption, MenuItemCur and MenuItemsMax.
#include <lumeth/MenuObjects.h>

#include <QLineEdit>

namespace lumeth {

MenuObjects::MenuObjects(QWidget* parent) : PropertyPage(tr("MenuObjects"), parent)
{
    setObjectName(QStringLiteral("MenuObjects"));
    AddLabel(QStringLiteral("lblMenuCaption"), 180, 225, tr("MenuCaption:"));
    txtMenuCaption_ = AddTextBox(QStringLiteral("txtMenuCaption"), 180, 450, 1590, 330);
    AddLabel(QStringLiteral("lblMenuItemCur"), 180, 900, tr("MenuItemCur:"));
    txtMenuItemCur_ = AddTextBox(QStringLiteral("txtMenuItemCur"), 180, 1125, 690, 330);
    AddLabel(QStringLiteral("lblMenuItemsMax"), 180, 1620, tr("MenuItemsMax:"));
    txtMenuItemsMax_ = AddTextBox(QStringLiteral("txtMenuItemsMax"), 180, 1845, 690, 330);
}

void MenuObjects::SelectionChanged()
{
    ShowProperty(txtMenuItemsMax_, "MenuItemsMax");
    ShowProperty(txtMenuItemCur_, "MenuItemCur");
    ShowProperty(txtMenuCaption_, "MenuCaption");
}

void MenuObjects::ApplyChanges()
{
    ApplyNumber("MenuItemsMax", txtMenuItemsMax_);
    ApplyNumber("MenuItemCur", txtMenuItemCur_);
    ApplyText("MenuCaption", txtMenuCaption_);
}

}  // namespace lumeth
