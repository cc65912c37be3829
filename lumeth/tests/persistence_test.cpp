// Saving and loading a bar through property bags: the key order, round
// trips in memory and through a file, keys of bars with 10 or more menus or
// items, old run-together keys, bad bag values, and pictures by URL.
#include "TestSupport.h"

#include "navbar/BagValues.h"

#include <lumeth/FilePropertyBag.h>
#include <lumeth/MemoryPropertyBag.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace lumeth::test {
namespace {

// Sets caption, key, tag and a solid icon on every item of a bar with the
// given item counts; texts name the menu and item.
void Fill(Bar& bar, const std::vector<int>& counts)
{
    bar->setMenusMax(int(counts.size()));
    for (int m = 1; m <= int(counts.size()); ++m) {
        bar->setMenuCur(m);
        bar->setMenuCaption(QStringLiteral("Group %1").arg(m));
        bar->setMenuItemsMax(counts[size_t(m - 1)]);
        for (int i = 1; i <= counts[size_t(m - 1)]; ++i) {
            bar.d().MenuItemCur = i;
            bar->setMenuItemCaption(QStringLiteral("Item %1.%2").arg(m).arg(i));
            bar->setMenuItemKey(QStringLiteral("key %1.%2").arg(m).arg(i));
            bar->setMenuItemTag(QStringLiteral("tag %1.%2").arg(m).arg(i));
            bar->setMenuItemIcon(Solid(qRgb(m * 10, i * 10, 99)));
        }
    }
}

void ExpectFilled(Bar& bar, const std::vector<int>& counts)
{
    const Menus& menus = *bar.d().menus;
    ASSERT_EQ(menus.Count(), int(counts.size()));
    for (int m = 1; m <= menus.Count(); ++m) {
        EXPECT_EQ(menus.Caption(m), QStringLiteral("Group %1").arg(m));
        ASSERT_EQ(menus.Item(m)->MenuItemCount(), counts[size_t(m - 1)]) << m;
        for (int i = 1; i <= counts[size_t(m - 1)]; ++i) {
            const MenuItem& item = *menus.Item(m)->MenuItemItem(i);
            EXPECT_EQ(item.Caption, QStringLiteral("Item %1.%2").arg(m).arg(i));
            EXPECT_EQ(item.Key, QStringLiteral("key %1.%2").arg(m).arg(i));
            EXPECT_EQ(item.Tag, QStringLiteral("tag %1.%2").arg(m).arg(i));
            EXPECT_EQ(item.Button.pixel(5, 5) | 0xff000000, qRgb(m * 10, i * 10, 99)) << m << '.' << i;
        }
    }
}

TEST(Persistence, WritesTheKeysOfASmallBarInOrder)
{
    Bar bar(100, 300, 1, /*embedIcons=*/false);
    bar->setMenusMax(2);
    bar->setMenuItemsMax(2);
    MemoryPropertyBag bag;
    bar->WriteProperties(bag);
    const QStringList expected = {
        "Enabled", "ToolTipText", "WhatsThisHelpID", "MenusMax", "MenuCur", "MenuStartup",
        "MenuCaption1", "MenuItemsMax1",
        "MenuItemPictureURL11", "MenuItemCaption11", "MenuItemKey11", "MenuItemTag11",
        "MenuItemPictureURL12", "MenuItemCaption12", "MenuItemKey12", "MenuItemTag12",
        "MenuCaption2", "MenuItemsMax2",
        "MenuItemPictureURL21", "MenuItemCaption21", "MenuItemKey21", "MenuItemTag21",
        "MenuItemIcon0", "WhatsThisHelpID", "ToolTipText", "MousePointer", "Enabled", "AutoRedraw",
        "ClipControls", "OLE_Allowed"};
    EXPECT_EQ(bag.WriteLog(), expected);
    EXPECT_EQ(bag.Value("MenuItemsMax1").toInt(), 2);
    EXPECT_EQ(bag.Value("MenuItemCaption12").toString(), u"Item2");
    // Writing moved no cursor.
    EXPECT_EQ(bar->MenuCur(), 1);
    EXPECT_EQ(bar->MenuItemCur(), 1);

    Bar embedded(100, 300);
    MemoryPropertyBag icons;
    embedded->WriteProperties(icons);
    EXPECT_TRUE(icons.Contains("MenuItemIcon11"));
    EXPECT_FALSE(icons.Contains("MenuItemPictureURL11"));
}

TEST(Persistence, RoundTripLoadsAnIdenticalBar)
{
    Bar bar(120, 400);
    Fill(bar, {2, 4, 1});
    bar->setMenuStartup(2);
    bar->setAllow_OLE(true);
    bar->setEnabledProperty(true);
    bar->setToolTipText(QStringLiteral("Go\nto"));
    bar->setWhatsThisHelpID(77);
    bar->setMousePointer(11);
    bar->setMenuCur(2);
    MemoryPropertyBag saved;
    bar->WriteProperties(saved);

    Bar loaded(120, 400);
    loaded->ReadProperties(saved);
    ExpectFilled(loaded, {2, 4, 1});
    EXPECT_EQ(loaded->MenuCur(), 2);
    EXPECT_EQ(loaded->MenuStartup(), 2);
    EXPECT_TRUE(loaded->Allow_OLE());
    EXPECT_TRUE(loaded->Enabled());
    EXPECT_EQ(loaded->ToolTipText(), u"Go\nto");
    EXPECT_EQ(loaded->WhatsThisHelpID(), 77);
    EXPECT_EQ(loaded->MousePointer(), 11);
    MemoryPropertyBag again;
    loaded->WriteProperties(again);
    EXPECT_TRUE(again == saved);
    // Loading ends by selecting item 1, which highlights it.
    bar->setMenuItemCur(1);
    SaveIfAsked(bar.picMenu(), QStringLiteral("saved"));
    SaveIfAsked(loaded.picMenu(), QStringLiteral("loaded"));
    EXPECT_TRUE(loaded.picMenu() == bar.picMenu());
    EXPECT_TRUE(loaded.picCache() == bar.picCache());
}

TEST(Persistence, TwelveMenusOfTwelveItemsSurviveAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<int> counts(12, 12);
    Bar bar(100, 600);
    Fill(bar, counts);
    FilePropertyBag file(dir.filePath("bar.txt"));
    bar->WriteProperties(file);
    ASSERT_TRUE(file.Save());
    EXPECT_TRUE(file.Contains("MenuItemCaption11_1"));
    EXPECT_TRUE(file.Contains("MenuItemCaption1_11"));
    EXPECT_TRUE(file.Contains("MenuItemCaption12_12"));
    EXPECT_TRUE(file.Contains("MenuItemCaption99"));
    EXPECT_FALSE(file.Contains("MenuItemCaption111"));

    FilePropertyBag reread(dir.filePath("bar.txt"));
    ASSERT_TRUE(reread.Load());
    Bar loaded(100, 600);
    loaded->ReadProperties(reread);
    ExpectFilled(loaded, counts);
    MemoryPropertyBag first, second;
    bar->setMenuCur(1);  // a loaded bar opens its start-up menu
    bar->WriteProperties(first);
    loaded->WriteProperties(second);
    EXPECT_TRUE(first == second);
}

TEST(Persistence, ContentsIsTheSavedBarAsTextAndLoadsIt)
{
    Bar source = ItemsBar(100, 300, {2, 3});
    source->setMenuCur(2);
    source->setMenuCaption(QStringLiteral("Tools"));
    source->setMenuItemCur(3);
    source->setMenuItemTag(QStringLiteral("line one\nline two"));
    // A loaded bar opens its start-up menu, the first.
    source->setMenuCur(1);
    source->setMenuItemCur(2);
    const QString text = source->contents();
    EXPECT_TRUE(text.startsWith(QStringLiteral("# lumeth property bag 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nMenuCaption2=str:Tools\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nMenuItemTag23=str:line one\\nline two\n")));
    EXPECT_EQ(source->MenuCur(), 1);  // saving puts the cursor back
    EXPECT_EQ(source->MenuItemCur(), 2);

    Bar copy(100, 300);
    copy->setContents(text);
    MemoryPropertyBag expected, loaded;
    source->WriteProperties(expected);
    copy->WriteProperties(loaded);
    EXPECT_TRUE(loaded == expected);
    EXPECT_EQ(copy->contents(), text);

    // Text that is no saved bar loads as an empty bag: one menu with one item.
    copy->setContents(QStringLiteral("no saved bar\nMenusMax=nothing"));
    EXPECT_EQ(copy->MenusMax(), 1);
    EXPECT_EQ(copy->MenuItemsMax(), 1);
}

TEST(Persistence, ReadsRunTogetherKeysOfOlderSaves)
{
    MemoryPropertyBag bag;
    bag.SetValue("MenusMax", 1);
    bag.SetValue("MenuItemsMax1", 11);
    bag.SetValue("MenuItemCaption19", "ninth");
    bag.SetValue("MenuItemCaption111", "eleventh, old key");
    bag.SetValue("MenuItemKey1_10", "tenth, new key");
    bag.SetValue("MenuItemKey110", "tenth, old key");
    Bar bar(100, 300);
    bar->ReadProperties(bag);
    const VMenu& menu = *bar.d().menus->Item(1);
    ASSERT_EQ(menu.MenuItemCount(), 11);
    EXPECT_EQ(menu.MenuItemItem(9)->Caption, u"ninth");
    EXPECT_EQ(menu.MenuItemItem(11)->Caption, u"eleventh, old key");
    EXPECT_EQ(menu.MenuItemItem(10)->Key, u"tenth, new key");
    EXPECT_EQ(menu.MenuItemItem(10)->Caption, u"Item");
}

TEST(Persistence, EmptyBagLoadsOneMenuWithOneItem)
{
    MemoryPropertyBag bag;
    Bar bar(100, 300, 3);
    bar->ReadProperties(bag);
    const Menus& menus = *bar.d().menus;
    ASSERT_EQ(menus.Count(), 1);
    EXPECT_EQ(menus.Caption(1), u"Menu");
    ASSERT_EQ(menus.Item(1)->MenuItemCount(), 1);
    EXPECT_EQ(menus.Item(1)->MenuItemItem(1)->Caption, u"Item");
    EXPECT_TRUE(menus.Item(1)->MenuItemItem(1)->Button == bar->DefaultIcon());
    EXPECT_FALSE(bar->DefaultIcon().isNull());
    EXPECT_EQ(bar->MenuCur(), 1);
    EXPECT_EQ(bar->MenuStartup(), 1);
    EXPECT_TRUE(bar.container->messages.isEmpty());
}

TEST(Persistence, OpensTheStartupMenuWhateverMenuCurHolds)
{
    MemoryPropertyBag bag;
    bag.SetValue("MenusMax", 3);
    bag.SetValue("MenuCur", 1);
    bag.SetValue("MenuStartup", 3);
    Bar bar(100, 300);
    bar->ReadProperties(bag);
    EXPECT_EQ(bar->MenuCur(), 3);
    EXPECT_EQ(bar.d().menus->MenuCur(), 3);
    EXPECT_EQ(bar.d().menus->Item(3)->ButtonTop(), 36);
}

TEST(Persistence, LastMenuWithoutItemsShowsTheItemMessageOnce)
{
    MemoryPropertyBag bag;
    bag.SetValue("MenusMax", 2);
    bag.SetValue("MenuItemsMax2", 0);
    Bar bar(100, 300);
    bar->ReadProperties(bag);
    EXPECT_EQ(bar.container->messages.size(), 1);
    EXPECT_EQ(bar.container->beeps, 1);
    EXPECT_EQ(bar->MenuCur(), 1);
}

struct BadValue {
    const char* name;
    const char* key;
    QVariant value;
    int menus;     // menus loaded
    int items1;    // items of menu 1
    int startup;
};

class BadBag : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadBag, LoadsSomethingSensible)
{
    const BadValue& c = GetParam();
    MemoryPropertyBag bag;
    bag.SetValue("MenusMax", 3);
    bag.SetValue(QString::fromLatin1(c.key), c.value);
    Bar bar(100, 300);
    bar->ReadProperties(bag);
    EXPECT_EQ(bar->MenusMax(), c.menus);
    EXPECT_EQ(bar.d().menus->Count(), c.menus);
    EXPECT_EQ(bar.d().menus->Item(1)->MenuItemCount(), c.items1);
    EXPECT_EQ(bar->MenuStartup(), c.startup);
    EXPECT_EQ(bar->MenuCur(), c.startup);
    EXPECT_LE(bar.d().menus->Caption(1).size(), kMaxBagText);
    EXPECT_FALSE(bar.d().menus->Item(1)->MenuItemItem(1) &&
                 bar.d().menus->Item(1)->MenuItemItem(1)->Button.isNull());
}

const QImage kPicture = Solid(0xff336699, 4);

INSTANTIATE_TEST_SUITE_P(
    Persistence, BadBag,
    ::testing::Values(BadValue{"MenusMaxHuge", "MenusMax", 100000, Navrix_Control::kMaxMenus, 1, 1},
                      BadValue{"MenusMaxNegative", "MenusMax", -5, 1, 1, 1},
                      BadValue{"MenusMaxText", "MenusMax", QStringLiteral("abc"), 1, 1, 1},
                      BadValue{"MenusMaxNumberText", "MenusMax", QStringLiteral(" 2 "), 2, 1, 1},
                      BadValue{"MenusMaxFraction", "MenusMax", 2.5, 1, 1, 1},
                      BadValue{"MenusMaxWhole", "MenusMax", 2.0, 2, 1, 1},
                      BadValue{"MenusMaxPicture", "MenusMax", kPicture, 1, 1, 1},
                      BadValue{"MenusMaxBeyond64Bits", "MenusMax", QStringLiteral("99999999999999999999"), 1, 1, 1},
                      BadValue{"ItemsHuge", "MenuItemsMax1", qint64(1) << 40, 3, Navrix_Control::kMaxItemsPerMenu, 1},
                      BadValue{"ItemsNegative", "MenuItemsMax1", -1, 3, 1, 1},
                      BadValue{"StartupBeyond", "MenuStartup", 99, 3, 1, 1},
                      BadValue{"StartupNegative", "MenuStartup", -2, 3, 1, 1},
                      BadValue{"StartupText", "MenuStartup", QStringLiteral("x"), 3, 1, 1},
                      BadValue{"StartupValid", "MenuStartup", 2, 3, 1, 2},
                      BadValue{"CaptionPicture", "MenuCaption1", kPicture, 3, 1, 1},
                      BadValue{"CaptionHuge", "MenuCaption1", QString(100000, u'x'), 3, 1, 1},
                      BadValue{"IconText", "MenuItemIcon11", QStringLiteral("not a picture"), 3, 1, 1},
                      BadValue{"IconNumber", "MenuItemIcon0", 12, 3, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Persistence, BadScalarValuesFallBackToTheirDefaults)
{
    MemoryPropertyBag bag;
    bag.SetValue("Enabled", QStringLiteral("maybe"));
    bag.SetValue("OLE_Allowed", QStringLiteral("true"));
    bag.SetValue("ClipControls", 1);
    bag.SetValue("MousePointer", 70000);
    bag.SetValue("WhatsThisHelpID", QStringLiteral("12"));
    bag.SetValue("ToolTipText", kPicture);
    Bar bar(100, 300);
    bar->ReadProperties(bag);
    EXPECT_FALSE(bar->Enabled());
    EXPECT_TRUE(bar->Allow_OLE());
    EXPECT_TRUE(bar->ClipControls());
    EXPECT_EQ(bar->MousePointer(), 0);
    EXPECT_EQ(bar->WhatsThisHelpID(), 12);
    EXPECT_EQ(bar->ToolTipText(), QString());
}

// Runs the event loop until `done` or the time is up.
template <typename Done>
bool WaitFor(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(Pictures, UrlPictureReachesItsItemInAnyMenu)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    const QString broken = dir.filePath("broken.png");
    ASSERT_TRUE(Solid(0xff00aa00, 48).save(good));
    QFile junk(broken);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("\x89PNG\r\n\x1a\nnot really a picture");
    junk.close();

    Bar bar(100, 300, 12, /*embedIcons=*/false);
    bar->setMenuCur(12);
    bar->setMenuItemsMax(2);
    bar->setMenuItemPictureURL(QUrl::fromLocalFile(good).toString());
    bar.d().MenuItemCur = 2;
    bar->setMenuItemPictureURL(QUrl::fromLocalFile(broken).toString());
    bar.d().MenuItemCur = 1;
    bar->setMenuCur(1);
    const MenuItem& first = *bar.d().menus->Item(12)->MenuItemItem(1);
    const MenuItem& second = *bar.d().menus->Item(12)->MenuItemItem(2);
    EXPECT_TRUE(first.Button == bar->DefaultIcon());  // nothing arrives synchronously
    ASSERT_TRUE(WaitFor([&] { return first.Button.size() == QSize(48, 48); }, 5000));
    EXPECT_EQ(first.PictureURL, QUrl::fromLocalFile(good).toString());
    EXPECT_TRUE(second.Button == bar->DefaultIcon());
    // Delivery moved the cursor back where it was and rebuilt the cache.
    EXPECT_EQ(bar->MenuCur(), 1);
    EXPECT_EQ(bar->MenuItemCur(), 1);
    EXPECT_FALSE(bar.d().AsyncPictureBusy);
    const int slot = bar.d().menus->TotalMenuItems() - 2;
    EXPECT_EQ(Pixel(bar.picCache(), 10, 68 + 32 * slot + 10), 0xff00aa00);
}

TEST(Pictures, UrlThatDoesNotAnswerNeitherBlocksNorDelivers)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    Bar bar(100, 300, 1, /*embedIcons=*/false);
    bar.container->setDownloadTimeout(300);
    QElapsedTimer clock;
    clock.start();
    bar->setMenuItemPictureURL(QStringLiteral("http://127.0.0.1:%1/icon.png").arg(silent.serverPort()));
    EXPECT_LT(clock.elapsed(), 1000);
    WaitFor([] { return false; }, 800);
    EXPECT_TRUE(bar->MenuItemIcon() == bar->DefaultIcon());
    bar->setMenuItemPictureURL(QStringLiteral("gopher://nowhere/x.png"));  // cannot start: ignored
    bar->setMenuItemPictureURL(QString());
    EXPECT_EQ(bar->MenuItemPictureURL(), QString());
}

TEST(Pictures, LoadingInUrlModeStartsTheDownloads)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    ASSERT_TRUE(Solid(0xffaa0000, 32).save(good));
    MemoryPropertyBag bag;
    bag.SetValue("MenusMax", 11);
    bag.SetValue("MenuItemsMax11", 10);
    bag.SetValue("MenuItemPictureURL11_10", QUrl::fromLocalFile(good).toString());
    Bar bar(100, 300, 1, /*embedIcons=*/false);
    bar->ReadProperties(bag);
    const MenuItem& item = *bar.d().menus->Item(11)->MenuItemItem(10);
    EXPECT_TRUE(WaitFor([&] { return item.Button.pixel(0, 0) == 0xffaa0000; }, 5000));
}

TEST(Pictures, DownloadForADestroyedBarIsDropped)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    ASSERT_TRUE(Solid(0xffaa0000, 32).save(good));
    RecordingContainer container;
    {
        auto control = std::make_unique<Navrix_Control>();
        control->setContainer(&container);
        control->setMenuItemPictureURL(QUrl::fromLocalFile(good).toString());
    }
    WaitFor([] { return false; }, 300);  // a delivery now would touch freed memory
    SUCCEED();
}

}  // namespace
}  // namespace lumeth::test
