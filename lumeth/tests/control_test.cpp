// The control's object model: defaults of a new bar, the cursor, growing
// and shrinking menus and items, the out-of-range item message, property
// access by name and change reports, and the caps on counts.
#include "TestSupport.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

namespace lumeth::test {
namespace {

TEST(Control, NewInstanceHasOneMenuWithOneItem)
{
    Bar bar(100, 300);
    Navrix_Control& c = *bar;
    EXPECT_EQ(c.MenusMax(), 1);
    EXPECT_EQ(c.MenuCur(), 1);
    EXPECT_EQ(c.MenuStartup(), 1);
    EXPECT_EQ(c.MenuItemCur(), 1);
    EXPECT_EQ(c.MenuItemsMax(), 1);
    EXPECT_EQ(c.MenuCaption(), u"Menu1");
    EXPECT_EQ(c.MenuItemCaption(), u"Item");
    EXPECT_FALSE(c.Allow_OLE());
    EXPECT_FALSE(c.Enabled());
    EXPECT_FALSE(c.ClipControls());
    EXPECT_EQ(c.MousePointer(), 0);
    EXPECT_EQ(c.DefaultIcon().size(), QSize(32, 32));
    EXPECT_TRUE(c.MenuItemIcon() == c.DefaultIcon());
    EXPECT_TRUE(c.isEnabled());  // the stored Enabled gates no input
}

TEST(Control, GrowingMenusNamesThemAndKeepsTheCurrentMenu)
{
    Bar bar(100, 300);
    bar.container->changes.clear();
    bar->setMenusMax(3);
    const Menus& menus = *bar.d().menus;
    ASSERT_EQ(menus.Count(), 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(menus.Caption(k), QStringLiteral("Menu") + QString::number(k));
        ASSERT_EQ(menus.Item(k)->MenuItemCount(), 1);
        EXPECT_EQ(menus.Item(k)->MenuItemItem(1)->Caption, u"Item");
        EXPECT_EQ(menus.Item(k)->Index, k);
    }
    EXPECT_EQ(bar->MenuCur(), 1);
    EXPECT_EQ(bar->MenuCaption(), u"Menu1");  // still the current menu's caption
    EXPECT_EQ(bar.container->changes.count(u"MenuCaption"_qs), 2);
    EXPECT_EQ(bar.container->changes.last(), u"MenusMax");
}

TEST(Control, ShrinkingMenusBelowTheCurrentOneOpensTheLast)
{
    Bar bar(100, 300, 3);
    bar->setMenuCur(3);
    bar->setMenusMax(1);
    EXPECT_EQ(bar.d().menus->Count(), 1);
    EXPECT_EQ(bar->MenuCur(), 1);
    EXPECT_EQ(bar->MenuCaption(), u"Menu1");
}

TEST(Control, GrowingItemsNamesTheNewOnes)
{
    Bar bar(100, 300);
    bar->setMenuItemsMax(4);
    const VMenu& menu = *bar.d().menus->Item(1);
    const char* names[] = {"Item", "Item2", "Item3", "Item4"};
    ASSERT_EQ(menu.MenuItemCount(), 4);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(menu.MenuItemItem(i)->Caption, QString::fromLatin1(names[i - 1]));
        EXPECT_EQ(menu.MenuItemItem(i)->Index, i);
        EXPECT_TRUE(menu.MenuItemItem(i)->Button == bar->DefaultIcon());
    }
    EXPECT_EQ(bar->MenuItemCur(), 1);
}

TEST(Control, ShrinkingItemsBelowTheCurrentOneLowersIt)
{
    Bar bar(100, 300);
    bar->setMenuItemsMax(5);
    bar->setMenuItemCur(4);
    bar->setMenuItemsMax(2);
    EXPECT_EQ(bar->MenuItemCur(), 2);
    EXPECT_EQ(bar.d().menus->Item(1)->MenuItemCount(), 2);
    bar->setMenuItemsMax(0);
    EXPECT_EQ(bar->MenuItemCur(), 0);
    EXPECT_EQ(bar->MenuItemCaption(), QString());
}

struct ItemCurCase {
    int value;
    bool accepted;
};

class ItemCursor : public ::testing::TestWithParam<ItemCurCase> {};

TEST_P(ItemCursor, OutOfRangeBeepsShowsTheMessageAndKeepsTheValue)
{
    const auto [value, accepted] = GetParam();
    Bar bar(100, 300);
    bar->setMenuItemsMax(3);
    bar->setMenuItemCur(2);
    bar.container->changes.clear();
    bar->setMenuItemCur(value);
    if (accepted) {
        EXPECT_EQ(bar->MenuItemCur(), value);
        EXPECT_EQ(bar.container->beeps, 0);
        EXPECT_TRUE(bar.container->messages.isEmpty());
        EXPECT_EQ(bar.container->changes, QStringList{u"MenuItemCur"_qs});
    } else {
        EXPECT_EQ(bar->MenuItemCur(), 2);
        EXPECT_EQ(bar.container->beeps, 1);
        EXPECT_EQ(bar.container->messages,
                  QStringList{u"The current item must be between 0 and MenuItemsMax"_qs});
        EXPECT_TRUE(bar.container->changes.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Control, ItemCursor,
                         ::testing::Values(ItemCurCase{0, true}, ItemCurCase{3, true}, ItemCurCase{4, false},
                                           ItemCurCase{-1, false}, ItemCurCase{INT_MAX, false},
                                           ItemCurCase{INT_MIN, false}),
                         [](const auto& info) {
                             return (info.param.accepted ? "Accepts" : "Rejects") +
                                    std::to_string(info.index);
                         });

TEST(Control, CursorOnNoMenuReadsEmptyAndWritesNothing)
{
    Bar bar(100, 300, 3);
    bar->setMenuItemsMax(2);
    bar->setMenuTag(QStringLiteral("first"));
    bar->setMenuCur(5);
    EXPECT_EQ(bar->MenuCur(), 5);
    EXPECT_EQ(bar->MenuItemsMax(), 2);      // kept from menu 1
    EXPECT_EQ(bar->MenuCaption(), u"Menu1");
    EXPECT_EQ(bar->MenuTag(), u"first");
    EXPECT_EQ(bar->MenuItemCaption(), QString());
    EXPECT_TRUE(bar->MenuItemIcon().isNull());
    bar->setMenuCaption(QStringLiteral("lost"));
    bar->setMenuItemCaption(QStringLiteral("lost"));
    bar->setMenuItemsMax(7);
    const Menus& menus = *bar.d().menus;
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NE(menus.Caption(k), u"lost");
        EXPECT_LE(menus.Item(k)->MenuItemCount(), 2);
    }
    bar->Refresh();
    EXPECT_EQ(menus.Item(3)->ButtonTop(), 36);  // every existing button on top
}

TEST(Control, PropertiesAreReachableByNameAndReportTheirChanges)
{
    Bar bar(100, 300);
    QStringList signalled;
    QObject::connect(bar.control.get(), &Navrix_Control::PropertyChanged,
                     [&signalled](const QString& name) { signalled.append(name); });
    const char* names[] = {"MenusMax", "MenuCur", "MenuStartup", "MenuCaption", "MenuItemCaption",
                           "MenuItemIcon", "MenuItemPictureURL", "MenuItemKey", "MenuItemTag",
                           "MenuItemsMax", "MenuItemCur", "WhatsThisHelpID", "ToolTipText", "MenuTag",
                           "MousePointer", "Enabled", "DefaultIcon", "ClipControls", "Allow_OLE"};
    const QMetaObject& meta = *bar->metaObject();
    for (const char* name : names)
        EXPECT_GE(meta.indexOfProperty(name), 0) << name;

    EXPECT_TRUE(bar->setProperty("MenusMax", 2));
    EXPECT_TRUE(bar->setProperty("MenuCur", QStringLiteral("2")));  // text converted by the property type
    EXPECT_TRUE(bar->setProperty("MenuItemCaption", QStringLiteral("Inbox")));
    EXPECT_TRUE(bar->setProperty("MenuItemKey", QStringLiteral("k1")));
    EXPECT_TRUE(bar->setProperty("Allow_OLE", true));
    EXPECT_TRUE(bar->setProperty("MousePointer", 3));
    EXPECT_EQ(bar->property("MenuCur").toInt(), 2);
    EXPECT_EQ(bar->property("MenuCaption").toString(), u"Menu2");
    EXPECT_EQ(bar->property("MenuItemCaption").toString(), u"Inbox");
    EXPECT_EQ(bar->property("MenuItemKey").toString(), u"k1");
    EXPECT_TRUE(bar->property("Allow_OLE").toBool());
    EXPECT_EQ(bar->property("MousePointer").toInt(), 3);
    EXPECT_TRUE(signalled.contains(u"MenusMax"));
    EXPECT_TRUE(signalled.contains(u"MenuCur"));
    EXPECT_TRUE(signalled.contains(u"MenuItemCaption"));
    EXPECT_TRUE(signalled.contains(u"Allow_OLE"));
    EXPECT_EQ(signalled, bar.container->changes.mid(bar.container->changes.size() - signalled.size()));
}

TEST(Control, NewDefaultIconReachesOnlyNewItems)
{
    Bar bar(100, 300);
    const QImage old = bar->DefaultIcon();
    bar->setDefaultIcon(Solid(0xff00ff00));
    bar->setMenuItemsMax(2);
    EXPECT_TRUE(bar.d().menus->Item(1)->MenuItemItem(1)->Button == old);
    EXPECT_TRUE(bar.d().menus->Item(1)->MenuItemItem(2)->Button == Solid(0xff00ff00));
}

TEST(Control, CountsAreCapped)
{
    Bar bar(100, 300);
    bar->setMenusMax(-5);
    EXPECT_EQ(bar->MenusMax(), 0);
    bar->setMenusMax(100000);
    EXPECT_EQ(bar->MenusMax(), Navrix_Control::kMaxMenus);
    EXPECT_EQ(bar.d().menus->Count(), Navrix_Control::kMaxMenus);
    bar->setMenusMax(2);
    EXPECT_EQ(bar->MenuCur(), 0);  // shrinking to no menu closed the current one
    bar->setMenuCur(1);
    bar->setMenuItemsMax(100000);
    EXPECT_EQ(bar->MenuItemsMax(), Navrix_Control::kMaxItemsPerMenu);
    bar->setMenuCur(2);
    bar->setMenuItemsMax(Navrix_Control::kMaxItemsPerMenu);
    EXPECT_EQ(bar.d().menus->TotalMenuItems(), Navrix_Control::kMaxTotalItems);
    bar->setMenusMax(3);  // no room left for a new menu's item
    EXPECT_EQ(bar->MenusMax(), 2);
    bar->setMenuItemsMax(-3);
    EXPECT_EQ(bar->MenuItemsMax(), 0);
    EXPECT_EQ(bar.picCache().height(), 68 + 32 * Navrix_Control::kMaxItemsPerMenu);
}

TEST(Control, ShowAboutBoxDoesNothing)
{
    Bar bar(100, 300);
    const QImage before = bar.picMenu().copy();
    bar.container->changes.clear();
    bar->ShowAboutBox();
    EXPECT_TRUE(bar.container->changes.isEmpty());
    EXPECT_TRUE(bar.container->messages.isEmpty());
    EXPECT_TRUE(before == bar.picMenu());
}

}  // namespace
}  // namespace lumeth::test
