// The flat look beside the classic one: the look property, flat buttons,
// captions and the highlight against references, frames and arrows, the
// palette roles that style sheets set, and item icons with size variants.
#include "TestSupport.h"

#include <lumeth/MemoryPropertyBag.h>

#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lumeth::test {
namespace {

TEST(Look, ClassicIsTheDefaultAndFlatKeepsTheLayout)
{
    Bar classic = ItemsBar(100, 300, {3, 2});
    EXPECT_EQ(classic->look(), Navrix_Control::Classic);
    Bar bar = ItemsBar(100, 300, {3, 2});
    QSignalSpy changes(bar.control.get(), &Navrix_Control::lookChanged);
    bar->setPalette(FlatPalette());
    EXPECT_TRUE(bar->setProperty("look", QStringLiteral("Flat")));
    bar->setLook(Navrix_Control::Flat);
    bar->setLook(Navrix_Control::Look(7));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<Navrix_Control::Look>(), Navrix_Control::Flat);
    EXPECT_EQ(bar->look(), Navrix_Control::Flat);
    SaveIfAsked(bar.picMenu(), QStringLiteral("flat"));

    // Buttons, items and frames stand where the classic ones do, so that
    // the mouse and the keys act alike.
    for (int k = 1; k <= 2; ++k)
        EXPECT_EQ(bar.d().menus->Item(k)->ButtonRect(), classic.d().menus->Item(k)->ButtonRect());
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ItemOf(bar, 1, i).HitRect(), ItemOf(classic, 1, i).HitRect());
        EXPECT_EQ(ItemOf(bar, 1, i).BorderRect(), ItemOf(classic, 1, i).BorderRect());
        EXPECT_EQ(BoundsOf(bar.picMenu(), QRect(0, 64 * i - 36, 100, 40), IconColor(1, i)),
                  QRect(34, 64 * i - 32, 32, 32));
    }
    // No 3-D edges: a plain face over a line, the base below.
    EXPECT_EQ(Pixel(bar.picMenu(), 98, 0), kFlatFace);
    EXPECT_EQ(Pixel(bar.picMenu(), 98, 17), kFlatLine);
    EXPECT_EQ(Pixel(bar.picMenu(), 5, 150), kFlatBase);
    EXPECT_EQ(bar.d().picCache.BackColor() | 0xff000000, kFlatBase);

    // Back to the classic look: the classic picture, pixel for pixel.
    bar->setPalette(ClassicPalette());
    bar->setLook(Navrix_Control::Classic);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(bar.picMenu() == classic.picMenu());
    EXPECT_TRUE(bar.picCache() == classic.picCache());
}

TEST(Look, FlatButtonsMatchTheirReferenceAndTheMarkFollowsTheOpenMenu)
{
    Bar bar = FlatItemsBar(100, 300, {1, 1, 1}, 2);
    auto expectButtons = [&](int open, std::vector<int> tops) {
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            const QImage reference = FlatButtonReference(100, 1, QStringLiteral("Menu%1").arg(k), k == open);
            EXPECT_TRUE(Rows(bar.picMenu(), tops[size_t(k - 1)], 18) == reference);
        }
    };
    {
        SCOPED_TRACE("menu 2 open");
        expectButtons(2, {0, 18, 282});
    }
    {
        SCOPED_TRACE("slid up to menu 3");
        bar->setMenuCur(3);
        expectButtons(3, {0, 18, 36});
    }
    {
        SCOPED_TRACE("slid down to menu 1");
        bar->setMenuCur(1);
        expectButtons(1, {0, 264, 282});
    }
}

// The caption rows of the first `items` items of the open menu (a bar 100
// pixels wide) are their references, item `highlighted` on its mark.
void ExpectCaptions(Bar& bar, int items, int highlighted, const CaptionColours& colours = {})
{
    const int textHeight = bar.d().picMenu.TextHeight(QString());
    for (int i = 1; i <= items; ++i) {
        SCOPED_TRACE(i);
        const MenuItem& item = ItemOf(bar, bar->MenuCur(), i);
        const QImage reference = FlatCaptionReference(100, 1, item.Caption, i == highlighted, colours);
        EXPECT_TRUE(Rows(bar.picMenu(), item.CaptionY() - 1, textHeight + 2) == reference);
    }
}

TEST(Look, FlatCaptionsAndTheHighlightMatchTheirReference)
{
    Bar bar = FlatItemsBar(100, 400, {3});
    {
        SCOPED_TRACE("none highlighted");
        ExpectCaptions(bar, 3, 0);
    }
    bar->setMenuItemCur(2);
    SaveIfAsked(bar.picMenu(), QStringLiteral("flat-highlight"));
    {
        SCOPED_TRACE("item 2 highlighted");
        ExpectCaptions(bar, 3, 2);
    }
    bar->setMenuItemCur(3);
    {
        SCOPED_TRACE("the mark moved on");
        ExpectCaptions(bar, 3, 3);
    }
}

TEST(Look, FlatCaptionCutAtTheItemsAreaBottomKeepsItsMarkAbove)
{
    // Two menus in 158 pixels: item 2's caption crosses the bottom button at 140.
    Bar bar = FlatItemsBar(100, 158, {2, 1});
    bar->setMenuItemCur(2);
    ASSERT_EQ(bar.d().menus->ItemsAreaBottom(), 140);
    EXPECT_GT(CountColor(bar.picMenu(), QRect(0, 131, 100, 9), kAccent), 0);
    EXPECT_TRUE(Rows(bar.picMenu(), 140, 18) == FlatButtonReference(100, 1, QStringLiteral("Menu2"), false));
}

TEST(Look, FlatFramesAndArrowsAreThinRings)
{
    Bar bar = FlatItemsBar(100, 200, {4});
    MenuItem& item = ItemOf(bar, 1, 1);
    const Rect& rc = item.BorderRect();
    const auto ringColours = [&] {
        return std::pair(Pixel(bar.picMenu(), rc.left, rc.top), Pixel(bar.picMenu(), rc.left + 1, rc.bottom - 2));
    };
    const std::pair<int, std::pair<QRgb, QRgb>> cases[] = {
        {1, {kFlatLine, kFlatBase}},  // hover: a thin line, the inner ring clear
        {-1, {kAccent, kAccent}},     // pressed: two rings of the accent
        {0, {kFlatBase, kFlatBase}},  // gone
    };
    for (const auto& [direction, expected] : cases) {
        SCOPED_TRACE(direction);
        item.DrawBorder(direction);
        EXPECT_EQ(ringColours(), expected);
        EXPECT_EQ(Pixel(bar.picMenu(), rc.right - 1, rc.bottom - 1), expected.first);
        EXPECT_EQ(BoundsOf(bar.picMenu(), QRect(30, 0, 40, 70), IconColor(1, 1)), QRect(34, 32, 32, 32));
    }

    Arrow& down = bar.d().menus->Item(1)->DownArrow();
    ASSERT_TRUE(down.IsDisplayed());
    const Rect& arrow = down.ArrowRect();
    EXPECT_EQ(Pixel(bar.picMenu(), arrow.left, arrow.top), kFlatLine);
    EXPECT_EQ(Pixel(bar.picMenu(), arrow.right - 1, arrow.bottom - 1), kFlatLine);
    EXPECT_EQ(Pixel(bar.picMenu(), arrow.left + 2, arrow.top + 2), kFlatBase);
    EXPECT_EQ(Pixel(bar.picMenu(), arrow.left + 7, arrow.top + 9), kFlatText);  // the glyph's point
    down.HitTest(MenuItem::kButtonDown, arrow.left + 5, arrow.top + 5);
    EXPECT_EQ(Pixel(bar.picMenu(), arrow.left, arrow.top), kAccent);
    EXPECT_EQ(Pixel(bar.picMenu(), arrow.left + 7, arrow.top + 9), kFlatText);
    down.Hide();
    EXPECT_EQ(CountColor(bar.picMenu(), QRect(arrow.left, arrow.top, 16, 16), kFlatBase), 256);
}

TEST(Look, FlatTakesItsColoursFromAStyleSheet)
{
    Bar bar = ItemsBar(100, 300, {3});
    bar->setLook(Navrix_Control::Flat);
    bar->setStyleSheet(QStringLiteral("background-color: #203040; color: #e8e8e8;"
                                      "selection-background-color: #f0a030; selection-color: #101010;"));
    bar->ensurePolished();
    bar->setMenuItemCur(2);
    SaveIfAsked(bar.picMenu(), QStringLiteral("flat-stylesheet"));
    const QImage& image = bar.picMenu();
    EXPECT_EQ(Pixel(image, 98, 9), 0xff203040u);   // the face
    EXPECT_EQ(Pixel(image, 5, 150), 0xff203040u);  // the base
    EXPECT_EQ(CountColor(image, QRect(0, 3, 3, 11), 0xfff0a030), 33);  // the open menu's mark
    ExpectCaptions(bar, 3, 2, {0xff203040, 0xffe8e8e8, 0xfff0a030, 0xff101010});
}

TEST(Look, FlatTextAndAccentAreKeptLegible)
{
    // Pale text on white (1.8:1) and Qt's default blue under white text
    // (3.7:1): both are scaled towards black to the first step of 1/255
    // that reaches 4.5:1, grey 118 (4.54:1) and (42, 124, 176) (4.56:1).
    QPalette palette = FlatPalette();
    palette.setColor(QPalette::Text, QColor(0xc0, 0xc0, 0xc0));
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    Bar bar = FlatItemsBar(100, 300, {3});
    bar->setPalette(palette);
    bar->setMenuItemCur(2);
    ExpectCaptions(bar, 3, 2, {kFlatBase, 0xff767676, 0xff2a7cb0, kWhite});
}

// A picture of single-pixel squares in two colours.
QImage Checker(int size)
{
    QImage checker(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? 0xff2060a0 : 0xffe0c040);
    return checker;
}

TEST(ItemIcons, VariantForRatio1IsShownAndTheRatio2OneIsSaved)
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(Solid(0xff3366cc, 32)));
    icon.addPixmap(QPixmap::fromImage(Solid(0xffcc6633, 48)));
    icon.addPixmap(QPixmap::fromImage(Checker(64)));
    Bar bar = ItemsBar(100, 300, {2});
    bar.container->changes.clear();
    bar->setItemIcon(1, 2, icon);
    // The 32-pixel variant itself, not the larger ones scaled down.
    EXPECT_EQ(CountColor(bar.picMenu(), QRect(34, 96, 32, 32), 0xff3366cc), 32 * 32);
    EXPECT_EQ(bar.container->changes.count(QStringLiteral("MenuItemIcon")), 1);

    EXPECT_EQ(bar->itemIcon(1, 2).availableSizes(), icon.availableSizes());
    bar.d().MenuItemCur = 2;
    EXPECT_TRUE(bar->MenuItemIcon().convertToFormat(QImage::Format_RGB32) == Checker(64));
    MemoryPropertyBag bag;
    bar->WriteProperties(bag);
    EXPECT_TRUE(bag.Value(QStringLiteral("MenuItemIcon12")).value<QImage>().convertToFormat(QImage::Format_RGB32) ==
                Checker(64));

    // A picture set the classic way replaces the icon and reads as one.
    bar->setMenuItemIcon(Solid(0xff00ff00, 32));
    EXPECT_EQ(bar->itemIcon(1, 2).availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(bar->itemIcon(1, 1).pixmap(32).toImage().pixel(5, 5), IconColor(1, 1));

    // Items the bar does not have.
    EXPECT_TRUE(bar->itemIcon(1, 3).isNull());
    EXPECT_TRUE(bar->itemIcon(0, 1).isNull());
    bar->setItemIcon(2, 1, icon);
    bar->setItemIcon(-1, -1, icon);
    EXPECT_EQ(bar.container->changes.count(QStringLiteral("MenuItemIcon")), 2);

    // A null icon empties the slot, as a null picture does.
    bar->setItemIcon(1, 1, QIcon());
    EXPECT_EQ(CountColor(bar.picMenu(), QRect(34, 32, 32, 32), kShadow), 32 * 32);
}

}  // namespace
}  // namespace lumeth::test
