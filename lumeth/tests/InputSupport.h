// Fixtures of the mouse and drag-and-drop tests: mouse events sent to the
// real widget as the platform would send them, and a recorder that writes
// every event the control raises as one line of text.
#pragma once

#include "TestSupport.h"

#include <QMimeData>
#include <QMouseEvent>

namespace lumeth::test {

inline void SendMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
}

inline void Press(QWidget& widget, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(widget, QEvent::MouseButtonPress, at, button, button);
}

inline void Release(QWidget& widget, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

inline void Move(QWidget& widget, QPointF at, Qt::MouseButtons held = Qt::NoButton)
{
    SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, held);
}

inline void Click(QWidget& widget, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    Press(widget, at, button);
    Release(widget, at, button);
}

// Every event of a control, in the order raised, e.g. "MenuClick(3)",
// "BeforeMenuClick2(1,3,false)", "MouseMove(1,0,50,48)".
class EventLog : public QObject {
public:
    QStringList lines;

    explicit EventLog(Navrix_Control& c)
    {
        const auto add = [this](const QString& line) { lines.append(line); };
        connect(&c, &Navrix_Control::BeforeMenuClick, this,
                [add](int& m) { add(QStringLiteral("BeforeMenuClick(%1)").arg(m)); });
        connect(&c, &Navrix_Control::BeforeMenuClick2, this, [add](int o, int n, bool& cancel) {
            add(QStringLiteral("BeforeMenuClick2(%1,%2,%3)").arg(o).arg(n).arg(cancel ? "true" : "false"));
        });
        connect(&c, &Navrix_Control::MenuClick, this, [add](int& m) { add(QStringLiteral("MenuClick(%1)").arg(m)); });
        connect(&c, &Navrix_Control::MenuItemClick, this,
                [add](int& m, int& i) { add(QStringLiteral("MenuItemClick(%1,%2)").arg(m).arg(i)); });
        connect(&c, &Navrix_Control::MouseMove, this, [add](qint16& b, qint16& s, float& x, float& y) {
            add(QStringLiteral("MouseMove(%1,%2,%3,%4)").arg(b).arg(s).arg(x).arg(y));
        });
        connect(&c, &Navrix_Control::OLEStartDrag, this, [add](QMimeData* data, int& effects) {
            add(QStringLiteral("OLEStartDrag(%1)").arg(effects));
        });
        connect(&c, &Navrix_Control::OLECompleteDrag, this,
                [add](int& effect) { add(QStringLiteral("OLECompleteDrag(%1)").arg(effect)); });
        connect(&c, &Navrix_Control::OLEDragOver, this,
                [add](QMimeData*, int& effect, qint16& b, qint16& s, float& x, float& y, qint16& state) {
                    add(QStringLiteral("OLEDragOver(%1,%2,%3,%4,%5,%6)").arg(effect).arg(b).arg(s).arg(x).arg(y).arg(state));
                });
        connect(&c, &Navrix_Control::OLEDragDrop, this,
                [add](QMimeData*, int& effect, qint16& b, qint16& s, float& x, float& y) {
                    add(QStringLiteral("OLEDragDrop(%1,%2,%3,%4,%5)").arg(effect).arg(b).arg(s).arg(x).arg(y));
                });
    }

    // The lines without MouseMove.
    QStringList Clicks() const
    {
        QStringList out;
        for (const QString& line : lines)
            if (!line.startsWith(u"MouseMove"))
                out.append(line);
        return out;
    }
};

}  // namespace lumeth::test
