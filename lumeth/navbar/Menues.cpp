// The Menues property page: MenuCur, MenusMax and MenuStartup.
#include <lumeth/Menues.h>

#include <QLineEdit>

namespace lumeth {

Menues::Menues(QWidget* parent) : PropertyPage(tr("Menues"), parent)
{
    setObjectName(QStringLiteral("Menues"));
    AddLabel(QStringLiteral("lblMenuCur"), 180, 225, tr("MenuCur:"));
    txtMenuCur_ = AddTextBox(QStringLiteral("txtMenuCur"), 180, 450, 690, 330);
    AddLabel(QStringLiteral("lblMenusMax"), 180, 900, tr("MenusMax:"));
    txtMenusMax_ = AddTextBox(QStringLiteral("txtMenusMax"), 180, 1125, 690, 330);
    AddLabel(QStringLiteral("lblMenuStartup"), 180, 1620, tr("MenuStartup:"));
    txtMenuStartup_ = AddTextBox(QStringLiteral("txtMenuStartup"), 180, 1845, 690, 330);
}

void Menues::SelectionChanged()
{
    ShowProperty(txtMenuStartup_, "MenuStartup");
    ShowProperty(txtMenusMax_, "MenusMax");
    ShowProperty(txtMenuCur_, "MenuCur");
}

void Menues::ApplyChanges()
{
    ApplyNumber("MenuStartup", txtMenuStartup_);
    ApplyNumber("MenusMax", txtMenusMax_);
    ApplyNumber("MenuCur", txtMenuCur_);
}

}  // namespace lumeth
