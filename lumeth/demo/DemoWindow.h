// DemoWindow: the demo's main window: a navigation bar of four menus on the
// left; on the right the log of every event the bar raises, a check box
// that cancels menu changes in BeforeMenuClick2, one that allows dragging
// items out, one that switches the bar to the flat look, a box to drop
// items on, and buttons to save the bar to a file, load it back and open
// the property pages.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QFile;
class QPlainTextEdit;
class DropTarget;
class EventLogger;

namespace lumeth {
class Navrix_Control;
}

class DemoWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBarWidth = 120;

    DemoWindow();
    ~DemoWindow() override;

    lumeth::Navrix_Control& Bar() const { return *bar_; }

    // The bar's look (and the check box that shows it): flat or classic.
    void setFlatLook(bool flat);
    // Also writes every log line to `path`, one per line, flushed at once.
    bool setLogFile(const QString& path);
    // Replaces the bar by the one saved in `path`; false (bar unchanged)
    // when the file cannot be read.
    bool LoadBar(const QString& path);
    bool SaveBar(const QString& path);
    // Adds a line to the log (pane and file).
    void Log(const QString& line);
    // Notes where the bar and the drop box are in the window:
    // "# ready bar=X,Y,W,H menus=N drop=X,Y,W,H".
    void LogReady();

private:
    void FillBar();
    void SaveClicked();
    void LoadClicked();
    void PagesClicked();

    lumeth::Navrix_Control* bar_;
    QPlainTextEdit* log_;
    QCheckBox* cancelMenus_;
    QCheckBox* allowDrag_;
    QCheckBox* flatLook_;
    DropTarget* dropTarget_;
    EventLogger* logger_;
    std::unique_ptr<QFile> logFile_;
};
