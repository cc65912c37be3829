// The Designer plugin as Designer meets it: loaded with QPluginLoader, it
// names the bar, creates a working one and describes it for a form; a form
// builds the bar with the contents and look it stores; the task-menu
// extension is offered for bars only.
#include "designer/NavBarTaskMenuFactory.h"

#include <lumeth/Navrix_Control.h>

#include <QAction>
#include <QBuffer>
#include <QFileInfo>
#include <QPluginLoader>
#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QFormBuilder>
#include <QtDesigner/QExtensionManager>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <gtest/gtest.h>

#include <memory>

namespace lumeth {
namespace {

TEST(DesignerPlugin, LoadsAndCreatesTheBar)
{
    QPluginLoader loader(QStringLiteral(LUMETH_DESIGNER_PLUGIN));
    ASSERT_TRUE(loader.load()) << loader.errorString().toStdString();
    auto* plugin = qobject_cast<QDesignerCustomWidgetInterface*>(loader.instance());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->name(), QStringLiteral("lumeth::Navrix_Control"));
    EXPECT_EQ(plugin->includeFile(), QStringLiteral("lumeth/Navrix_Control.h"));
    EXPECT_FALSE(plugin->isContainer());
    EXPECT_FALSE(plugin->icon().isNull());
    EXPECT_TRUE(plugin->domXml().contains(QStringLiteral("class=\"lumeth::Navrix_Control\"")));
    plugin->initialize(nullptr);
    EXPECT_TRUE(plugin->isInitialized());

    QWidget form;
    QWidget* widget = plugin->createWidget(&form);
    auto* bar = qobject_cast<Navrix_Control*>(widget);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &form);
    EXPECT_EQ(bar->MenusMax(), 1);
    EXPECT_EQ(bar->MenuCaption(), QStringLiteral("Menu1"));
}

TEST(DesignerPlugin, FormBuildsTheBarWithItsStoredContentsAndLook)
{
    Navrix_Control source;
    source.setMenusMax(2);
    source.setMenuCur(2);
    source.setMenuCaption(QStringLiteral("Tools & <more>"));
    source.setMenuItemsMax(3);
    source.setMenuItemCur(3);
    source.setMenuItemCaption(QStringLiteral("Notes"));
    source.setMenuCur(1);  // a loaded bar opens its start-up menu, the first
    const QString ui = QStringLiteral(
                           "<ui version=\"4.0\"><class>Form</class><widget class=\"QWidget\" name=\"Form\">"
                           "<widget class=\"lumeth::Navrix_Control\" name=\"bar\">"
                           "<property name=\"look\"><enum>lumeth::Navrix_Control::Flat</enum></property>"
                           "<property name=\"contents\"><string>%1</string></property>"
                           "</widget></widget></ui>")
                           .arg(source.contents().toHtmlEscaped());
    QFormBuilder builder;
    builder.setPluginPath({QFileInfo(QStringLiteral(LUMETH_DESIGNER_PLUGIN)).absolutePath()});
    QBuffer file;
    file.setData(ui.toUtf8());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::unique_ptr<QWidget> form(builder.load(&file));
    ASSERT_NE(form, nullptr) << builder.errorString().toStdString();
    auto* bar = form->findChild<Navrix_Control*>(QStringLiteral("bar"));
    ASSERT_NE(bar, nullptr) << builder.errorString().toStdString();
    EXPECT_EQ(bar->look(), Navrix_Control::Flat);
    EXPECT_EQ(bar->contents(), source.contents());
    bar->setMenuCur(2);
    EXPECT_EQ(bar->MenuCaption(), QStringLiteral("Tools & <more>"));
    EXPECT_EQ(bar->MenuItemsMax(), 3);
}

TEST(DesignerPlugin, TaskMenuIsOfferedForBarsOnly)
{
    QExtensionManager manager;
    manager.registerExtensions(new NavBarTaskMenuFactory(&manager), Q_TYPEID(QDesignerTaskMenuExtension));
    Navrix_Control bar;
    QWidget other;
    auto* menu = qt_extension<QDesignerTaskMenuExtension*>(&manager, &bar);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->taskActions().size(), 1);
    EXPECT_EQ(menu->preferredEditAction(), menu->taskActions().first());
    EXPECT_EQ(menu->preferredEditAction()->text(), QStringLiteral("Edit Menus and Items..."));
    EXPECT_EQ(qt_extension<QDesignerTaskMenuExtension*>(&manager, &other), nullptr);
}

}  // namespace
}  // namespace lumeth
