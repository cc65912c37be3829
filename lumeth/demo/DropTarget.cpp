// The drop box: takes plain text, shows an item's caption and tag when the
// text is a dragged item, else the text's first line.
#include "DropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

DropTarget::DropTarget(QWidget* parent) : QLabel(parent)
{
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMinimumHeight(56);
    setText(QStringLiteral("Drop an item here"));
}

void DropTarget::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void DropTarget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void DropTarget::dropEvent(QDropEvent* event)
{
    const QString text = event->mimeData()->text();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines.size() == 3 && lines[0] == u"OUTLOOK_BM")
        setText(QStringLiteral("Dropped item \"%1\"\ntag \"%2\"").arg(lines[1], lines[2]));
    else
        setText(QStringLiteral("Dropped text \"%1\"").arg(lines.value(0).left(80)));
    emit dropped(text);
}
