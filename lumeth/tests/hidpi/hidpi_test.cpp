// The bar at device pixel ratio 2 (the process runs with QT_SCALE_FACTOR=2):
// its picture holds two device pixels per logical one, edges and icons land
// on whole device pixels, captions and the flat look match references drawn
// at ratio 2, icons show their variant for ratio 2, and the widget shows the
// picture without scaling it.
#include "../TestSupport.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace lumeth::test {
namespace {

// The 2 x 2 device block of logical pixel (x, y) is all one colour.
::testing::AssertionResult BlockIs(const QImage& image, int x, int y, QRgb color)
{
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            if (Pixel(image, 2 * x + dx, 2 * y + dy) != (color | 0xff000000))
                return ::testing::AssertionFailure()
                       << "device pixel (" << 2 * x + dx << ", " << 2 * y + dy << ") is " << std::hex
                       << Pixel(image, 2 * x + dx, 2 * y + dy) << ", not " << (color | 0xff000000);
    return ::testing::AssertionSuccess();
}

TEST(HiDpi, PictureHoldsTwoDevicePixelsPerLogicalOne)
{
    Bar bar(100, 300, 3);
    ASSERT_EQ(bar->devicePixelRatio(), 2);
    bar->Refresh();
    const QImage& image = bar.picMenu();
    EXPECT_EQ(image.size(), QSize(200, 600));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(bar.d().picMenu.Width(), 100);
    // The layout is in logical pixels, as at ratio 1.
    EXPECT_EQ(bar.d().menus->Item(2)->ButtonTop(), 264);
    for (int y : {0, 264, 282}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(BlockIs(image, 3, y, kLight3D));
        EXPECT_TRUE(BlockIs(image, 3, y + 17, kDark));
        EXPECT_TRUE(BlockIs(image, 3, y + 9, kFace));
    }
    EXPECT_TRUE(BlockIs(image, 50, 150, kShadow));
}

TEST(HiDpi, CaptionMatchesAReferenceDrawnAtRatio2)
{
    Bar bar(100, 300, 2);
    const QString caption = QStringLiteral("Mail");
    bar->setMenuCaption(caption);
    SaveIfAsked(bar.picMenu(), QStringLiteral("hidpi"));

    QImage reference(200, 36, QImage::Format_RGB32);
    reference.setDevicePixelRatio(2);
    reference.fill(kFace);
    QFont font = TestFont();
    font.setStyleStrategy(QFont::NoAntialias);
    const int width = QFontMetrics(font).horizontalAdvance(caption);
    {
        QPainter painter(&reference);
        painter.setFont(font);
        painter.setPen(QColor(kDark));
        painter.drawText(QPoint(50 - width / 2, 2 + QFontMetrics(font).ascent()), caption);
    }
    // Inside the button's edges the face and the caption are the reference's.
    const QRect inside(4, 4, 192, 28);
    EXPECT_TRUE(bar.picMenu().copy(inside) == reference.copy(inside));
    // Drawn at ratio 2, not doubled from ratio 1: some 2 x 2 block of the
    // caption mixes ink and face.
    bool mixed = false;
    for (int y = inside.top(); y < inside.bottom() && !mixed; y += 2)
        for (int x = inside.left(); x < inside.right() && !mixed; x += 2) {
            const QImage& im = bar.picMenu();
            mixed = Pixel(im, x, y) != Pixel(im, x + 1, y) || Pixel(im, x, y) != Pixel(im, x, y + 1);
        }
    EXPECT_TRUE(mixed);
}

TEST(HiDpi, LargeIconsKeepTheirDevicePixels)
{
    // A 64 x 64 checkerboard of single pixels: at ratio 2 its 32 x 32
    // logical slot holds every one of its pixels.
    QImage checker(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? 0xff2060a0 : 0xffe0c040);
    Bar bar(100, 300, 1);
    bar->setMenuItemIcon(checker);
    bar->Refresh();
    const MenuItem& item = ItemOf(bar, 1, 1);
    const QImage shown = bar.picMenu().copy(2 * item.Left(), 2 * item.Top(), 64, 64);
    EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32) == checker);
}

TEST(HiDpi, FlatButtonsAndCaptionsMatchReferencesDrawnAtRatio2)
{
    Bar bar = FlatItemsBar(100, 300, {3, 1});
    bar->setMenuItemCur(2);
    SaveIfAsked(bar.picMenu(), QStringLiteral("hidpi-flat"));
    EXPECT_TRUE(Rows(bar.picMenu(), 0, 18) == FlatButtonReference(100, 2, QStringLiteral("Menu1"), true));
    EXPECT_TRUE(Rows(bar.picMenu(), 282, 18) == FlatButtonReference(100, 2, QStringLiteral("Menu2"), false));
    const int textHeight = bar.d().picMenu.TextHeight(QString());
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const MenuItem& item = ItemOf(bar, 1, i);
        EXPECT_TRUE(Rows(bar.picMenu(), item.CaptionY() - 1, textHeight + 2) ==
                    FlatCaptionReference(100, 2, item.Caption, i == 2));
    }
    // The mark's rounded corners are smoothed at ratio 2: its top-left
    // 2 x 2 device block mixes the accent with the base.
    const MenuItem& item = ItemOf(bar, 1, 2);
    const QImage& image = bar.picMenu();
    const int x = 2 * (item.CaptionX() - 5), y = 2 * (item.CaptionY() - 1);
    EXPECT_NE(Pixel(image, x, y), kAccent);
    EXPECT_EQ(Pixel(image, x + 6, y + 6), kAccent);
}

TEST(HiDpi, IconVariantForRatio2IsShownPixelForPixel)
{
    QImage checker(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? 0xff2060a0 : 0xffe0c040);
    QImage small(32, 32, QImage::Format_RGB32);
    small.fill(0xff3366cc);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(small));
    icon.addPixmap(QPixmap::fromImage(checker));
    Bar bar(100, 300, 1);
    bar->setItemIcon(1, 1, icon);
    const MenuItem& item = ItemOf(bar, 1, 1);
    const QImage shown = bar.picMenu().copy(2 * item.Left(), 2 * item.Top(), 64, 64);
    EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32) == checker);
}

TEST(HiDpi, WidgetShowsThePictureWithoutScaling)
{
    Bar bar(120, 400, 4);
    bar->setMenuCur(2);
    bar->setMenuItemsMax(5);
    bar->setMenuItemCur(3);
    const QPixmap grabbed = bar->grab();
    EXPECT_EQ(grabbed.devicePixelRatio(), 2);
    const QImage shown = grabbed.toImage().convertToFormat(QImage::Format_RGB32);
    QImage picture = bar.picMenu();
    EXPECT_EQ(shown.size(), picture.size());
    EXPECT_TRUE(shown == picture);
}

}  // namespace
}  // namespace lumeth::test
