// Items on screen: icon and caption positions, partial and clipped items,
// the highlight, the icon cache, frames, item hit tests and when the scroll
// arrows show.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace lumeth::test {
namespace {

TEST(Items, IconsCaptionsAndFramesOfA100PixelBar)
{
    Bar bar = ItemsBar(100, 400, {3});
    SaveIfAsked(bar.picMenu(), QStringLiteral("items"));
    const QImage& image = bar.picMenu();
    const int tops[] = {32, 96, 160};
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        MenuItem& item = ItemOf(bar, 1, i);
        const int top = tops[i - 1];
        EXPECT_EQ(item.Left(), 34);
        EXPECT_EQ(item.Top(), top);
        EXPECT_EQ(item.Right(), 66);
        EXPECT_EQ(item.Bottom(), top + 32);
        EXPECT_EQ(item.CaptionY(), top + 36);
        EXPECT_EQ(item.BorderRect(), (Rect{32, top - 2, 68, top + 34}));
        const int textHeight = bar.d().picMenu.TextHeight(item.Caption);
        EXPECT_EQ(item.HitRect(), (Rect{28, top - 6, 72, top + 32 + textHeight + 5}));
        EXPECT_EQ(BoundsOf(image, QRect(0, top - 4, 100, 40), IconColor(1, i)), QRect(34, top, 32, 32));
        // The caption: legible, centred under the icon, inside its text line.
        const QRect caption = BoundsOf(image, QRect(0, top + 33, 100, 30), kCaption);
        ASSERT_FALSE(caption.isNull());
        EXPECT_GE(caption.top(), top + 36);
        EXPECT_LT(caption.bottom(), top + 36 + textHeight);
        EXPECT_NEAR(caption.center().x(), 50, 2);
        EXPECT_EQ(item.CaptionX(), 50 - bar.d().picMenu.TextWidth(item.Caption) / 2);
    }
}

TEST(Items, SecondMenuMovesEveryIconDownByOneButton)
{
    Bar bar = ItemsBar(100, 400, {1, 2}, 2);
    EXPECT_EQ(ItemOf(bar, 2, 1).Top(), 50);
    EXPECT_EQ(ItemOf(bar, 2, 2).Top(), 114);
    EXPECT_EQ(BoundsOf(bar.picMenu(), QRect(0, 36, 100, 150), IconColor(2, 2)), QRect(34, 114, 32, 32));
}

struct ClipCase {
    const char* name;
    int height;          // of a two-menu bar with menu 1 open
    int clip;            // the items-area bottom that results
    bool item2Partial;
    bool item3Painted;
};

class ItemsClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ItemsClip, CutsItemsAtTheItemsAreaBottom)
{
    const ClipCase& c = GetParam();
    Bar bar = ItemsBar(100, c.height, {3, 1});
    SaveIfAsked(bar.picMenu(), QString::fromLatin1(c.name));
    ASSERT_EQ(bar.d().menus->ItemsAreaBottom(), c.clip);
    const QImage& image = bar.picMenu();
    MenuItem& item2 = ItemOf(bar, 1, 2);
    EXPECT_TRUE(item2.IsPainted());
    EXPECT_EQ(ItemOf(bar, 1, 3).IsPainted(), c.item3Painted);
    // Nothing of the items crosses the first bottom button.
    EXPECT_EQ(CountColor(image, QRect(2, c.clip + 2, 96, 14), kCaption), 0);
    EXPECT_EQ(Pixel(image, 3, c.clip + 9), kFace);
    if (c.item2Partial) {
        EXPECT_EQ(BoundsOf(image, QRect(0, 90, 100, 60), IconColor(1, 2)), QRect(34, 96, 32, c.clip - 96));
        EXPECT_EQ(item2.BorderRect(), (Rect{32, 94, 68, c.clip}));
        EXPECT_EQ(item2.HitRect().bottom, c.clip);
        EXPECT_EQ(CountColor(image, QRect(0, 82, 76, c.clip - 82), kCaption), 0);  // no caption
    } else {
        EXPECT_EQ(BoundsOf(image, QRect(0, 90, 100, 60), IconColor(1, 2)), QRect(34, 96, 32, 32));
        const QRect caption = BoundsOf(image, QRect(0, 129, 100, c.clip - 129), kCaption);
        EXPECT_FALSE(caption.isNull());
    }
    // Not all items fit: the down arrow is up.
    EXPECT_TRUE(bar.d().menus->Item(1)->DownArrow().IsDisplayed());
}

INSTANTIATE_TEST_SUITE_P(Items, ItemsClip,
                         ::testing::Values(
                             // Items 1 and 2 whole, item 3 (top 160) left out.
                             ClipCase{"Bottom150", 168, 150, false, false},
                             // Item 2's icon copied 14 rows high, no caption.
                             ClipCase{"Bottom110", 128, 110, true, false},
                             // Item 2's caption printed but cut at the bottom line.
                             ClipCase{"Bottom140", 158, 140, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Items, CaptionCrossingTheBottomIsCutAndCountsAsIncomplete)
{
    Bar bar = ItemsBar(100, 158, {2, 1});
    ASSERT_EQ(bar.d().menus->ItemsAreaBottom(), 140);
    const QImage& image = bar.picMenu();
    EXPECT_GT(CountColor(image, QRect(0, 132, 100, 8), kCaption), 0);
    EXPECT_EQ(CountColor(image, QRect(2, 142, 96, 14), kCaption), 0);
    EXPECT_FALSE(bar.d().menus->Item(1)->Items().Paint(1, 0, 1, 140, 0));
    EXPECT_TRUE(bar.d().menus->Item(1)->DownArrow().IsDisplayed());
}

TEST(Items, ScrolledColumnStartsWithTheTopItemFromItsOwnSlot)
{
    Bar bar = ItemsBar(100, 400, {2, 4}, 2);
    bar.d().menus->Item(2)->setTopMenuItem(2);
    bar.d().picMenu.Clear();
    bar->Refresh();
    EXPECT_FALSE(ItemOf(bar, 2, 1).IsPainted());
    EXPECT_EQ(ItemOf(bar, 2, 2).Top(), 50);
    EXPECT_EQ(BoundsOf(bar.picMenu(), QRect(0, 36, 100, 100), IconColor(2, 2)), QRect(34, 50, 32, 32));
    EXPECT_EQ(CountColor(bar.picMenu(), bar.picMenu().rect(), IconColor(2, 1)), 0);
    EXPECT_TRUE(bar.d().menus->Item(2)->UpArrow().IsDisplayed());
}

TEST(Items, HighlightedCaptionIsMarkedInEveryMenu)
{
    Bar bar = ItemsBar(100, 400, {3, 3});
    const auto captionArea = [](int item) { return QRect(0, 64 * item + 4, 100, 16); };
    EXPECT_EQ(CountColor(bar.picMenu(), bar.picMenu().rect(), kHighlightCaption), 0);
    bar->setMenuItemCur(2);
    EXPECT_GT(CountColor(bar.picMenu(), captionArea(2), kHighlightCaption), 0);
    EXPECT_EQ(CountColor(bar.picMenu(), captionArea(2), kCaption), 0);
    EXPECT_GT(CountColor(bar.picMenu(), captionArea(1), kCaption), 0);
    EXPECT_EQ(CountColor(bar.picMenu(), captionArea(1), kHighlightCaption), 0);
    bar->setMenuCur(2);
    EXPECT_GT(CountColor(bar.picMenu(), captionArea(2).translated(0, 18), kHighlightCaption), 0);
}

TEST(Items, HighlightBelongsToItsOwnBar)
{
    Bar first = ItemsBar(100, 400, {3});
    Bar second = ItemsBar(100, 400, {3});
    first->setMenuItemCur(2);
    second->Refresh();
    EXPECT_GT(CountColor(first.picMenu(), first.picMenu().rect(), kHighlightCaption), 0);
    EXPECT_EQ(CountColor(second.picMenu(), second.picMenu().rect(), kHighlightCaption), 0);
    EXPECT_EQ(second.d().menus->HighlightItem(), 0);
}

TEST(Items, CacheHoldsTheFaceABackgroundRowAndOneSlotPerItem)
{
    Bar bar = ItemsBar(100, 400, {2, 3});
    bar->setMenuCur(2);
    bar.d().MenuItemCur = 2;
    bar->setMenuItemIcon(QImage());  // no picture: the slot stays background
    SaveIfAsked(bar.picCache(), QStringLiteral("cache"));
    const QImage& cache = bar.picCache();
    ASSERT_EQ(cache.width(), 100);
    ASSERT_EQ(cache.height(), 68 + 32 * 5);
    EXPECT_EQ(Pixel(cache, 0, 0), kLight3D);
    EXPECT_EQ(Pixel(cache, 1, 1), kHighlight);
    EXPECT_EQ(Pixel(cache, 99, 17), kDark);
    EXPECT_EQ(Pixel(cache, 98, 16), kShadow);
    EXPECT_EQ(CountColor(cache, QRect(2, 2, 96, 14), kFace), 96 * 14);
    EXPECT_EQ(CountColor(cache, QRect(0, 18, 100, 50), kShadow), 100 * 50);
    const std::pair<int, int> order[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}};
    for (int k = 0; k < 5; ++k) {
        const auto [m, i] = order[k];
        SCOPED_TRACE(k);
        const QRgb expected = (m == 2 && i == 2) ? kShadow : IconColor(m, i);
        EXPECT_EQ(CountColor(cache, QRect(0, 68 + 32 * k, 32, 32), expected), 32 * 32);
        EXPECT_EQ(CountColor(cache, QRect(32, 68 + 32 * k, 68, 32), kShadow), 68 * 32);
    }
}

TEST(Items, IconsSurviveAResize)
{
    Bar bar = ItemsBar(100, 400, {2});
    bar->resize(140, 300);
    bar->Refresh();  // a hidden widget gets no resize event: the next paint catches up
    EXPECT_EQ(bar.picMenu().size(), QSize(140, 300));
    EXPECT_EQ(bar.picCache().width(), 140);
    EXPECT_EQ(BoundsOf(bar.picMenu(), QRect(0, 20, 140, 80), IconColor(1, 1)), QRect(54, 32, 32, 32));
    EXPECT_EQ(BoundsOf(bar.picMenu(), QRect(0, 90, 140, 80), IconColor(1, 2)), QRect(54, 96, 32, 32));
}

TEST(Items, SetupCacheScalesAnyPictureTo32x32)
{
    Bar bar = ItemsBar(100, 400, {1});
    bar.d().MenuItemCur = 1;
    bar->setMenuItemIcon(Solid(0xff123456, 100));
    EXPECT_EQ(BoundsOf(bar.picCache(), QRect(0, 68, 100, 40), 0xff123456), QRect(0, 68, 32, 32));
}

struct FrameCase {
    const char* name;
    int direction;
    QRgb topLeft;
    QRgb bottomRight;
};

class ItemFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ItemFrame, LiesOnTheOutermostRingOfTheBorderRect)
{
    const FrameCase& c = GetParam();
    Bar bar = ItemsBar(100, 400, {2});
    MenuItem& item = ItemOf(bar, 1, 1);
    item.DrawBorder(c.direction);
    EXPECT_EQ(item.State(), c.direction);
    const QImage& image = bar.picMenu();
    EXPECT_EQ(Pixel(image, 32, 30), c.topLeft);
    EXPECT_EQ(Pixel(image, 32, 64), c.topLeft);
    EXPECT_EQ(Pixel(image, 66, 30), c.topLeft);
    EXPECT_EQ(Pixel(image, 67, 30), c.bottomRight);
    EXPECT_EQ(Pixel(image, 67, 65), c.bottomRight);
    EXPECT_EQ(Pixel(image, 32, 65), c.bottomRight);
    // One pixel clear of the icon, which stays whole.
    EXPECT_EQ(CountColor(image, QRect(33, 31, 34, 34), kShadow), 34 * 34 - 32 * 32);
    EXPECT_EQ(CountColor(image, QRect(34, 32, 32, 32), IconColor(1, 1)), 32 * 32);
}

INSTANTIATE_TEST_SUITE_P(Items, ItemFrame,
                         ::testing::Values(FrameCase{"Raised", 1, kLight3D, kDark},
                                           FrameCase{"Sunken", -1, kDark, kLight3D},
                                           FrameCase{"None", 0, kShadow, kShadow}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Items, FrameOfAPartialItemHasNoBottomEdge)
{
    Bar bar = ItemsBar(100, 128, {3, 1});
    MenuItem& item = ItemOf(bar, 1, 2);
    ASSERT_EQ(item.BorderRect(), (Rect{32, 94, 68, 110}));
    const QImage before = bar.picMenu().copy();
    item.DrawBorder(1);
    const QImage& image = bar.picMenu();
    EXPECT_EQ(Pixel(image, 32, 94), kLight3D);
    EXPECT_EQ(Pixel(image, 32, 109), kLight3D);
    EXPECT_EQ(Pixel(image, 67, 109), kDark);
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(Pixel(image, x, 110), Pixel(before, x, 110)) << x;  // the button below
    item.DrawBorder(0);
    EXPECT_TRUE(image == before);
}

TEST(Items, MouseSequencesGiveClicksOnlyOnTheItemPressed)
{
    Bar bar = ItemsBar(100, 400, {4});
    MenuItems& items = bar.d().menus->Item(1)->Items();
    const int x = 50;
    const auto yOf = [](int item) { return 64 * item - 16; };  // middle of the icon

    // Down on item 2, up on item 2: a click on 2.
    EXPECT_EQ(items.MouseProcess(MenuItem::kButtonDown, x, yOf(2)), 2);
    EXPECT_EQ(ItemOf(bar, 1, 2).State(), -1);
    EXPECT_EQ(items.MouseProcess(MenuItem::kButtonUp, x, yOf(2)), 2);
    EXPECT_EQ(ItemOf(bar, 1, 2).State(), 1);

    // Down on item 3, move to item 4, up there: no click, item 4 raised.
    EXPECT_EQ(items.MouseProcess(MenuItem::kButtonDown, x, yOf(3)), 3);
    EXPECT_EQ(items.MouseProcess(MenuItem::kMove, x, yOf(4)), 4);
    EXPECT_EQ(ItemOf(bar, 1, 3).State(), 0);
    EXPECT_EQ(items.MouseProcess(MenuItem::kButtonUp, x, yOf(4)), 0);
    EXPECT_EQ(ItemOf(bar, 1, 4).State(), 1);

    // Held on item 1, moved off (frame gone) and back (sunken again).
    items.MouseProcess(MenuItem::kButtonDown, x, yOf(1));
    items.MouseProcess(MenuItem::kMove, 5, 5);
    EXPECT_EQ(ItemOf(bar, 1, 1).State(), 0);
    items.MouseProcess(MenuItem::kMove, x, yOf(1));
    EXPECT_EQ(ItemOf(bar, 1, 1).State(), -1);
    EXPECT_EQ(items.MouseProcess(MenuItem::kButtonUp, x, yOf(1)), 1);
}

TEST(Arrows, StandAtTheRightEdgeOfTheItemsArea)
{
    Bar bar = ItemsBar(100, 300, {5, 1, 1});
    SaveIfAsked(bar.picMenu(), QStringLiteral("arrows"));
    VMenu& menu = *bar.d().menus->Item(1);
    ASSERT_TRUE(menu.DownArrow().IsDisplayed());
    EXPECT_FALSE(menu.UpArrow().IsDisplayed());
    EXPECT_EQ(menu.DownArrow().ArrowRect(), (Rect{78, 240, 94, 256}));
    const QImage& image = bar.picMenu();
    EXPECT_EQ(Pixel(image, 78, 240), kLight3D);
    EXPECT_EQ(Pixel(image, 79, 241), kHighlight);
    EXPECT_EQ(Pixel(image, 93, 255), kDark);
    EXPECT_EQ(Pixel(image, 92, 254), kShadow);
    EXPECT_EQ(Pixel(image, 81, 243), kFace);
    EXPECT_EQ(Pixel(image, 85, 247), kDark);
    EXPECT_EQ(CountColor(image, QRect(78, 240, 16, 16), kDark), 31 + 16);  // outer edges + glyph

    menu.setTopMenuItem(2);
    bar->Refresh();
    ASSERT_TRUE(menu.UpArrow().IsDisplayed());
    EXPECT_EQ(menu.UpArrow().ArrowRect(), (Rect{78, 24, 94, 40}));

    // All items fit once scrolled far enough: the down arrow goes.
    menu.setTopMenuItem(5);
    bar.d().picMenu.Clear();
    bar->Refresh();
    EXPECT_FALSE(menu.DownArrow().IsDisplayed());
    EXPECT_EQ(CountColor(bar.picMenu(), QRect(78, 240, 17, 17), kShadow), 17 * 17);
}

TEST(Arrows, SunkenArrowShiftsItsGlyph)
{
    Bar bar = ItemsBar(100, 300, {5, 1, 1});
    Arrow& arrow = bar.d().menus->Item(1)->DownArrow();
    arrow.DrawBorder(-1);
    EXPECT_EQ(arrow.DrawnState(), -1);
    const QImage& image = bar.picMenu();
    EXPECT_EQ(Pixel(image, 78, 240), kShadow);
    EXPECT_EQ(Pixel(image, 79, 241), kDark);
    EXPECT_EQ(Pixel(image, 93, 255), kHighlight);
    EXPECT_EQ(Pixel(image, 92, 254), kLight3D);
}

TEST(Arrows, MenuWithoutItemsShowsTheDownArrowAndANarrowBarNone)
{
    Bar empty = ItemsBar(100, 300, {0, 1});
    EXPECT_TRUE(empty.d().menus->Item(1)->DownArrow().IsDisplayed());

    Bar narrow = ItemsBar(22, 300, {9});
    EXPECT_FALSE(narrow.d().menus->Item(1)->DownArrow().IsDisplayed());
    Bar wider = ItemsBar(23, 300, {9});
    EXPECT_TRUE(wider.d().menus->Item(1)->DownArrow().IsDisplayed());
}

}  // namespace
}  // namespace lumeth::test
