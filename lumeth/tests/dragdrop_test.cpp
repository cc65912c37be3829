// Drag and drop: the drag text of the current item with Allow_OLE on and
// off, dragging an item out of the real widget (the platform's drag loop
// replaced by a recorder), and drops of any kind of data on the bar.
#include "InputSupport.h"

#include <lumeth/MemoryPropertyBag.h>

#include <QDrag>
#include <QDropEvent>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace lumeth::test {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

TEST(DragSource, WithoutAllowOleTheDataIsClearedAndNothingIsRaised)
{
    Bar bar(100, 300);
    EventLog events(*bar);
    QMimeData data;
    data.setText(QStringLiteral("left over"));
    data.setData(QStringLiteral("application/x-other"), "bytes");
    int effects = 1;
    bar.d().StartDrag(&data, effects);
    EXPECT_TRUE(data.formats().isEmpty());
    EXPECT_TRUE(events.lines.isEmpty());
}

struct TextCase {
    const char* name;
    const char* caption;
    const char* tag;
    int itemCur;  // 0: no current item
    const char* expected;
};

class DragText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DragText, IsMarkerCaptionAndTagOnThreeLines)
{
    const TextCase& c = GetParam();
    Bar bar(100, 300);
    bar->setMenuItemsMax(3);
    bar->setMenuItemCur(2);
    bar->setMenuItemCaption(QString::fromUtf8(c.caption));
    bar->setMenuItemTag(QString::fromUtf8(c.tag));
    bar->setMenuItemCur(c.itemCur);
    bar->setAllow_OLE(true);
    QString seen;
    QObject::connect(bar.control.get(), &Navrix_Control::OLEStartDrag, bar.control.get(),
                     [&](QMimeData* data, int&) { seen = data->text(); });
    QMimeData data;
    data.setData(QStringLiteral("application/x-other"), "bytes");
    int effects = 1;
    bar.d().StartDrag(&data, effects);
    const QString expected = QString::fromUtf8(c.expected);
    EXPECT_EQ(seen, expected);  // stored before the host hears of it
    EXPECT_EQ(data.text(), expected);
    EXPECT_EQ(data.formats(), QStringList{QStringLiteral("text/plain")});
}

INSTANTIATE_TEST_SUITE_P(
    Drag, DragText,
    ::testing::Values(TextCase{"CaptionAndTag", "Inbox", "mail:42", 2, "OUTLOOK_BM\r\nInbox\r\nmail:42"},
                      TextCase{"EmptyTag", "Item", "", 2, "OUTLOOK_BM\r\nItem\r\n"},
                      TextCase{"OtherItemCurrent", "Inbox", "mail:42", 1, "OUTLOOK_BM\r\nItem\r\n"},
                      TextCase{"NoCurrentItem", "Inbox", "mail:42", 0, "OUTLOOK_BM\r\n\r\n"},
                      TextCase{"LinesInside", "a\r\nb", "\xc3\xa9t\xc3\xa9", 2, "OUTLOOK_BM\r\na\r\nb\r\n\xc3\xa9t\xc3\xa9"}),
    [](const auto& info) { return std::string(info.param.name); });

// A bar whose drags are recorded instead of run by the platform.
struct DragBar {
    Bar bar = ItemsBar(100, 400, {4, 1});
    int drags = 0;
    QString text;
    Qt::DropActions allowed;
    Qt::DropAction result = Qt::CopyAction;

    DragBar()
    {
        bar.d().execDrag = [this](QDrag& drag, Qt::DropActions actions) {
            ++drags;
            text = drag.mimeData()->text();
            allowed = actions;
            return result;
        };
    }
};

TEST(DragSource, ItemDraggedPastTheDragDistanceCarriesTheCurrentItem)
{
    DragBar b;
    Bar& bar = b.bar;
    bar->setAllow_OLE(true);
    bar->setMenuItemCur(3);
    EventLog events(*bar);
    const QPointF from(50, 112);  // item 2
    const int distance = QApplication::startDragDistance();
    Press(*bar, from);
    Move(*bar, from + QPointF(distance - 1, 0), Qt::LeftButton);
    EXPECT_EQ(b.drags, 0);
    Move(*bar, from + QPointF(distance, 0), Qt::LeftButton);
    ASSERT_EQ(b.drags, 1);
    EXPECT_EQ(b.text, QStringLiteral("OUTLOOK_BM") + kCrLf + QStringLiteral("Item3") + kCrLf);
    EXPECT_EQ(b.allowed, Qt::CopyAction);
    EXPECT_EQ(events.Clicks(), (QStringList{"OLEStartDrag(1)", "OLECompleteDrag(1)"}));
    // The drag ended the press: no frame left, no click on a later button up.
    EXPECT_EQ(ItemOf(bar, 1, 2).State(), 0);
    Move(*bar, from + QPointF(distance + 5, 0), Qt::LeftButton);
    EXPECT_EQ(b.drags, 1);
}

TEST(DragSource, HostChangesTheDataAndTheEffectsOrStopsTheDrag)
{
    DragBar b;
    Bar& bar = b.bar;
    bar->setAllow_OLE(true);
    EventLog events(*bar);
    int setEffects = int(Qt::CopyAction | Qt::MoveAction);
    QObject::connect(bar.control.get(), &Navrix_Control::OLEStartDrag, bar.control.get(),
                     [&](QMimeData* data, int& effects) {
                         data->setText(QStringLiteral("replaced"));
                         effects = setEffects;
                     });
    b.result = Qt::MoveAction;
    Press(*bar, QPointF(50, 48));
    Move(*bar, QPointF(50, 80), Qt::LeftButton);
    EXPECT_EQ(b.text, u"replaced");
    EXPECT_EQ(b.allowed, Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(events.Clicks().last(), u"OLECompleteDrag(2)");
    // A button up after the drag, still over the item pressed, is no click.
    Release(*bar, QPointF(50, 80));
    EXPECT_EQ(events.Clicks(), (QStringList{"OLEStartDrag(1)", "OLECompleteDrag(2)"}));

    // No effect allowed: no drag, completed with none.
    setEffects = 0;
    events.lines.clear();
    Press(*bar, QPointF(50, 48));
    Move(*bar, QPointF(50, 80), Qt::LeftButton);
    EXPECT_EQ(b.drags, 1);
    EXPECT_EQ(events.Clicks(), (QStringList{"OLEStartDrag(1)", "OLECompleteDrag(0)"}));
}

TEST(DragSource, NoDragWithoutAllowOleOrFromOutsideTheItems)
{
    DragBar b;
    Bar& bar = b.bar;
    EventLog events(*bar);
    // Allow_OLE off: an ordinary held move, the item stays pressed.
    Press(*bar, QPointF(50, 48));
    Move(*bar, QPointF(50, 90), Qt::LeftButton);
    Move(*bar, QPointF(50, 48), Qt::LeftButton);
    EXPECT_EQ(ItemOf(bar, 1, 1).State(), -1);
    Release(*bar, QPointF(50, 48));
    EXPECT_EQ(events.Clicks(), (QStringList{"MenuItemClick(1,1)"}));

    // Allow_OLE on, but the button went down on a menu button or beside the items.
    bar->setAllow_OLE(true);
    events.lines.clear();
    for (QPointF from : {QPointF(50, 391), QPointF(5, 200)}) {
        Press(*bar, from);
        Move(*bar, from - QPointF(0, 40), Qt::LeftButton);
        Release(*bar, from - QPointF(0, 40));
    }
    // A right-button drag from an item.
    Press(*bar, QPointF(50, 48), Qt::RightButton);
    SendMouse(*bar, QEvent::MouseMove, QPointF(50, 90), Qt::NoButton, Qt::RightButton);
    Release(*bar, QPointF(50, 90), Qt::RightButton);
    EXPECT_EQ(b.drags, 0);
    for (const QString& line : events.lines)
        EXPECT_FALSE(line.startsWith(u"OLE")) << line.toStdString();
}

// Mime data of every kind a drop may bring.
std::unique_ptr<QMimeData> DataOfKind(int kind)
{
    auto data = std::make_unique<QMimeData>();
    switch (kind) {
    case 0: data->setText(QStringLiteral("OUTLOOK_BM\r\nItem\r\n")); break;
    case 1: data->setHtml(QStringLiteral("<b>bold</b>")); break;
    case 2: data->setImageData(Solid(0xff102030, 3000)); break;
    case 3: data->setUrls({QUrl(QStringLiteral("file:///etc/passwd")), QUrl(QStringLiteral("http://[::1"))}); break;
    case 4: {
        QByteArray noise(1 << 20, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((unsigned(i) * 7919u) >> 3);
        data->setData(QStringLiteral("application/x-anything"), noise);
        data->setData(QStringLiteral("text/plain;charset=bogus"), noise.left(999));
        break;
    }
    default: break;  // no formats at all
    }
    return data;
}

TEST(DropTarget, EveryDropReachesTheHostAndChangesNothing)
{
    Bar bar = ItemsBar(100, 400, {3, 2});
    MemoryPropertyBag saved;
    bar->WriteProperties(saved);
    const QImage picture = bar.picMenu().copy();
    EventLog events(*bar);
    QMimeData* seen = nullptr;
    QObject::connect(bar.control.get(), &Navrix_Control::OLEDragDrop, bar.control.get(),
                     [&](QMimeData* data, int&, qint16&, qint16&, float&, float&) { seen = data; });
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    for (int kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        const std::unique_ptr<QMimeData> data = DataOfKind(kind);
        events.lines.clear();
        QDragEnterEvent enter(QPoint(50, 48), offered, data.get(), Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(bar.control.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent over(QPoint(60, 120), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar.control.get(), &over);
        EXPECT_TRUE(over.isAccepted());
        EXPECT_EQ(over.dropAction(), Qt::CopyAction);
        // Shift asks for a move, which the host leaves allowed.
        QDropEvent drop(QPointF(60.5, 120), offered, data.get(), Qt::NoButton, Qt::ShiftModifier);
        QApplication::sendEvent(bar.control.get(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
        EXPECT_EQ(seen, data.get());
        EXPECT_EQ(events.lines, (QStringList{"OLEDragOver(3,1,2,50,48,0)", "OLEDragOver(3,1,0,60,120,2)",
                                             "OLEDragDrop(2,0,1,60.5,120)"}));
    }
    MemoryPropertyBag after;
    bar->WriteProperties(after);
    EXPECT_TRUE(saved == after);
    EXPECT_TRUE(bar.picMenu() == picture);
    EXPECT_EQ(bar->MenuCur(), 1);
    EXPECT_EQ(bar->MenuItemCur(), 1);
}

struct EffectCase {
    const char* name;
    int hostEffect;  // what the host's handlers leave in Effect
    bool accepted;
    Qt::DropAction action;
};

class DropEffect : public ::testing::TestWithParam<EffectCase> {};

TEST_P(DropEffect, HostDecidesTheEffect)
{
    const EffectCase& c = GetParam();
    Bar bar(100, 300);
    const auto set = [&](int& effect) { effect = c.hostEffect; };
    QObject::connect(bar.control.get(), &Navrix_Control::OLEDragOver, bar.control.get(),
                     [&](QMimeData*, int& effect, qint16&, qint16&, float&, float&, qint16&) { set(effect); });
    QObject::connect(bar.control.get(), &Navrix_Control::OLEDragDrop, bar.control.get(),
                     [&](QMimeData*, int& effect, qint16&, qint16&, float&, float&) { set(effect); });
    const std::unique_ptr<QMimeData> data = DataOfKind(0);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(10, 100), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar.control.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent over(QPoint(10, 100), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar.control.get(), &over);
    EXPECT_EQ(over.isAccepted(), c.accepted);
    QDropEvent drop(QPointF(10, 100), offered, data.get(), Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar.control.get(), &drop);
    EXPECT_EQ(drop.isAccepted(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(drop.dropAction(), c.action);
    }
}

INSTANTIATE_TEST_SUITE_P(Drop, DropEffect,
                         ::testing::Values(EffectCase{"None", 0, false, Qt::IgnoreAction},
                                           EffectCase{"Move", 2, true, Qt::MoveAction},
                                           EffectCase{"LinkNotOffered", 4, false, Qt::IgnoreAction},
                                           EffectCase{"AllBits", -1, true, Qt::CopyAction},
                                           EffectCase{"ScrollBitAndMove", int(0x80000002u), true, Qt::MoveAction}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DropTarget, LeaveReportsTheDataThatEnteredWhileItLives)
{
    Bar bar(100, 300);
    QList<QMimeData*> seen;
    QList<qint16> states;
    QObject::connect(bar.control.get(), &Navrix_Control::OLEDragOver, bar.control.get(),
                     [&](QMimeData* data, int&, qint16&, qint16&, float&, float&, qint16& state) {
                         seen.append(data);
                         states.append(state);
                     });
    auto data = DataOfKind(1);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar.control.get(), &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(bar.control.get(), &leave);
    QApplication::sendEvent(bar.control.get(), &enter);
    data.reset();
    QApplication::sendEvent(bar.control.get(), &leave);
    EXPECT_EQ(states, (QList<qint16>{0, 1, 0, 1}));
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[3], nullptr);
}

}  // namespace
}  // namespace lumeth::test
