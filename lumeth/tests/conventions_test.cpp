// The Qt-style surface of the bar: the change signals of currentMenu,
// currentItem, menuCount and itemCount, the widget events raised through
// the classic event interface, the size hints that layouts use and the
// translation template.
#include "InputSupport.h"

#include <lumeth/MemoryPropertyBag.h>
#include <lumeth/MenuItemObjects.h>
#include <lumeth/MenuObjects.h>
#include <lumeth/Menues.h>
#include <lumeth/PropertyPageDialog.h>

#include <QFile>
#include <QHBoxLayout>
#include <QMetaProperty>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

namespace lumeth::test {
namespace {

// Change signals as "currentMenuChanged(2)".
class ChangeLog : public QObject {
public:
    QStringList lines;

    explicit ChangeLog(Navrix_Control& c)
    {
        auto add = [this](const char* name) {
            return [this, name](int v) { lines.append(QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(v)); };
        };
        connect(&c, &Navrix_Control::currentMenuChanged, this, add("currentMenuChanged"));
        connect(&c, &Navrix_Control::currentItemChanged, this, add("currentItemChanged"));
        connect(&c, &Navrix_Control::menuCountChanged, this, add("menuCountChanged"));
        connect(&c, &Navrix_Control::itemCountChanged, this, add("itemCountChanged"));
    }
};

TEST(Conventions, QtStylePropertiesHaveChangeSignals)
{
    const QMetaObject& meta = Navrix_Control::staticMetaObject;
    for (const char* name : {"currentMenu", "currentItem", "menuCount", "itemCount", "look"}) {
        SCOPED_TRACE(name);
        const QMetaProperty property = meta.property(meta.indexOfProperty(name));
        ASSERT_TRUE(property.isValid());
        EXPECT_TRUE(property.hasNotifySignal());
        EXPECT_TRUE(property.isWritable());
    }
}

struct ChangeCase {
    const char* name;
    std::function<void(Bar&)> act;
    QStringList expected;
};

class ChangeSignals : public ::testing::TestWithParam<ChangeCase> {};

// A bar of three menus with 2, 3 and 1 items, menu 1 open, nothing highlighted.
TEST_P(ChangeSignals, FireOnceForEachChangeWhereTheChangeEnds)
{
    const ChangeCase& c = GetParam();
    Bar bar = ItemsBar(100, 400, {2, 3, 1});
    ChangeLog log(*bar);
    c.act(bar);
    EXPECT_EQ(log.lines, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Conventions, ChangeSignals,
    ::testing::Values(
        ChangeCase{"OpeningAMenu", [](Bar& b) { b->setMenuCur(2); }, {"itemCountChanged(3)", "currentMenuChanged(2)"}},
        ChangeCase{"ThroughTheProperty", [](Bar& b) { b->setProperty("currentMenu", 2); },
                   {"itemCountChanged(3)", "currentMenuChanged(2)"}},
        ChangeCase{"OpeningTheOpenMenu", [](Bar& b) { b->setMenuCur(1); }, {}},
        ChangeCase{"AddingMenusOnce", [](Bar& b) { b->setMenusMax(6); }, {"menuCountChanged(6)"}},
        ChangeCase{"RemovingTheOpenMenu",
                   [](Bar& b) {
                       b->setMenuCur(3);
                       b->setMenusMax(2);
                   },
                   {"itemCountChanged(1)", "currentMenuChanged(3)", "menuCountChanged(2)", "itemCountChanged(3)",
                    "currentMenuChanged(2)"}},
        ChangeCase{"AddingItems", [](Bar& b) { b->setMenuItemsMax(5); }, {"itemCountChanged(5)"}},
        ChangeCase{"MenuItemCurHighlights", [](Bar& b) { b->setMenuItemCur(2); }, {"currentItemChanged(2)"}},
        ChangeCase{"CurrentItemOutOfRange", [](Bar& b) { b->setCurrentItem(3); }, {}},
        ChangeCase{"HighlightPastTheNewMenusEnd",
                   [](Bar& b) {
                       b->setCurrentItem(2);
                       b->setMenuCur(3);
                   },
                   {"currentItemChanged(2)", "itemCountChanged(1)", "currentMenuChanged(3)", "currentItemChanged(0)"}},
        ChangeCase{"ItemClick", [](Bar& b) { Click(*b, QPointF(50, 112)); }, {"currentItemChanged(2)"}},
        ChangeCase{"LoadingAnnouncesOnlyTheEnd",
                   [](Bar& b) {
                       MemoryPropertyBag saved;
                       Bar other = ItemsBar(100, 400, {1, 4, 1, 1}, 2);
                       other->setMenuStartup(2);
                       other->WriteProperties(saved);
                       b->ReadProperties(saved);
                   },
                   // ... and loading highlights the first item.
                   {"menuCountChanged(4)", "itemCountChanged(4)", "currentMenuChanged(2)", "currentItemChanged(1)"}},
        ChangeCase{"PictureArrivingForAnotherMenu",
                   [](Bar& b) {
                       Navrix_ControlAccess::Of(*b).AsyncReadComplete(QStringLiteral("31"), Solid(0xff00ff00));
                   },
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The widget events of the classic interface, as "MouseDown(1,0,50,48)".
class WidgetEventLog : public QObject {
public:
    QStringList lines;

    explicit WidgetEventLog(Navrix_Control& c)
    {
        auto plain = [this](const char* name) { return [this, name] { lines.append(QLatin1String(name)); }; };
        connect(&c, &Navrix_Control::Show, this, plain("Show"));
        connect(&c, &Navrix_Control::Hide, this, plain("Hide"));
        connect(&c, &Navrix_Control::Resize, this, plain("Resize"));
        connect(&c, &Navrix_Control::Paint, this, plain("Paint"));
        connect(&c, &Navrix_Control::Click, this, plain("Click"));
        connect(&c, &Navrix_Control::DblClick, this, plain("DblClick"));
        auto mouse = [this](const char* name) {
            return [this, name](qint16& b, qint16& s, float& x, float& y) {
                lines.append(QStringLiteral("%1(%2,%3,%4,%5)").arg(QLatin1String(name)).arg(b).arg(s).arg(x).arg(y));
            };
        };
        connect(&c, &Navrix_Control::MouseDown, this, mouse("MouseDown"));
        connect(&c, &Navrix_Control::MouseUp, this, mouse("MouseUp"));
    }

    QStringList Take() { return std::exchange(lines, {}); }
};

TEST(Conventions, DeclaredWidgetEventsAreRaised)
{
    Bar bar = ItemsBar(100, 300, {3});
    WidgetEventLog log(*bar);
    ASSERT_TRUE(ShowExposed(*bar));
    EXPECT_TRUE(log.lines.contains("Show"));
    EXPECT_TRUE(log.lines.contains("Paint"));
    log.Take();
    bar->resize(110, 300);
    EXPECT_EQ(log.Take(), QStringList{"Resize"});
    bar->repaint();
    EXPECT_EQ(log.Take(), QStringList{"Paint"});

    Click(*bar, QPointF(50, 48));
    EXPECT_EQ(log.Take(), (QStringList{"MouseDown(1,0,50,48)", "MouseUp(1,0,50,48)", "Click"}));
    Click(*bar, QPointF(20, 5), Qt::RightButton);
    EXPECT_EQ(log.Take(), (QStringList{"MouseDown(2,0,20,5)", "MouseUp(2,0,20,5)"}));
    Press(*bar, QPointF(50, 48));
    Release(*bar, QPointF(50, 400));  // let go off the bar: no click
    EXPECT_EQ(log.Take(), (QStringList{"MouseDown(1,0,50,48)", "MouseUp(1,0,50,400)"}));
    SendMouse(*bar, QEvent::MouseButtonDblClick, QPointF(50, 48), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(log.Take(), QStringList{"DblClick"});

    bar->hide();
    EXPECT_EQ(log.Take(), QStringList{"Hide"});
}

struct HintCase {
    const char* name;
    std::vector<int> items;
    QString longCaption;  // given to item 1 of menu 1 when set
};

class SizeHints : public ::testing::TestWithParam<HintCase> {};

// The preferred size shows every item of the longest menu whole, a row less
// does not; the minimum shows one item whole. Captions stay clear of the arrows.
TEST_P(SizeHints, FitTheContent)
{
    const HintCase& c = GetParam();
    Bar bar = ItemsBar(100, 300, c.items);
    if (!c.longCaption.isEmpty()) {
        bar->setMenuCur(1);
        bar->setMenuItemCaption(c.longCaption);
    }
    const int longest = *std::max_element(c.items.begin(), c.items.end());
    int longestMenu = 1;
    while (c.items[size_t(longestMenu - 1)] != longest)
        ++longestMenu;
    const QSize hint = bar->sizeHint(), minimum = bar->minimumSizeHint();
    std::printf("%s: sizeHint %dx%d, minimumSizeHint %dx%d\n", c.name, hint.width(), hint.height(), minimum.width(),
                minimum.height());
    EXPECT_EQ(minimum.width(), 80);
    EXPECT_GE(hint.width(), minimum.width());
    auto wholeAt = [&](QSize size, int menu, int item) {
        bar->resize(size);
        bar->setMenuCur(menu);
        bar->Refresh();
        return bar.d().menus->ItemWhole(item);
    };
    EXPECT_TRUE(wholeAt(hint, longestMenu, longest));
    EXPECT_FALSE(wholeAt(hint - QSize(0, 1), longestMenu, longest));
    EXPECT_TRUE(wholeAt(minimum, longestMenu, 1));
    EXPECT_FALSE(wholeAt(minimum - QSize(0, 1), longestMenu, 1));
    // At the preferred width the caption ends left of the down arrow's column.
    bar->resize(hint.width(), hint.height() / 2);
    bar->setMenuCur(1);
    bar->Refresh();
    const MenuItem& first = ItemOf(bar, 1, 1);
    const int textWidth = bar.d().picMenu.TextWidth(first.Caption);
    EXPECT_LE(first.CaptionX() + textWidth, hint.width() - Arrow::kSize - 6);

    // A layout gives the bar its preferred size.
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    bar->setParent(&window);
    layout->addWidget(bar.control.get());
    window.adjustSize();
    ASSERT_TRUE(ShowExposed(window));
    EXPECT_EQ(bar->size(), hint);
    window.hide();
    bar->setParent(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Conventions, SizeHints,
                         ::testing::Values(HintCase{"OneMenuOneItem", {1}, {}},
                                           HintCase{"ThreeMenus", {2, 5, 1}, {}},
                                           HintCase{"LongCaption", {3, 1}, "A caption much wider than the bar"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumeth::test

namespace lumeth::test {
namespace {

// The translation template names its contexts as the classes that call
// tr() are named at run time, and holds the texts a user sees.
TEST(Conventions, TranslationTemplateMatchesTheClasses)
{
    QFile file(QStringLiteral(LUMETH_SOURCE_DIR "/translations/lumeth.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList contexts, sources;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name")
            contexts.append(xml.readElementText());
        else if (xml.name() == u"source")
            sources.append(xml.readElementText());
    }
    ASSERT_FALSE(xml.hasError());
    const QStringList classes{QLatin1String(Navrix_Control::staticMetaObject.className()),
                              QLatin1String(Menues::staticMetaObject.className()),
                              QLatin1String(MenuObjects::staticMetaObject.className()),
                              QLatin1String(MenuItemObjects::staticMetaObject.className()),
                              QLatin1String(PropertyPageDialog::staticMetaObject.className())};
    for (const QString& context : contexts)
        EXPECT_TRUE(classes.contains(context)) << context.toStdString();
    for (const char* text : {"The current item must be between 0 and MenuItemsMax", "Navigation bar", "Property Pages",
                             "MenuCaption:", "Browse..."})
        EXPECT_TRUE(sources.contains(QLatin1String(text))) << text;
}

}  // namespace
}  // namespace lumeth::test
