// Fixtures of the mouse, keyboard and drag-and-drop tests: mouse and key
// events sent to the real widget as the platform would send them, a bar
// shown with the keyboard focus, and a recorder that writes every event the
// control raises as one line of text.
#pragma once

#include "TestSupport.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <utility>
#include <vector>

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

// One key with its modifiers.
using Key = std::pair<Qt::Key, Qt::KeyboardModifiers>;

inline Key Plain(Qt::Key key)
{
    return {key, Qt::NoModifier};
}

inline Key Ctrl(Qt::Key key)
{
    return {key, Qt::ControlModifier};
}

inline void Keys(QWidget& widget, const std::vector<Key>& keys)
{
    for (const auto& [key, modifiers] : keys)
        QTest::keyClick(&widget, key, modifiers);
}

// Shows the bar in an active window with the keyboard focus on it; the
// slides and scrolls run unseen (their end state is what they leave).
struct FocusedBar {
    explicit FocusedBar(Bar& bar)
        : bar_(bar),
          general_(QApplication::isEffectEnabled(Qt::UI_General)),
          toolBox_(QApplication::isEffectEnabled(Qt::UI_AnimateToolBox))
    {
        QApplication::setEffectEnabled(Qt::UI_General, true);
        QApplication::setEffectEnabled(Qt::UI_AnimateToolBox, false);
        ok = ShowExposed(*bar);
        bar->activateWindow();
        ok = ok && QTest::qWaitForWindowActive(bar.control.get());
        bar->setFocus(Qt::OtherFocusReason);
        ok = ok && bar->hasFocus();
    }
    ~FocusedBar()
    {
        QApplication::setEffectEnabled(Qt::UI_General, general_);
        QApplication::setEffectEnabled(Qt::UI_AnimateToolBox, toolBox_);
        bar_->hide();
    }
    FocusedBar(const FocusedBar&) = delete;
    FocusedBar& operator=(const FocusedBar&) = delete;

    bool ok = false;

private:
    Bar& bar_;
    bool general_;
    bool toolBox_;
};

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
