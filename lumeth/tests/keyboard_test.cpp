// The keyboard on the real widget: walks over items and menus with the
// arrows, Home, End, Enter, Space, Ctrl+PgUp/PgDown and mnemonics; the
// cancellable menu change; the key events; taking focus and the style's
// focus frame.
#include "InputSupport.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleOption>

#include <gtest/gtest.h>

namespace lumeth::test {
namespace {

struct WalkCase {
    const char* name;
    std::vector<Key> keys;
    int menu;          // open afterwards
    int item;          // currentItem afterwards
    bool onCaption;    // focus on the caption afterwards
    int topItem;       // first item shown in the open menu's column
    QStringList clicks;
};

class KeyboardWalk : public ::testing::TestWithParam<WalkCase> {};

// Menu 1 holds six items of which three fit whole in a 100 x 300 bar (the
// fourth caption would end at row 273, below the items area at 264), menu 2
// three and menu 3 none.
TEST_P(KeyboardWalk, MovesTheHighlightAndOpensMenus)
{
    const WalkCase& c = GetParam();
    Bar bar = ItemsBar(100, 300, {6, 3, 0});
    FocusedBar focus(bar);
    ASSERT_TRUE(focus.ok);
    EventLog events(*bar);
    Keys(*bar, c.keys);
    EXPECT_EQ(bar.d().menus->MenuCur(), c.menu);
    EXPECT_EQ(bar->MenuCur(), c.menu);
    EXPECT_EQ(bar->currentItem(), c.item);
    EXPECT_EQ(bar.d().focusOnCaption, c.onCaption);
    EXPECT_EQ(bar.d().menus->Item(c.menu)->TopMenuItem(), c.topItem);
    EXPECT_EQ(events.Clicks(), c.clicks);
    if (c.item > 0) {
        EXPECT_TRUE(bar.d().menus->ItemWhole(c.item));
    }
}

const QStringList kToMenu2{"BeforeMenuClick(1)", "BeforeMenuClick2(1,2,false)", "MenuClick(2)"};

INSTANTIATE_TEST_SUITE_P(
    Keyboard, KeyboardWalk,
    ::testing::Values(
        WalkCase{"DownEntersTheColumnAtTheFirstItem", {Plain(Qt::Key_Down)}, 1, 1, false, 1, {}},
        WalkCase{"DownPastTheLastWholeItemScrollsByOne",
                 {Plain(Qt::Key_Down), Plain(Qt::Key_Down), Plain(Qt::Key_Down), Plain(Qt::Key_Down)}, 1, 4, false, 2, {}},
        WalkCase{"DownStopsAtTheLastItem", std::vector<Key>(9, Plain(Qt::Key_Down)), 1, 6, false, 4, {}},
        WalkCase{"EndGoesToTheLastItemAndScrollsIt", {Plain(Qt::Key_End)}, 1, 6, false, 4, {}},
        WalkCase{"HomeScrollsBackToTheFirst", {Plain(Qt::Key_End), Plain(Qt::Key_Home)}, 1, 1, false, 1, {}},
        WalkCase{"UpFromTheFirstItemGoesToTheCaption", {Plain(Qt::Key_Down), Plain(Qt::Key_Up)}, 1, 1, true, 1, {}},
        WalkCase{"UpOnTheCaptionStays", {Plain(Qt::Key_Up)}, 1, 0, true, 1, {}},
        WalkCase{"DownFromTheCaptionReturnsToTheHighlight",
                 {Plain(Qt::Key_Down), Plain(Qt::Key_Down), Plain(Qt::Key_Down), Plain(Qt::Key_Up),
                  Plain(Qt::Key_Up), Plain(Qt::Key_Up), Plain(Qt::Key_Down)}, 1, 1, false, 1, {}},
        WalkCase{"EnterClicksTheHighlightedItem", {Plain(Qt::Key_Down), Plain(Qt::Key_Down), Plain(Qt::Key_Return)},
                 1, 2, false, 1, {"MenuItemClick(1,2)"}},
        WalkCase{"KeypadEnterClicksToo", {Plain(Qt::Key_End), Plain(Qt::Key_Enter)}, 1, 6, false, 4, {"MenuItemClick(1,6)"}},
        WalkCase{"SpaceClicksTheHighlightedItem", {Plain(Qt::Key_Down), Plain(Qt::Key_Space)}, 1, 1, false, 1,
                 {"MenuItemClick(1,1)"}},
        WalkCase{"EnterOnTheCaptionClicksNothing", {Plain(Qt::Key_Return), Plain(Qt::Key_Space)}, 1, 0, true, 1, {}},
        WalkCase{"CtrlPgDownOpensTheNextMenuAsAClick", {Ctrl(Qt::Key_PageDown)}, 2, 0, true, 1, kToMenu2},
        WalkCase{"RightOnTheCaptionOpensTheNextMenu", {Plain(Qt::Key_Right)}, 2, 0, true, 1, kToMenu2},
        WalkCase{"LeftOnTheCaptionOpensThePreviousMenu", {Plain(Qt::Key_Right), Plain(Qt::Key_Left)}, 1, 0, true, 1,
                 kToMenu2 + QStringList{"BeforeMenuClick(2)", "BeforeMenuClick2(2,1,false)", "MenuClick(1)"}},
        WalkCase{"LeftAndRightOnAnItemDoNothing", {Plain(Qt::Key_Down), Plain(Qt::Key_Right), Plain(Qt::Key_Left)},
                 1, 1, false, 1, {}},
        WalkCase{"PgDownWithoutCtrlDoesNothing", {Plain(Qt::Key_PageDown)}, 1, 0, true, 1, {}},
        WalkCase{"CtrlPgUpOnTheFirstMenuDoesNothing", {Ctrl(Qt::Key_PageUp)}, 1, 0, true, 1, {}},
        WalkCase{"CtrlPgDownOnTheLastMenuDoesNothing",
                 {Ctrl(Qt::Key_PageDown), Ctrl(Qt::Key_PageDown), Ctrl(Qt::Key_PageDown)}, 3, 0, true, 1,
                 kToMenu2 + QStringList{"BeforeMenuClick(2)", "BeforeMenuClick2(2,3,false)", "MenuClick(3)"}},
        WalkCase{"MenuChangeFromAnItemKeepsItsNumber",
                 {Plain(Qt::Key_Down), Plain(Qt::Key_Down), Ctrl(Qt::Key_PageDown)}, 2, 2, false, 1, kToMenu2},
        WalkCase{"ItemPastTheNewMenusEndTakesItsLast", {Plain(Qt::Key_End), Ctrl(Qt::Key_PageDown)}, 2, 3, false, 1,
                 kToMenu2},
        WalkCase{"MenuWithoutItemsSendsTheFocusToItsCaption",
                 {Plain(Qt::Key_Down), Ctrl(Qt::Key_PageDown), Ctrl(Qt::Key_PageDown), Plain(Qt::Key_Down),
                  Plain(Qt::Key_Home), Plain(Qt::Key_Return)},
                 3, 0, true, 1,
                 kToMenu2 + QStringList{"BeforeMenuClick(2)", "BeforeMenuClick2(2,3,false)", "MenuClick(3)"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CancelCase {
    const char* name;
    Key key;
    QString caption;  // of menu 2
};

class KeyboardCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(KeyboardCancel, BeforeMenuClick2KeepsTheOpenMenuAndItsDrawing)
{
    const CancelCase& c = GetParam();
    Bar bar = ItemsBar(100, 300, {2, 2});
    bar->setMenuCur(2);
    bar->setMenuCaption(c.caption);
    bar->setMenuCur(1);
    FocusedBar focus(bar);
    ASSERT_TRUE(focus.ok);
    const QImage before = bar.picMenu().copy();
    QObject::connect(bar.control.get(), &Navrix_Control::BeforeMenuClick2, bar.control.get(),
                     [](int, int, bool& cancel) { cancel = true; });
    EventLog events(*bar);
    Keys(*bar, {c.key});
    EXPECT_EQ(events.Clicks(), (QStringList{"BeforeMenuClick(1)", "BeforeMenuClick2(1,2,true)"}));
    EXPECT_EQ(bar->MenuCur(), 1);
    EXPECT_EQ(bar.d().menus->PaintedMenu(), 1);
    EXPECT_TRUE(bar.picMenu() == before);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardCancel,
                         ::testing::Values(CancelCase{"CtrlPgDown", Ctrl(Qt::Key_PageDown), "Notes"},
                                           CancelCase{"Right", Plain(Qt::Key_Right), "Notes"},
                                           CancelCase{"Mnemonic", {Qt::Key_N, Qt::AltModifier}, "&Notes"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Keyboard, ScrollingToAnItemLeavesWhatTheDownArrowLeaves)
{
    Bar byKey = ItemsBar(100, 300, {6, 1, 1});
    Bar byArrow = ItemsBar(100, 300, {6, 1, 1});
    byKey->setCurrentItem(4);
    byArrow.d().menus->setHighlightItem(4);
    const Rect arrow = byArrow.d().menus->Item(1)->DownArrow().ArrowRect();
    Click(*byArrow, QPointF(arrow.left + 8, arrow.top + 8));
    byArrow->Refresh();
    byKey->Refresh();
    EXPECT_EQ(byKey.d().menus->Item(1)->TopMenuItem(), 2);
    EXPECT_TRUE(byKey.picMenu() == byArrow.picMenu());
}

TEST(Keyboard, MnemonicsOpenTheirMenusAndShowUnderlined)
{
    Bar bar = ItemsBar(100, 300, {1, 1, 1});
    const QStringList captions{"&Mail", "&Notes", "Tas&ks"};
    for (int m = 1; m <= 3; ++m) {
        bar->setMenuCur(m);
        bar->setMenuCaption(captions[m - 1]);
    }
    bar->setMenuCur(1);
    // Painted as "Mail": as wide as the plain word, no '&' drawn.
    const QImage plain = [] {
        Bar other(100, 300, 3);
        other->setMenuCaption(QStringLiteral("Mail"));
        return other.picMenu().copy(0, 0, 100, 18);
    }();
    const QRect drawn = BoundsOf(bar.picMenu(), QRect(2, 2, 96, 14), kDark);
    const QRect word = BoundsOf(plain, QRect(2, 2, 96, 14), kDark);
    EXPECT_NEAR(drawn.left(), word.left(), 1);
    EXPECT_NEAR(drawn.right(), word.right(), 1);
    EXPECT_GT(drawn.bottom(), word.bottom());  // the underline under 'M'

    FocusedBar focus(bar);
    ASSERT_TRUE(focus.ok);
    EventLog events(*bar);
    QTest::keyClick(bar.control.get(), Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(bar->MenuCur(), 3);
    QTest::keyClick(bar.control.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(bar->MenuCur(), 2);
    EXPECT_TRUE(bar.d().focusOnCaption);
    EXPECT_EQ(events.Clicks(), (QStringList{"BeforeMenuClick(1)", "BeforeMenuClick2(1,3,false)", "MenuClick(3)",
                                            "BeforeMenuClick(3)", "BeforeMenuClick2(3,2,false)", "MenuClick(2)"}));
    // A letter no caption marks, and a caption whose mark was removed, do nothing.
    QTest::keyClick(bar.control.get(), Qt::Key_X, Qt::AltModifier);
    bar->setMenuCaption(QStringLiteral("Notes"));
    QTest::keyClick(bar.control.get(), Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(bar->MenuCur(), 1);
    bar->setMenuCur(2);
    QTest::keyClick(bar.control.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(bar->MenuCur(), 2);
    EXPECT_EQ(events.Clicks().size(), 9);
}

// The key events come first; a handler that zeroes the code takes the key.
TEST(Keyboard, KeyEventsComeFirstAndCanTakeTheKey)
{
    Bar bar = ItemsBar(100, 300, {3});
    FocusedBar focus(bar);
    ASSERT_TRUE(focus.ok);
    QStringList lines;
    bool takeDown = false, takeAscii = false;
    QObject::connect(bar.control.get(), &Navrix_Control::KeyDown, bar.control.get(), [&](qint16& code, qint16& shift) {
        lines << QStringLiteral("KeyDown(%1,%2)").arg(code).arg(shift);
        if (takeDown)
            code = 0;
    });
    QObject::connect(bar.control.get(), &Navrix_Control::KeyPress, bar.control.get(), [&](qint16& ascii) {
        lines << QStringLiteral("KeyPress(%1)").arg(ascii);
        if (takeAscii)
            ascii = 0;
    });
    QObject::connect(bar.control.get(), &Navrix_Control::KeyUp, bar.control.get(), [&](qint16& code, qint16& shift) {
        lines << QStringLiteral("KeyUp(%1,%2)").arg(code).arg(shift);
    });
    Keys(*bar, {Plain(Qt::Key_Down), Ctrl(Qt::Key_End), Plain(Qt::Key_A), {Qt::Key_F2, Qt::ShiftModifier}});
    // The modifier keys themselves come as keys too (17 Ctrl, 16 Shift).
    EXPECT_EQ(lines, (QStringList{"KeyDown(40,0)", "KeyUp(40,0)", "KeyDown(17,2)", "KeyDown(35,2)", "KeyUp(35,2)",
                                  "KeyUp(17,0)", "KeyDown(65,0)", "KeyPress(97)", "KeyUp(65,0)", "KeyDown(16,1)",
                                  "KeyDown(113,1)", "KeyUp(113,1)", "KeyUp(16,0)"}));
    EXPECT_EQ(bar->currentItem(), 3);  // Ctrl+End is End

    takeDown = true;
    Keys(*bar, {Plain(Qt::Key_Home)});
    EXPECT_EQ(bar->currentItem(), 3);
    takeDown = false;
    takeAscii = true;
    EventLog events(*bar);
    Keys(*bar, {Plain(Qt::Key_Space)});
    EXPECT_TRUE(events.Clicks().isEmpty());
    takeAscii = false;
    Keys(*bar, {Plain(Qt::Key_Space)});
    EXPECT_EQ(events.Clicks(), QStringList{"MenuItemClick(1,3)"});
}

TEST(Keyboard, TabAndClickGiveTheBarTheFocus)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* bar = new Navrix_Control(&window);
    layout->addWidget(edit);
    layout->addWidget(bar);
    window.resize(300, 300);
    ASSERT_TRUE(ShowExposed(window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    EXPECT_EQ(bar->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(bar->hasFocus());
    edit->setFocus();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 200));
    EXPECT_TRUE(bar->hasFocus());
}

// Records where the style draws its focus frames.
class FocusFrameStyle : public QProxyStyle {
public:
    mutable std::vector<QRect> frames;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameFocusRect)
            frames.push_back(option->rect);
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

TEST(Keyboard, StyleFocusFrameFollowsTheFocus)
{
    Bar bar = ItemsBar(100, 300, {6, 1});
    FocusFrameStyle style;
    bar->setStyle(&style);
    auto lastFrame = [&] {
        style.frames.clear();
        bar->repaint();
        return style.frames.empty() ? QRect() : style.frames.back();
    };
    EXPECT_TRUE(lastFrame().isNull());  // no focus, no frame
    {
        FocusedBar focus(bar);
        ASSERT_TRUE(focus.ok);
        EXPECT_EQ(lastFrame(), QRect(2, 2, 96, 14));  // the open menu's caption, inside its edges
        Keys(*bar, {Plain(Qt::Key_Down), Plain(Qt::Key_Down)});
        const Rect hit = ItemOf(bar, 1, 2).HitRect();
        EXPECT_EQ(lastFrame(), QRect(hit.left, hit.top, hit.right - hit.left, hit.bottom - hit.top));
        Keys(*bar, {Plain(Qt::Key_End)});
        const Rect last = ItemOf(bar, 1, 6).HitRect();
        EXPECT_EQ(lastFrame(), QRect(last.left, last.top, last.right - last.left, last.bottom - last.top));
        // The frame is drawn on the widget only, never into the bar's picture
        // (Fusion draws it once the keyboard has moved the focus).
        bar->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        const QImage shown = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(shown == bar.picMenu());
        bar->clearFocus();
        EXPECT_TRUE(lastFrame().isNull());
    }
    bar->setStyle(nullptr);
}

}  // namespace
}  // namespace lumeth::test
