// The bar as assistive technology sees it: the tree of page tabs and list
// items with names, roles, states, places and press actions, the focus and
// selection announcements, and the contrast of the item captions.
#include "InputSupport.h"

#include "platform/Contrast.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace lumeth::test {
namespace {

// A bar of menus "Mail" (items Inbox, Sent, Drafts) and "&Notes" (item Today).
Bar NamedBar()
{
    Bar bar = ItemsBar(120, 300, {3, 1});
    const QStringList items{"Inbox", "Sent", "Drafts"};
    bar->setMenuCaption(QStringLiteral("Mail"));
    for (int i = 1; i <= 3; ++i) {
        bar.d().MenuItemCur = i;
        bar->setMenuItemCaption(items[i - 1]);
    }
    bar->setMenuCur(2);
    bar->setMenuCaption(QStringLiteral("&Notes"));
    bar->setMenuItemCaption(QStringLiteral("Today"));
    bar->setMenuCur(1);
    return bar;
}

struct ChildCase {
    int index;
    QAccessible::Role role;
    QString name;
    bool selected;
    QString accelerator;
};

TEST(Accessibility, TreeHoldsTheMenusAsTabsAndTheOpenMenusItemsAsListItems)
{
    Bar bar = NamedBar();
    bar->setCurrentItem(2);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(bar.control.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role(), QAccessible::PageTabList);
    EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("Navigation bar"));
    bar->setAccessibleName(QStringLiteral("Folders"));
    EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("Folders"));
    ASSERT_EQ(root->childCount(), 2 + 3);
    const ChildCase cases[] = {
        {0, QAccessible::PageTab, "Mail", true, ""},     {1, QAccessible::PageTab, "Notes", false, "Alt+N"},
        {2, QAccessible::ListItem, "Inbox", false, ""},  {3, QAccessible::ListItem, "Sent", true, ""},
        {4, QAccessible::ListItem, "Drafts", false, ""},
    };
    for (const ChildCase& c : cases) {
        SCOPED_TRACE(c.index);
        QAccessibleInterface* child = root->child(c.index);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child, root->child(c.index));  // the same interface each time
        EXPECT_EQ(child->role(), c.role);
        EXPECT_EQ(child->text(QAccessible::Name), c.name);
        EXPECT_EQ(child->text(QAccessible::Accelerator), c.accelerator);
        EXPECT_EQ(bool(child->state().selected), c.selected);
        EXPECT_TRUE(child->state().focusable);
        EXPECT_EQ(child->parent(), root);
        EXPECT_EQ(root->indexOfChild(child), c.index);
        ASSERT_NE(child->actionInterface(), nullptr);
        EXPECT_EQ(child->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    }
    // Places: the tabs on their buttons, the items on their hit areas.
    const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(root->child(0)->rect(), QRect(origin, QSize(120, 18)));
    EXPECT_EQ(root->child(1)->rect(), QRect(origin + QPoint(0, 282), QSize(120, 18)));
    const Rect hit = ItemOf(bar, 1, 2).HitRect();
    EXPECT_EQ(root->child(3)->rect(), QRect(origin + QPoint(hit.left, hit.top), QSize(hit.right - hit.left, hit.bottom - hit.top)));
    EXPECT_EQ(root->childAt(origin.x() + 60, origin.y() + 290), root->child(1));

    // Another menu opened: its items replace the others.
    bar->setMenuCur(2);
    ASSERT_EQ(root->childCount(), 2 + 1);
    EXPECT_EQ(root->child(2)->text(QAccessible::Name), QStringLiteral("Today"));
    EXPECT_TRUE(root->child(1)->state().selected);
}

TEST(Accessibility, PressActionsClickAsTheMouseDoes)
{
    Bar bar = NamedBar();
    EventLog events(*bar);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(bar.control.get());
    root->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar->currentItem(), 2);
    root->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar->MenuCur(), 2);
    EXPECT_EQ(events.Clicks(), (QStringList{"MenuItemClick(1,2)", "BeforeMenuClick(1)", "BeforeMenuClick2(1,2,false)",
                                            "MenuClick(2)"}));
    // The cancellable event holds for the press action too.
    QObject::connect(bar.control.get(), &Navrix_Control::BeforeMenuClick2, &events,
                     [](int, int, bool& cancel) { cancel = true; });
    root->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(bar->MenuCur(), 2);
}

// The offscreen platform has no accessibility bridge, so the Focus and
// StateChanged notifications go nowhere here; what a bridge reads on them,
// the focused and selected children, is checked.
TEST(Accessibility, FocusAndSelectionFollowTheKeyboard)
{
    Bar bar = NamedBar();
    FocusedBar focus(bar);
    ASSERT_TRUE(focus.ok);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(bar.control.get());
    EXPECT_EQ(root->focusChild(), root->child(0));
    EXPECT_TRUE(root->child(0)->state().focused);
    Keys(*bar, {Plain(Qt::Key_Down), Plain(Qt::Key_Down)});
    EXPECT_EQ(root->focusChild(), root->child(3));
    EXPECT_TRUE(root->child(3)->state().focused);
    EXPECT_TRUE(root->child(3)->state().selected);
    EXPECT_FALSE(root->child(2)->state().selected);
    EXPECT_FALSE(root->child(0)->state().focused);
    EXPECT_TRUE(root->child(0)->state().selected);
    Keys(*bar, {Plain(Qt::Key_Up), Plain(Qt::Key_Up), Plain(Qt::Key_Right)});
    EXPECT_EQ(root->focusChild(), root->child(1));
    EXPECT_TRUE(root->child(1)->state().focused);
    EXPECT_TRUE(root->child(1)->state().selected);
    EXPECT_FALSE(root->child(0)->state().selected);
    bar->clearFocus();
    EXPECT_EQ(root->focusChild(), nullptr);
    EXPECT_FALSE(root->child(1)->state().focused);
}

// WCAG contrast worked out here apart from the library's own.
double Contrast(QRgb a, QRgb b)
{
    auto lum = [](QRgb c) {
        auto lin = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The colours painted in an item's caption row, most frequent first, leaving out the background.
QRgb CaptionInk(const QImage& image, const MenuItem& item, QRgb background, int textHeight)
{
    std::map<QRgb, int> counts;
    for (int y = item.CaptionY(); y < item.CaptionY() + textHeight; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Pixel(image, x, y) != (background | 0xff000000))
                ++counts[Pixel(image, x, y)];
    QRgb best = 0;
    int most = 0;
    for (const auto& [color, n] : counts)
        if (n > most)
            best = color, most = n;
    return best;
}

struct ContrastCase {
    const char* name;
    QPalette (*palette)();
    QRgb caption;     // expected caption colour, 0 where only the ratio is fixed
    QRgb highlight;
};

QPalette DefaultPalette()
{
    return QApplication::palette();
}

QPalette DarkPalette()
{
    QPalette palette = ClassicPalette();
    palette.setColor(QPalette::Dark, QColor(0x30, 0x30, 0x30));
    return palette;
}

class CaptionContrast : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(CaptionContrast, ItemCaptionsReachFourAndAHalfToOneAndTheHighlightIsUnderlined)
{
    const ContrastCase& c = GetParam();
    Bar bar = ItemsBar(100, 300, {3});
    const QPalette palette = c.palette();
    bar->setPalette(palette);
    bar->setMenuItemCur(2);
    const QImage& image = bar.picMenu();
    const QRgb background = bar.d().picMenu.BackColor();
    EXPECT_EQ(background | 0xff000000, palette.color(QPalette::Dark).rgb());
    const int textHeight = bar.d().picMenu.TextHeight(QString());
    const QRgb caption = CaptionInk(image, ItemOf(bar, 1, 1), background, textHeight);
    const QRgb highlight = CaptionInk(image, ItemOf(bar, 1, 2), background, textHeight);
    std::printf("%s: background %06x, caption %06x %.2f:1, highlight %06x %.2f:1\n", c.name, background & 0xffffff,
                caption & 0xffffff, Contrast(caption, background), highlight & 0xffffff, Contrast(highlight, background));
    EXPECT_GE(Contrast(caption, background), 4.5);
    EXPECT_GE(Contrast(highlight, background), 4.5);
    if (c.caption) {
        EXPECT_EQ(caption, c.caption);
    }
    if (c.highlight) {
        EXPECT_EQ(highlight, c.highlight);
    }
    // Not by colour alone: a line under the highlighted caption only.
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const MenuItem& item = ItemOf(bar, 1, i);
        const int width = bar.d().picMenu.TextWidth(item.Caption);
        const QRect underline(item.CaptionX(), item.CaptionY() + textHeight, width, 1);
        EXPECT_EQ(CountColor(image, underline, i == 2 ? highlight : background), width);
    }
    // Moving the highlight takes the line along.
    bar->setMenuItemCur(3);
    const MenuItem& second = ItemOf(bar, 1, 2);
    EXPECT_EQ(CountColor(image, QRect(second.CaptionX(), second.CaptionY() + textHeight,
                                      bar.d().picMenu.TextWidth(second.Caption), 1), background),
              bar.d().picMenu.TextWidth(second.Caption));
}

INSTANTIATE_TEST_SUITE_P(
    Accessibility, CaptionContrast,
    ::testing::Values(
        // Qt's default palette: white (2.65:1) and yellow (2.46:1) on #a0a0a0
        // or thereabouts are darkened.
        ContrastCase{"DefaultPalette", &DefaultPalette, 0, 0},
        ContrastCase{"Classic", &ClassicPalette, kCaption, kHighlightCaption},
        // On a dark background white and yellow are legible as they are.
        ContrastCase{"Dark", &DarkPalette, kWhite, kYellow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Contrast, LegibleColourKeepsWhatReadsAndDarkensOrLightensWhatDoesNot)
{
    struct Case {
        QRgb wanted, background, expected;
    };
    const Case cases[] = {
        {0xffffffff, 0xff303030, 0xffffffff},  // 13.6:1 already
        {0xffffffff, 0xff808080, 0xff171717},  // grey 23: 4.54:1, grey 24: 4.49:1
        {0xffffff00, 0xff808080, 0xff191900},
        {0xff000000, 0xff404040, 0xffababab},  // black (2.03:1) lightened: grey 171 gives 4.52:1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(LegibleTextColor(c.wanted, c.background), c.expected);
        EXPECT_GE(Contrast(LegibleTextColor(c.wanted, c.background), c.background), 4.5);
    }
}

}  // namespace
}  // namespace lumeth::test
