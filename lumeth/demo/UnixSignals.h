// UnixSignals: turns SIGUSR1, SIGTERM, SIGINT and SIGHUP into a Qt signal
// delivered on the GUI thread (the handler only writes the signal's number
// to a pipe that the event loop watches).
#pragma once

#include <QObject>

class QSocketNotifier;

class UnixSignals : public QObject {
    Q_OBJECT

public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

signals:
    void received(int signalNumber);

private:
    void Drain();
    QSocketNotifier* notifier_ = nullptr;
};
