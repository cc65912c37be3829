// Menu buttons on screen: their stacks, the items area, hit testing of
// buttons, the static paint and the slide between two menus.
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProxyStyle>

#include <gtest/gtest.h>

namespace lumeth::test {
namespace {

struct StackCase {
    int menuCur;
    std::vector<int> buttonTops;
    int itemsTop;
    int itemsBottom;
};

class ButtonStacks : public ::testing::TestWithParam<StackCase> {};

TEST_P(ButtonStacks, PlacesButtonsAndItemsAreaOfA100x300Bar)
{
    const StackCase& c = GetParam();
    Bar bar(100, 300, 3);
    bar->setMenuCur(c.menuCur);
    bar->Refresh();
    Menus& menus = *bar.d().menus;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const int y = c.buttonTops[size_t(k - 1)];
        EXPECT_EQ(menus.Item(k)->ButtonTop(), y);
        EXPECT_EQ(menus.Item(k)->ButtonRect(), (Rect{0, y, 100, y + 18}));
        // The face: light outer edge on top, black outer edge at the bottom, face between.
        EXPECT_EQ(Pixel(bar.picMenu(), 3, y), kLight3D);
        EXPECT_EQ(Pixel(bar.picMenu(), 3, y + 17), kDark);
        EXPECT_EQ(Pixel(bar.picMenu(), 3, y + 9), kFace);
    }
    EXPECT_EQ(c.menuCur * 18, c.itemsTop);
    EXPECT_EQ(menus.ItemsAreaBottom(), c.itemsBottom);
    // The items area holds the background and, for a current menu, its one item.
    const QRect area(0, c.itemsTop, 100, c.itemsBottom - c.itemsTop);
    EXPECT_EQ(CountColor(bar.picMenu(), area, kFace), 0);
    EXPECT_EQ(CountColor(bar.picMenu(), area, kShadow) == area.width() * area.height(), c.menuCur == 0);
}

INSTANTIATE_TEST_SUITE_P(Layout, ButtonStacks,
                         ::testing::Values(StackCase{0, {246, 264, 282}, 0, 246},
                                           StackCase{1, {0, 264, 282}, 18, 264},
                                           StackCase{2, {0, 18, 282}, 36, 282},
                                           StackCase{3, {0, 18, 36}, 54, 300}),
                         [](const auto& info) { return "MenuCur" + std::to_string(info.param.menuCur); });

TEST(Layout, ButtonHitTestTakesTheLowerButtonOnTheBoundaryRow)
{
    Bar bar(100, 300, 3);
    bar->setMenuCur(3);
    const Menus& menus = *bar.d().menus;
    EXPECT_EQ(menus.IsMenuButtonClicked(0, 17), 1);
    EXPECT_EQ(menus.IsMenuButtonClicked(0, 18), 2);
    EXPECT_EQ(menus.IsMenuButtonClicked(99, 53), 3);
    EXPECT_EQ(menus.IsMenuButtonClicked(100, 10), 0);  // right edge is outside
    EXPECT_EQ(menus.IsMenuButtonClicked(50, 54), 0);   // items area
}

TEST(Layout, CaptionIsCentredAndAWideOneIsCutAtTheLeftEdge)
{
    Bar bar(100, 300, 2);
    const QString narrow = QStringLiteral("Mail");
    bar->setMenuCaption(narrow);
    const int width = bar.d().picMenu.TextWidth(narrow);
    SaveIfAsked(bar.picMenu(), QStringLiteral("caption"));
    const QRect text = BoundsOf(bar.picMenu(), QRect(2, 2, 96, 14), kDark);
    ASSERT_FALSE(text.isNull());
    EXPECT_NEAR(text.left(), 50 - width / 2, 2);
    EXPECT_NEAR(text.right() + 1, 50 - width / 2 + width, 3);

    bar->setMenuCaption(QStringLiteral("A caption far wider than the whole bar"));
    EXPECT_GT(CountColor(bar.picMenu(), QRect(0, 2, 2, 14), kDark), 0);
    EXPECT_GT(CountColor(bar.picMenu(), QRect(98, 2, 2, 14), kDark), 0);
}

TEST(Layout, StaticPaintClearsFirstOnlyAfterTheMenuCountChanged)
{
    Bar bar(100, 300, 2);
    const QRect spot(5, 200, 10, 10);
    bar.d().picMenu.FillBox(5, 200, 14, 209, 0xffff0000);
    bar->Refresh();
    EXPECT_EQ(CountColor(bar.picMenu(), spot, 0xffff0000), 100);
    bar->setMenusMax(3);
    EXPECT_EQ(CountColor(bar.picMenu(), spot, 0xffff0000), 0);
}

// A bar whose menus hold 3, 5 and 2 items, two of the captions highlighted.
Bar FilledBar(int width, int height)
{
    Bar bar(width, height, 3);
    const int counts[] = {3, 5, 2};
    for (int m = 1; m <= 3; ++m) {
        bar->setMenuCur(m);
        bar->setMenuItemsMax(counts[m - 1]);
    }
    bar->setMenuCur(1);
    bar->setMenuItemCur(2);
    return bar;
}

struct Change {
    int from;
    int to;
};

class SlideEndState : public ::testing::TestWithParam<Change> {};

TEST_P(SlideEndState, EqualsAStaticPaintOfTheNewMenu)
{
    const auto [from, to] = GetParam();
    Bar bar = FilledBar(100, 300);
    bar->setMenuCur(from);
    bar->setMenuCur(to);
    EXPECT_EQ(bar.d().menus->PaintedMenu(), to);
    const QImage slid = bar.picMenu().copy();

    Navrix_ControlPrivate& d = bar.d();
    d.picMenu.Clear();
    for (int k = 1; k <= 3; ++k) {
        d.menus->Item(k)->UpArrow().Reset();
        d.menus->Item(k)->DownArrow().Reset();
    }
    d.menus->PaintButtons();
    d.menus->PaintCurrentItems();
    EXPECT_TRUE(slid == bar.picMenu()) << "slide " << from << " -> " << to;
}

INSTANTIATE_TEST_SUITE_P(Layout, SlideEndState,
                         ::testing::Values(Change{1, 3}, Change{3, 1}, Change{1, 2}, Change{2, 1}, Change{2, 3},
                                           Change{3, 2}),
                         [](const auto& info) {
                             return "From" + std::to_string(info.param.from) + "To" + std::to_string(info.param.to);
                         });

// Counts the paints that reach the widget while a call runs.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

class NoAnimationStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        return hint == SH_Widget_Animation_Duration ? 0 : QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

TEST(Layout, SlideIsShownFrameByFrameOverATenthToAFifthOfASecond)
{
    Bar bar = FilledBar(100, 300);
    ASSERT_TRUE(ShowExposed(*bar));
    PaintCounter counter;
    bar->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    bar->setMenuCur(3);
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 95);
    EXPECT_GE(counter.paints, 10);

    // A repaint without a change of menu is static: nothing is shown on the way.
    counter.paints = 0;
    clock.restart();
    bar->Refresh();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_LT(clock.elapsed(), 90);
}

TEST(Layout, WithoutAnimationsOnlyTheEndStateIsShown)
{
    Bar shown = FilledBar(100, 300);
    ASSERT_TRUE(ShowExposed(*shown));
    PaintCounter counter;
    shown->installEventFilter(&counter);

    QApplication::setEffectEnabled(Qt::UI_General, true);
    QApplication::setEffectEnabled(Qt::UI_AnimateToolBox, false);
    shown->setMenuCur(3);
    QApplication::setEffectEnabled(Qt::UI_General, false);
    EXPECT_EQ(counter.paints, 0);

    NoAnimationStyle style;
    shown->setStyle(&style);
    shown->setMenuCur(1);
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(shown.d().menus->PaintedMenu(), 1);
    shown->setStyle(nullptr);
}

}  // namespace
}  // namespace lumeth::test

namespace lumeth::test {
namespace {

TEST(Layout, WidgetShowsItsBackingImage)
{
    Bar bar(240, 500, 4);
    bar->setMenuCur(2);
    bar->setMenuItemsMax(9);
    bar->setMenuItemCur(3);
    const QImage shown = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveIfAsked(shown, QStringLiteral("widget"));
    EXPECT_TRUE(shown == bar.picMenu());
}

}  // namespace
}  // namespace lumeth::test
