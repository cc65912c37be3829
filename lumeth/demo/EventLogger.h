// EventLogger: writes every event a navigation bar raises as one line of
// text, the event's name followed by its arguments as NAME=VALUE, e.g.
// "MenuItemClick MenuNumber=1 MenuItem=2". By-reference arguments are
// written as the host's handlers connected before the logger left them.
#pragma once

#include <QObject>
#include <QString>

class QMimeData;

namespace lumeth {
class Navrix_Control;
}

class EventLogger : public QObject {
    Q_OBJECT

public:
    explicit EventLogger(lumeth::Navrix_Control& bar, QObject* parent = nullptr);

    // "[text/plain,image/png]", or "null".
    static QString DescribeData(const QMimeData* data);

signals:
    void line(const QString& text);
};
