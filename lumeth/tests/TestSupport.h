// Shared fixtures of the navigation-bar tests: a control with a fixed font
// and palette, a container that records messages and beeps, and
// functions that read pixels.
#pragma once

#include "navbar/Navrix_ControlPrivate.h"

#include <lumeth/Container.h>
#include <lumeth/Navrix_Control.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QWindow>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStringList>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Texts in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace lumeth {
inline void PrintTo(const Rect& rc, std::ostream* os)
{
    *os << '(' << rc.left << ", " << rc.top << ", " << rc.right << ", " << rc.bottom << ')';
}
}  // namespace lumeth

namespace lumeth::test {

// A container whose message box and beep only record what they were asked.
class RecordingContainer : public Container {
public:
    bool embedIcons = true;
    QStringList messages;
    int beeps = 0;
    QStringList changes;

    bool ProbeEmbedIcons() override { return embedIcons; }
    void MsgBox(const QString& text) override { messages.append(text); }
    void Beep() override { ++beeps; }
    void PropertyChanged(const QString& name) override { changes.append(name); }
};

// Classic colours, so that every pixel test knows what to expect.
inline QPalette ClassicPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(0xc0, 0xc0, 0xc0));
    palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Light, QColor(0xff, 0xff, 0xff));
    palette.setColor(QPalette::Midlight, QColor(0xdf, 0xdf, 0xdf));
    palette.setColor(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    palette.setColor(QPalette::ButtonText, QColor(0x00, 0x00, 0x00));
    return palette;
}

inline QFont TestFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    return font;
}

constexpr QRgb kFace = 0xffc0c0c0;
constexpr QRgb kShadow = 0xff808080;
constexpr QRgb kHighlight = 0xffffffff;
constexpr QRgb kLight3D = 0xffdfdfdf;
constexpr QRgb kDark = 0xff000000;
constexpr QRgb kYellow = 0xffffff00;
constexpr QRgb kWhite = 0xffffffff;
// Item captions on the classic background #808080: white (3.95:1) and yellow
// (3.68:1) fall short of 4.5:1, so each is scaled towards black to the first
// step of 1/255 that reaches it: grey 23 (4.54:1) and (25, 25, 0) (4.50:1).
constexpr QRgb kCaption = 0xff171717;
constexpr QRgb kHighlightCaption = 0xff191900;

// Colours of a light desktop theme for the flat look; its highlight reads
// under white text as it is (6.3:1).
inline QPalette FlatPalette()
{
    QPalette palette = ClassicPalette();
    palette.setColor(QPalette::Button, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Mid, QColor(0xb0, 0xb0, 0xb0));
    palette.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
    palette.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::ButtonText, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::Highlight, QColor(0x1c, 0x5f, 0xb0));
    palette.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    return palette;
}

constexpr QRgb kFlatFace = 0xfff0f0f0;
constexpr QRgb kFlatLine = 0xffb0b0b0;
constexpr QRgb kFlatBase = 0xffffffff;
constexpr QRgb kFlatText = 0xff202020;
constexpr QRgb kFlatButtonText = 0xff303030;
constexpr QRgb kAccent = 0xff1c5fb0;

// The flat look's smoothed text.
inline QFont FlatFont()
{
    QFont font = TestFont();
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// A flat button `width` logical pixels wide at `ratio` under FlatPalette:
// the face over a dividing line, the caption centred 2 pixels from the
// top, and on the open menu an accent mark at the left edge.
inline QImage FlatButtonReference(int width, int ratio, const QString& caption, bool open)
{
    QImage image(width * ratio, 18 * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(kFlatFace);
    QPainter painter(&image);
    painter.fillRect(0, 17, width, 1, QColor(kFlatLine));
    const QFontMetrics metrics(FlatFont());
    painter.setFont(FlatFont());
    painter.setPen(QColor(kFlatButtonText));
    painter.drawText(QPoint(width / 2 - metrics.horizontalAdvance(caption) / 2, 2 + metrics.ascent()), caption);
    if (open)
        painter.fillRect(0, 3, 3, 11, QColor(kAccent));
    return image;
}

// What a flat item's caption is painted with.
struct CaptionColours {
    QRgb base = kFlatBase;
    QRgb text = kFlatText;
    QRgb accent = kAccent;
    QRgb highlightedText = kWhite;
};

// The rows of a flat item's caption, from one above its text line to the
// one below: the caption centred in a bar `width` wide on the base, or in
// highlighted text on a rounded accent mark 5 pixels wider on each side.
inline QImage FlatCaptionReference(int width, int ratio, const QString& caption, bool highlighted,
                                   const CaptionColours& colours = {})
{
    const QFontMetrics metrics(FlatFont());
    const int textWidth = metrics.horizontalAdvance(caption);
    const int x = width / 2 - textWidth / 2;
    QImage image(width * ratio, (metrics.height() + 2) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(colours.base);
    QPainter painter(&image);
    if (highlighted) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(colours.accent));
        painter.drawRoundedRect(QRectF(x - 5, 0, textWidth + 10, metrics.height() + 2), 3, 3);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    painter.setFont(FlatFont());
    painter.setPen(QColor(highlighted ? colours.highlightedText : colours.text));
    painter.drawText(QPoint(x, 1 + metrics.ascent()), caption);
    return image;
}

// Logical rows `top` to `top + rows` of a picture, full width, at its ratio.
inline QImage Rows(const QImage& picture, int top, int rows)
{
    const qreal ratio = picture.devicePixelRatio();
    QImage part = picture.copy(0, int(top * ratio), picture.width(), int(rows * ratio));
    part.setDevicePixelRatio(ratio);
    return part;
}

// A control of the given size, with the test font, palette and container,
// built with `menus` menus; the container is owned alongside.
struct Bar {
    std::unique_ptr<RecordingContainer> container = std::make_unique<RecordingContainer>();
    std::unique_ptr<Navrix_Control> control;

    Bar(int width, int height, int menus = 1, bool embedIcons = true)
    {
        container->embedIcons = embedIcons;
        control = std::make_unique<Navrix_Control>();
        control->setFont(TestFont());
        control->setPalette(ClassicPalette());
        control->setContainer(container.get());
        control->InitProperties();
        control->resize(width, height);
        control->setMenusMax(menus);
    }

    Navrix_Control& operator*() { return *control; }
    Navrix_Control* operator->() { return control.get(); }
    Navrix_ControlPrivate& d() { return Navrix_ControlAccess::Of(*control); }
    const QImage& picMenu() { return d().picMenu.Image(); }
    const QImage& picCache() { return d().picCache.Image(); }
};

// Shows the widget and waits until its window is exposed, so that
// synchronous repaints reach it.
inline bool ShowExposed(QWidget& widget)
{
    widget.show();
    QElapsedTimer clock;
    clock.start();
    while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    return widget.windowHandle() && widget.windowHandle()->isExposed();
}

// Saves the image as NAME.png into $LUMETH_TEST_IMAGES when that is set,
// for looking at what a test drew.
inline void SaveIfAsked(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("LUMETH_TEST_IMAGES");
    if (!dir.isEmpty())
        image.save(dir + u'/' + name + QStringLiteral(".png"));
}

inline QRgb Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000;
}

// Number of pixels of `color` inside the rectangle.
inline int CountColor(const QImage& image, const QRect& area, QRgb color)
{
    int n = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += Pixel(image, x, y) == (color | 0xff000000);
    return n;
}

// Smallest rectangle holding every pixel of `color` in `area`; null if none.
inline QRect BoundsOf(const QImage& image, const QRect& area, QRgb color)
{
    QRect bounds;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Pixel(image, x, y) == (color | 0xff000000))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// A solid picture, so that icon slots can be told apart by colour.
inline QImage Solid(QRgb color, int size = 32)
{
    QImage picture(size, size, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

// Colour of the solid icon that ItemsBar gives item `item` of menu `menu`.
inline QRgb IconColor(int menu, int item)
{
    return qRgb(10 + 40 * menu, 10 + 20 * item, 200);
}

// A bar whose menus hold the given numbers of items, each item a solid
// icon of its own colour; menu `current` open.
inline Bar ItemsBar(int width, int height, std::vector<int> counts, int current = 1)
{
    Bar bar(width, height, int(counts.size()));
    for (int m = 1; m <= int(counts.size()); ++m) {
        bar->setMenuCur(m);
        bar->setMenuItemsMax(counts[size_t(m - 1)]);
        for (int i = 1; i <= counts[size_t(m - 1)]; ++i) {
            bar.d().MenuItemCur = i;
            bar->setMenuItemIcon(Solid(IconColor(m, i)));
        }
    }
    bar->setMenuCur(current);
    return bar;
}

// ItemsBar in the flat look under FlatPalette.
inline Bar FlatItemsBar(int width, int height, std::vector<int> counts, int current = 1)
{
    Bar bar = ItemsBar(width, height, std::move(counts), current);
    bar->setPalette(FlatPalette());
    bar->setLook(Navrix_Control::Flat);
    return bar;
}

inline MenuItem& ItemOf(Bar& bar, int menu, int item)
{
    return *bar.d().menus->Item(menu)->MenuItemItem(item);
}

}  // namespace lumeth::test
