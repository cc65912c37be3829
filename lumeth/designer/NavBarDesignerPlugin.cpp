// Names, icon and default geometry of the bar in Designer's widget box, and
// the registration of its task menu.
#include "designer/NavBarDesignerPlugin.h"

#include "designer/NavBarTaskMenuFactory.h"
#include "navbar/BuiltinPictures.h"

#include <lumeth/Navrix_Control.h>

#include <QIcon>
#include <QPixmap>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionManager>

namespace lumeth {

NavBarDesignerPlugin::NavBarDesignerPlugin(QObject* parent) : QObject(parent) {}

QString NavBarDesignerPlugin::name() const
{
    return QStringLiteral("lumeth::Navrix_Control");
}

QString NavBarDesignerPlugin::group() const
{
    return QStringLiteral("Navigation");
}

QString NavBarDesignerPlugin::toolTip() const
{
    return Navrix_Control::tr("Navigation bar");
}

QString NavBarDesignerPlugin::whatsThis() const
{
    return Navrix_Control::tr("A vertical bar of menus, each a caption button over its items.");
}

QString NavBarDesignerPlugin::includeFile() const
{
    return QStringLiteral("lumeth/Navrix_Control.h");
}

QIcon NavBarDesignerPlugin::icon() const
{
    return QIcon(QPixmap::fromImage(BuiltinDefaultIcon()));
}

QWidget* NavBarDesignerPlugin::createWidget(QWidget* parent)
{
    return new Navrix_Control(parent);
}

void NavBarDesignerPlugin::initialize(QDesignerFormEditorInterface* core)
{
    if (initialized_)
        return;
    initialized_ = true;
    if (QExtensionManager* manager = core ? core->extensionManager() : nullptr)
        manager->registerExtensions(new NavBarTaskMenuFactory(manager), Q_TYPEID(QDesignerTaskMenuExtension));
}

QString NavBarDesignerPlugin::domXml() const
{
    return QStringLiteral(
        "<ui language=\"c++\">\n"
        " <widget class=\"lumeth::Navrix_Control\" name=\"navigationBar\">\n"
        "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>120</width><height>300</height></rect></property>\n"
        " </widget>\n"
        "</ui>\n");
}

}  // namespace lumeth
