// The platform layer: raster copies, 3-D edges, boxes, lines and clipped
// text on surfaces; the memory and file property bags; the container's
// picture download.
#include "TestSupport.h"

#include "platform/Surface.h"

#include <lumeth/FilePropertyBag.h>
#include <lumeth/MemoryPropertyBag.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace lumeth::test {
namespace {

// A 10 x 10 surface whose pixel (x, y) holds the number 100 * y + x.
Surface Numbered()
{
    Surface s;
    s.setPalette(ClassicPalette());
    s.Resize(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            const_cast<QImage&>(s.Image()).setPixel(x, y, 0xff000000u | uint(100 * y + x));
    return s;
}

int Number(const Surface& s, int x, int y)
{
    return int(s.Image().pixel(x, y) & 0xffffff);
}

struct BlitCase {
    const char* name;
    int x, y, w, h, sx, sy;
};

class SameSurfaceBlit : public ::testing::TestWithParam<BlitCase> {};

TEST_P(SameSurfaceBlit, CopiesOverlappingBlocksUnchangedAndClipsAtTheEdges)
{
    const BlitCase& c = GetParam();
    Surface s = Numbered();
    const Surface before = Numbered();
    BitBlt(s, c.x, c.y, c.w, c.h, s, c.sx, c.sy);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const int fromX = x - c.x + c.sx, fromY = y - c.y + c.sy;
            const bool copied = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h && fromX >= 0 &&
                                fromX < 10 && fromY >= 0 && fromY < 10;
            EXPECT_EQ(Number(s, x, y), copied ? Number(before, fromX, fromY) : Number(before, x, y))
                << x << ',' << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Surface, SameSurfaceBlit,
                         ::testing::Values(BlitCase{"OneRowUp", 0, 2, 10, 7, 0, 3},
                                           BlitCase{"OneRowDown", 0, 3, 10, 7, 0, 2},
                                           BlitCase{"Sideways", 1, 0, 9, 10, 0, 0},
                                           BlitCase{"FromAboveTheTop", 0, 0, 10, 5, 0, -3},
                                           BlitCase{"ToAboveTheTop", 0, -3, 10, 8, 0, 4},
                                           BlitCase{"PastTheBottomRight", 5, 5, 100, 100, 2, 2},
                                           BlitCase{"HugeOffsets", 0, 1 << 30, 10, 10, 0, -(1 << 30)},
                                           BlitCase{"Empty", 0, 0, 0, -5, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Surface, BlitBetweenSurfacesAndWithoutADeviceContext)
{
    Surface src = Numbered();
    Surface dst;
    dst.Resize(4, 4);
    BitBlt(dst, 1, 1, 2, 2, src, 5, 6);
    EXPECT_EQ(Number(dst, 1, 1), 605);
    EXPECT_EQ(Number(dst, 2, 2), 706);
    Surface none;
    BitBlt(none, 0, 0, 5, 5, src, 0, 0);
    BitBlt(dst, 0, 0, 5, 5, none, 0, 0);
    EXPECT_FALSE(none.HasDC());
}

TEST(Surface, ResizeKeepsTheCommonDrawing)
{
    Surface s = Numbered();
    s.setBackColor(kShadow);
    s.Resize(12, 5);
    EXPECT_EQ(Number(s, 9, 4), 409);
    EXPECT_EQ(Pixel(s.Image(), 11, 0), kShadow);
    s.ResizeCleared(12, 5);
    EXPECT_EQ(Pixel(s.Image(), 0, 0), kShadow);
    s.Resize(0, 5);
    EXPECT_FALSE(s.HasDC());
}

TEST(Surface, RaisedButtonEdgeWithFilledMiddle)
{
    Surface s;
    s.setPalette(ClassicPalette());
    s.setBackColor(kShadow);
    s.Resize(20, 20);
    s.Clear();
    s.DrawEdge({2, 2, 12, 10}, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    const QImage& i = s.Image();
    EXPECT_EQ(Pixel(i, 2, 2), kLight3D);      // outer top-left
    EXPECT_EQ(Pixel(i, 10, 2), kLight3D);
    EXPECT_EQ(Pixel(i, 11, 2), kDark);        // outer right wins the corner
    EXPECT_EQ(Pixel(i, 2, 9), kDark);         // outer bottom wins the corner
    EXPECT_EQ(Pixel(i, 3, 3), kHighlight);    // inner top-left
    EXPECT_EQ(Pixel(i, 10, 8), kShadow);      // inner bottom-right
    EXPECT_EQ(Pixel(i, 10, 3), kShadow);
    EXPECT_EQ(CountColor(i, QRect(4, 4, 6, 4), kFace), 24);
    EXPECT_EQ(Pixel(i, 12, 5), kShadow);      // right edge is outside
    EXPECT_EQ(Pixel(i, 5, 10), kShadow);      // bottom edge is outside
}

TEST(Surface, SunkenEdgeOnThreeSidesLeavesTheBottomAlone)
{
    Surface s;
    s.setPalette(ClassicPalette());
    s.setBackColor(kShadow);
    s.Resize(20, 20);
    s.Clear();
    s.DrawEdge({2, 2, 12, 10}, EDGE_SUNKEN, BF_LEFT | BF_TOP | BF_RIGHT);
    const QImage& i = s.Image();
    EXPECT_EQ(Pixel(i, 2, 2), kShadow);       // outer sunken top-left
    EXPECT_EQ(Pixel(i, 2, 9), kShadow);
    EXPECT_EQ(Pixel(i, 11, 9), kHighlight);
    EXPECT_EQ(Pixel(i, 3, 3), kDark);         // inner sunken top-left
    EXPECT_EQ(Pixel(i, 3, 9), kDark);         // runs to the bottom row
    EXPECT_EQ(Pixel(i, 10, 9), kLight3D);
    EXPECT_EQ(CountColor(i, QRect(4, 9, 6, 1), kShadow), 6);  // no bottom edge
    s.Clear();
    s.DrawEdge({2, 2, 12, 10}, BDR_SUNKENINNER, BF_RECT);
    EXPECT_EQ(Pixel(i, 2, 2), kDark);         // a lone inner border takes the outer ring
    EXPECT_EQ(Pixel(i, 11, 9), kLight3D);
}

TEST(Surface, BoxIncludesBothCornersAndLineStopsBeforeItsEnd)
{
    Surface s;
    s.setBackColor(kShadow);
    s.Resize(10, 10);
    s.Clear();
    s.Box(1, 1, 4, 3, kYellow);
    EXPECT_EQ(CountColor(s.Image(), s.Image().rect(), kYellow), 4 + 4 + 1 + 1);
    EXPECT_EQ(Pixel(s.Image(), 4, 3), kYellow);
    s.Clear();
    s.Line(2, 5, 2, 9, kYellow);
    s.Line(6, 1, 3, 1, kYellow);
    EXPECT_EQ(BoundsOf(s.Image(), QRect(0, 4, 10, 6), kYellow), QRect(2, 5, 1, 4));
    EXPECT_EQ(BoundsOf(s.Image(), QRect(0, 0, 10, 2), kYellow), QRect(4, 1, 3, 1));
    s.FillBox(-5, -5, 20, 1, kWhite);  // clipped, no harm
    EXPECT_EQ(CountColor(s.Image(), s.Image().rect(), kWhite), 20);
}

TEST(Surface, PrintedTextIsClippedToTheSelectedRectangle)
{
    Surface s;
    s.setBackColor(kShadow);
    s.setFont(TestFont());
    s.Resize(60, 30);
    s.Clear();
    s.setForeColor(kWhite);
    s.CurrentX = 2;
    s.CurrentY = 5;
    s.SaveDC();
    s.SelectClipRect({0, 5, 60, 10});
    s.Print(QStringLiteral("Hg"));
    s.RestoreDC();
    const QRect drawn = BoundsOf(s.Image(), s.Image().rect(), kWhite);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_GE(drawn.top(), 5);
    EXPECT_LE(drawn.bottom(), 9);
    s.Print(QStringLiteral("Hg"));  // clip restored: the whole text
    EXPECT_GT(BoundsOf(s.Image(), s.Image().rect(), kWhite).bottom(), 9);
    EXPECT_EQ(s.TextHeight(QStringLiteral("x")), QFontMetrics(TestFont()).height());
}

TEST(MemoryBag, KeepsFirstWriteOrderLogsEveryWriteAndAnswersDefaults)
{
    MemoryPropertyBag bag;
    bag.WriteProperty("b", 1, 0);
    bag.WriteProperty("a", QStringLiteral("x"), QString());
    bag.WriteProperty("b", 2, 0);
    EXPECT_EQ(bag.Keys(), (QStringList{"b", "a"}));
    EXPECT_EQ(bag.WriteLog(), (QStringList{"b", "a", "b"}));
    EXPECT_EQ(bag.ReadProperty("b", 0).toInt(), 2);
    EXPECT_EQ(bag.ReadProperty("missing", 42).toInt(), 42);
    bag.Remove("b");
    EXPECT_EQ(bag.Keys(), QStringList{"a"});
    EXPECT_EQ(bag.ReadProperty("a", 0).toString(), u"x");
}

TEST(FileBag, RoundTripsEveryKindOfValue)
{
    QTemporaryDir dir;
    FilePropertyBag bag(dir.filePath("bag.txt"));
    bag.SetValue("Text", QStringLiteral("a=b\\c\nd\re\tf \u00e9\u4e2d"));
    bag.SetValue("Number", -123456);
    bag.SetValue("Flag", true);
    bag.SetValue("Off", false);
    bag.SetValue("Picture", Solid(0xff102030, 3));
    bag.SetValue("Empty", QString());
    ASSERT_TRUE(bag.Save());
    FilePropertyBag loaded(bag.Path());
    ASSERT_TRUE(loaded.Load());
    EXPECT_TRUE(loaded == bag);
    EXPECT_EQ(loaded.Keys(), (QStringList{"Text", "Number", "Flag", "Off", "Picture", "Empty"}));
    QFile file(bag.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("# lumeth property bag 1\n"));
    EXPECT_TRUE(text.contains("\nNumber=int:-123456\n"));
    EXPECT_TRUE(text.contains("\nFlag=bool:true\n"));
    EXPECT_TRUE(text.contains("\nText=str:a=b\\\\c\\nd\\re\\tf "));
}

TEST(FileBag, SkipsMalformedLinesAndKeepsOddValuesAsText)
{
    MemoryPropertyBag bag;
    FilePropertyBag::Parse("# comment\r\n"
                           "\n"
                           "no equals sign\n"
                           "=int:5\n"
                           "NoType=5\n"
                           "Unknown=blob:xyz\n"
                           "Big=int:99999999999999999999\n"
                           "Odd=bool:maybe\n"
                           "BadPicture=png:!!notbase64\n"
                           "Good=int:7\r\n"
                           "Last=str:tail\\",
                           bag);
    EXPECT_EQ(bag.Keys(), (QStringList{"Big", "Odd", "Good", "Last"}));
    EXPECT_EQ(bag.Value("Big").typeId(), QMetaType::QString);
    EXPECT_EQ(bag.Value("Odd").toString(), u"maybe");
    EXPECT_EQ(bag.Value("Good").toInt(), 7);
    EXPECT_EQ(bag.Value("Last").toString(), u"tail\\");
}

TEST(FileBag, RefusesMissingAndOversizedFilesAndHugePictures)
{
    QTemporaryDir dir;
    FilePropertyBag missing(dir.filePath("none.txt"));
    EXPECT_FALSE(missing.Load());
    QFile big(dir.filePath("big.txt"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(FilePropertyBag::kMaxFileBytes + 1));
    big.close();
    FilePropertyBag oversized(big.fileName());
    EXPECT_FALSE(oversized.Load());
    EXPECT_TRUE(oversized.Keys().isEmpty());

    MemoryPropertyBag pictures;
    pictures.SetValue("Huge", QImage(FilePropertyBag::kMaxPictureSide + 1, 1, QImage::Format_RGB32));
    pictures.SetValue("Fine", Solid(0xff000000, 2));
    MemoryPropertyBag parsed;
    FilePropertyBag::Parse(FilePropertyBag::Serialize(pictures), parsed);
    EXPECT_EQ(parsed.Keys(), QStringList{"Fine"});
}

TEST(ContainerDownload, DeliversLaterAndOnlyWhatDecodes)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    ASSERT_TRUE(Solid(0xff0000ff, 8).save(good));
    const QString tooLarge = dir.filePath("large.png");
    ASSERT_TRUE(QImage(Container::kMaxPictureSide + 1, 1, QImage::Format_Mono).save(tooLarge));

    Container container;
    QObject context;
    QStringList delivered;
    auto record = [&delivered](const QString& name, const QImage& picture) {
        delivered.append(name + u':' + QString::number(picture.width()));
    };
    EXPECT_FALSE(container.AsyncRead(QString(), "empty", &context, record));
    EXPECT_FALSE(container.AsyncRead("ftp://host/x.png", "ftp", &context, record));
    EXPECT_TRUE(container.AsyncRead(QUrl::fromLocalFile(good).toString(), "good", &context, record));
    EXPECT_TRUE(container.AsyncRead(QUrl::fromLocalFile(tooLarge).toString(), "large", &context, record));
    EXPECT_TRUE(container.AsyncRead(QUrl::fromLocalFile(dir.filePath("no.png")).toString(), "none", &context, record));
    EXPECT_TRUE(delivered.isEmpty());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(delivered, QStringList{"good:8"});
}

}  // namespace
}  // namespace lumeth::test
