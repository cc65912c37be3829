// DropTarget: a box that accepts text dragged onto it, such as an item
// dragged out of the navigation bar, and shows what arrived.
#pragma once

#include <QLabel>

class DropTarget : public QLabel {
    Q_OBJECT

public:
    explicit DropTarget(QWidget* parent = nullptr);

signals:
    // The text dropped, as it came.
    void dropped(const QString& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
