// lumeth-demo: a window with a navigation bar to try with the mouse.
//
//   lumeth-demo [--load FILE] [--event-log FILE] [--snapshot-on-signal FILE]
//               [--screenshot FILE]
//
// --load starts with a bar saved by the demo's "Save bar..." button.
// --event-log writes every event the bar raises to FILE, one line each.
// --snapshot-on-signal writes a PNG of the screen to FILE whenever the
// process receives SIGUSR1, and notes it in the log as "# snapshot FILE".
// --screenshot renders the window to a PNG and exits; without a display
// it runs on the offscreen platform. SIGTERM, SIGINT and SIGHUP close the
// window.
#include "DemoWindow.h"
#include "UnixSignals.h"

#include <lumeth/Navrix_Control.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <csignal>
#include <optional>

namespace {

struct Options {
    QString load;
    QString eventLog;
    QString snapshot;
    QString screenshot;
    bool help = false;
};

const char kUsage[] =
    "Usage: lumeth-demo [--load FILE] [--event-log FILE] [--snapshot-on-signal FILE]\n"
    "                   [--screenshot FILE]\n"
    "\n"
    "  --load FILE                start with a bar saved by \"Save bar...\"\n"
    "  --event-log FILE           write every event of the bar to FILE, one per line\n"
    "  --snapshot-on-signal FILE  on SIGUSR1, write a PNG of the screen to FILE\n"
    "  --screenshot FILE          render the window to a PNG and exit\n"
    "                             (on the offscreen platform when there is no display)\n";

std::optional<Options> Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"-h" || arg == u"--help") {
            options.help = true;
            continue;
        }
        QString* target = arg == u"--load"                 ? &options.load
                          : arg == u"--event-log"          ? &options.eventLog
                          : arg == u"--snapshot-on-signal" ? &options.snapshot
                          : arg == u"--screenshot"         ? &options.screenshot
                                                           : nullptr;
        if (!target || i + 1 >= argc) {
            std::fprintf(stderr, "lumeth-demo: %s %s\n", target ? "missing file after" : "unknown option",
                         argv[i]);
            return std::nullopt;
        }
        *target = QString::fromLocal8Bit(argv[++i]);
        if (target->isEmpty()) {
            std::fprintf(stderr, "lumeth-demo: empty file name after %s\n", argv[i - 1]);
            return std::nullopt;
        }
    }
    return options;
}

bool SavePng(const QPixmap& picture, const QString& path)
{
    QSaveFile file(path);
    return !picture.isNull() && file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit();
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
    const std::optional<Options> options = Parse(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!options->screenshot.isEmpty() && noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    DemoWindow window;
    if (!options->eventLog.isEmpty() && !window.setLogFile(options->eventLog)) {
        std::fprintf(stderr, "lumeth-demo: cannot write %s\n", qPrintable(options->eventLog));
        return 1;
    }
    if (!options->load.isEmpty() && !window.LoadBar(options->load)) {
        std::fprintf(stderr, "lumeth-demo: cannot read %s\n", qPrintable(options->load));
        return 1;
    }
    window.show();
    WaitExposed(window);

    if (!options->screenshot.isEmpty()) {
        if (!SavePng(window.grab(), options->screenshot)) {
            std::fprintf(stderr, "lumeth-demo: cannot write %s\n", qPrintable(options->screenshot));
            return 1;
        }
        std::printf("lumeth-demo: screenshot written to %s\n", qPrintable(options->screenshot));
        return 0;
    }

    UnixSignals signals_;
    QObject::connect(&signals_, &UnixSignals::received, &window, [&](int number) {
        if (number != SIGUSR1) {
            window.close();
            return;
        }
        if (options->snapshot.isEmpty())
            return;
        QPixmap shot = window.screen() ? window.screen()->grabWindow(0) : QPixmap();
        if (shot.isNull())
            shot = window.grab();
        if (SavePng(shot, options->snapshot))
            window.Log(QStringLiteral("# snapshot ") + options->snapshot);
        else
            window.Log(QStringLiteral("# snapshot failed: ") + options->snapshot);
    });
    window.LogReady();
    return app.exec();
}
