// Connects every event of a bar to one formatted line each.
#include "EventLogger.h"

#include <lumeth/Navrix_Control.h>

#include <QMimeData>

using lumeth::Navrix_Control;

namespace {

// Numbers as text; every line is built with one multi-argument arg(), so
// that a '%' in a text argument is never taken for a place marker.
QString N(double v)
{
    return QString::number(v);
}

QString Mouse(const char* name, qint16 button, qint16 shift, float x, float y)
{
    return QStringLiteral("%1 Button=%2 Shift=%3 x=%4 y=%5").arg(QLatin1String(name), N(button), N(shift), N(x), N(y));
}

}  // namespace

QString EventLogger::DescribeData(const QMimeData* data)
{
    return data ? u'[' + data->formats().join(u',') + u']' : QStringLiteral("null");
}

EventLogger::EventLogger(Navrix_Control& bar, QObject* parent) : QObject(parent)
{
    const auto emitLine = [this](const QString& text) { emit line(text); };
    const auto plain = [emitLine](const char* name) {
        return [emitLine, name] { emitLine(QLatin1String(name)); };
    };
    connect(&bar, &Navrix_Control::Show, this, plain("Show"));
    connect(&bar, &Navrix_Control::Resize, this, plain("Resize"));
    connect(&bar, &Navrix_Control::Hide, this, plain("Hide"));
    connect(&bar, &Navrix_Control::Click, this, plain("Click"));
    connect(&bar, &Navrix_Control::DblClick, this, plain("DblClick"));
    connect(&bar, &Navrix_Control::Paint, this, plain("Paint"));
    connect(&bar, &Navrix_Control::KeyDown, this, [emitLine](qint16& key, qint16& shift) {
        emitLine(QStringLiteral("KeyDown KeyCode=%1 Shift=%2").arg(N(key), N(shift)));
    });
    connect(&bar, &Navrix_Control::KeyPress, this,
            [emitLine](qint16& key) { emitLine(QStringLiteral("KeyPress KeyAscii=%1").arg(key)); });
    connect(&bar, &Navrix_Control::KeyUp, this, [emitLine](qint16& key, qint16& shift) {
        emitLine(QStringLiteral("KeyUp KeyCode=%1 Shift=%2").arg(N(key), N(shift)));
    });
    connect(&bar, &Navrix_Control::MouseDown, this, [emitLine](qint16& b, qint16& s, float& x, float& y) {
        emitLine(Mouse("MouseDown", b, s, x, y));
    });
    connect(&bar, &Navrix_Control::MouseMove, this, [emitLine](qint16& b, qint16& s, float& x, float& y) {
        emitLine(Mouse("MouseMove", b, s, x, y));
    });
    connect(&bar, &Navrix_Control::MouseUp, this, [emitLine](qint16& b, qint16& s, float& x, float& y) {
        emitLine(Mouse("MouseUp", b, s, x, y));
    });
    connect(&bar, &Navrix_Control::MenuItemClick, this, [emitLine](int& menu, int& item) {
        emitLine(QStringLiteral("MenuItemClick MenuNumber=%1 MenuItem=%2").arg(N(menu), N(item)));
    });
    connect(&bar, &Navrix_Control::MenuClick, this,
            [emitLine](int& menu) { emitLine(QStringLiteral("MenuClick MenuNumber=%1").arg(menu)); });
    connect(&bar, &Navrix_Control::BeforeMenuClick, this,
            [emitLine](int& menu) { emitLine(QStringLiteral("BeforeMenuClick MenuNumber=%1").arg(menu)); });
    connect(&bar, &Navrix_Control::BeforeMenuClick2, this, [emitLine](int oldMenu, int newMenu, bool& cancel) {
        emitLine(QStringLiteral("BeforeMenuClick2 OldMenuNumber=%1 NewMenuNumber=%2 bCancel=%3")
                     .arg(N(oldMenu), N(newMenu), cancel ? QStringLiteral("true") : QStringLiteral("false")));
    });
    connect(&bar, &Navrix_Control::OLEDragDrop, this,
            [emitLine](QMimeData* data, int& effect, qint16& b, qint16& s, float& x, float& y) {
                emitLine(QStringLiteral("OLEDragDrop Data=%1 Effect=%2 Button=%3 Shift=%4 x=%5 y=%6")
                             .arg(DescribeData(data), N(effect), N(b), N(s), N(x), N(y)));
            });
    connect(&bar, &Navrix_Control::OLECompleteDrag, this,
            [emitLine](int& effect) { emitLine(QStringLiteral("OLECompleteDrag Effect=%1").arg(N(effect))); });
    connect(&bar, &Navrix_Control::OLEDragOver, this,
            [emitLine](QMimeData* data, int& effect, qint16& b, qint16& s, float& x, float& y, qint16& state) {
                emitLine(QStringLiteral("OLEDragOver Data=%1 Effect=%2 Button=%3 Shift=%4 x=%5 y=%6 State=%7")
                             .arg(DescribeData(data), N(effect), N(b), N(s), N(x), N(y), N(state)));
            });
    connect(&bar, &Navrix_Control::OLEStartDrag, this, [emitLine](QMimeData* data, int& effects) {
        QString text = data ? data->text() : QString();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n"));
        emitLine(QStringLiteral("OLEStartDrag Data=%1 Text=\"%2\" AllowedEffects=%3")
                     .arg(DescribeData(data), text, N(effects)));
    });
}
