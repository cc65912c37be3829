// lumeth-demo: a window with a navigation bar to try with the mouse and
// the keyboard.
//
//   lumeth-demo [--load FILE] [--event-log FILE] [--snapshot-on-signal FILE]
//               [--screenshot FILE [--both-looks]]
//
// --load starts with a bar saved by the demo's "Save bar..." button.
// --event-log writes every event the bar raises to FILE, one line each.
// --snapshot-on-signal writes a PNG of the screen to FILE whenever the
// process receives SIGUSR1, and notes it in the log as "# snapshot FILE".
// --screenshot renders the window to a PNG and exits; without a display
// it runs on the offscreen platform. With --both-looks the picture shows
// the window in the classic look and, beside it, in the flat look. SIGTERM, SIGINT and SIGHUP close the
// window. A command line it does not take exits with status 2.
#include "DemoWindow.h"
#include "UnixSignals.h"

#include <lumeth/Navrix_Control.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <utility>

namespace {

struct Options {
    QString load;
    QString eventLog;
    QString snapshot;
    QString screenshot;
    bool bothLooks = false;
    bool help = false;
};

// Reads the command line into `options`; false with `error` set when it is
// not one the demo takes. Runs before the application exists, so that
// --screenshot can still choose the platform.
bool Parse(QCommandLineParser& parser, int argc, char** argv, Options& options, QString& error)
{
    parser.setApplicationDescription(
        QStringLiteral("A window with a navigation bar to try with the mouse and the keyboard."));
    const QCommandLineOption help = parser.addHelpOption();
    const QString file = QStringLiteral("FILE");
    const QCommandLineOption load(QStringLiteral("load"), QStringLiteral("Start with a bar saved by \"Save bar...\"."), file);
    const QCommandLineOption eventLog(QStringLiteral("event-log"),
                                      QStringLiteral("Write every event of the bar to FILE, one per line."), file);
    const QCommandLineOption snapshot(QStringLiteral("snapshot-on-signal"),
                                      QStringLiteral("On SIGUSR1, write a PNG of the screen to FILE."), file);
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Render the window to a PNG and exit (on the offscreen platform when there is no display)."),
        file);
    const QCommandLineOption bothLooks(QStringLiteral("both-looks"),
                                       QStringLiteral("With --screenshot, show the classic and the flat look side by side."));
    parser.addOptions({load, eventLog, snapshot, screenshot, bothLooks});
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
        return false;
    }
    options.help = parser.isSet(help);
    options.bothLooks = parser.isSet(bothLooks);
    if (options.bothLooks && !parser.isSet(screenshot)) {
        error = QStringLiteral("--both-looks needs --screenshot");
        return false;
    }
    const std::pair<const QCommandLineOption*, QString*> targets[] = {
        {&load, &options.load}, {&eventLog, &options.eventLog}, {&snapshot, &options.snapshot}, {&screenshot, &options.screenshot}};
    for (const auto& [option, target] : targets) {
        if (!parser.isSet(*option))
            continue;
        *target = parser.value(*option);
        if (target->isEmpty()) {
            error = QStringLiteral("empty file name after --%1").arg(option->names().first());
            return false;
        }
    }
    return true;
}

bool SavePng(const QPixmap& picture, const QString& path)
{
    QSaveFile file(path);
    return !picture.isNull() && file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
}

// The window in the classic look and, 16 pixels to its right, in the flat look.
QPixmap BothLooks(DemoWindow& window)
{
    window.setFlatLook(false);
    QApplication::processEvents();
    const QImage classic = window.grab().toImage();
    window.setFlatLook(true);
    QApplication::processEvents();
    const QImage flat = window.grab().toImage();
    const int gap = int(16 * classic.devicePixelRatio());
    QImage both(classic.width() + gap + flat.width(), std::max(classic.height(), flat.height()),
                QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.drawImage(0, 0, classic);
    painter.drawImage(classic.width() + gap, 0, flat);
    painter.end();
    return QPixmap::fromImage(both);
}

// Waits until the window is shown on screen and painted (at most 5 s).
void WaitExposed(QWidget& window)
{
    QElapsedTimer clock;
    clock.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    Options options;
    QString error;
    if (!Parse(parser, argc, argv, options, error)) {
        std::fprintf(stderr, "lumeth-demo: %s\nTry 'lumeth-demo --help'.\n", qPrintable(error));
        return 2;
    }
    if (options.help) {
        const QCoreApplication core(argc, argv);  // the help text names the program from it
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!options.screenshot.isEmpty() && noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    DemoWindow window;
    if (!options.eventLog.isEmpty() && !window.setLogFile(options.eventLog)) {
        std::fprintf(stderr, "lumeth-demo: cannot write %s\n", qPrintable(options.eventLog));
        return 1;
    }
    if (!options.load.isEmpty() && !window.LoadBar(options.load)) {
        std::fprintf(stderr, "lumeth-demo: cannot read %s\n", qPrintable(options.load));
        return 1;
    }
    window.show();
    WaitExposed(window);

    if (!options.screenshot.isEmpty()) {
        if (!SavePng(options.bothLooks ? BothLooks(window) : window.grab(), options.screenshot)) {
            std::fprintf(stderr, "lumeth-demo: cannot write %s\n", qPrintable(options.screenshot));
            return 1;
        }
        std::printf("lumeth-demo: screenshot written to %s\n", qPrintable(options.screenshot));
        return 0;
    }

    UnixSignals signals_;
    QObject::connect(&signals_, &UnixSignals::received, &window, [&](int number) {
        if (number != SIGUSR1) {
            window.close();
            return;
        }
        if (options.snapshot.isEmpty())
            return;
        QPixmap shot = window.screen() ? window.screen()->grabWindow(0) : QPixmap();
        if (shot.isNull())
            shot = window.grab();
        if (SavePng(shot, options.snapshot))
            window.Log(QStringLiteral("# snapshot ") + options.snapshot);
        else
            window.Log(QStringLiteral("# snapshot failed: ") + options.snapshot);
    });
    window.LogReady();
    return app.exec();
}
