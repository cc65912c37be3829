// The demo window: the bar, its event log, and the host's side of the
// events (cancelling menu changes, keeping the clicked item current so
// that it is the one dragged out), saving, loading and the property pages.
#include "DemoWindow.h"

#include "DemoIcons.h"
#include "DropTarget.h"
#include "EventLogger.h"

#include <lumeth/FilePropertyBag.h>
#include <lumeth/Navrix_Control.h>
#include <lumeth/PropertyPageDialog.h>

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using lumeth::Navrix_Control;

namespace {

struct DemoItem {
    const char* caption;
    const char* key;
    QRgb color;
};

struct DemoMenu {
    const char* caption;
    std::vector<DemoItem> items;
};

const std::vector<DemoMenu>& DemoMenus()
{
    static const std::vector<DemoMenu> menus = {
        {"Mail",
         {{"Inbox", "inbox", 0xff2f6fd0},
          {"Outbox", "outbox", 0xff3c9a5f},
          {"Sent", "sent", 0xff7a52c7},
          {"Drafts", "drafts", 0xffc98a1b},
          {"Archive", "archive", 0xff5a6b7d},
          {"Junk", "junk", 0xffb8412f},
          {"Trash", "trash", 0xff6d4c41}}},
        {"Calendar", {{"Today", "today", 0xffd04f2f}, {"Week", "week", 0xff2f8fd0}, {"Month", "month", 0xff4f9f3f}}},
        {"Contacts", {{"People", "people", 0xff8a5fc0}, {"Groups", "groups", 0xff2f9f9f}}},
        {"Tools", {{"Search", "search", 0xff5f7fa0}, {"Notes", "notes", 0xffc0a020}, {"Settings", "settings", 0xff707070}}},
    };
    return menus;
}

const QString kBarFilter = QStringLiteral("Saved bars (*.bar);;All files (*)");

}  // namespace

DemoWindow::DemoWindow()
{
    setWindowTitle(QStringLiteral("lumeth demo"));
    bar_ = new Navrix_Control(this);
    bar_->setFixedWidth(kBarWidth);
    FillBar();

    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    log_->setMaximumBlockCount(5000);
    log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    cancelMenus_ = new QCheckBox(QStringLiteral("Cancel menu changes (bCancel in BeforeMenuClick2)"), this);
    allowDrag_ = new QCheckBox(QStringLiteral("Allow dragging items out (Allow_OLE)"), this);
    allowDrag_->setChecked(true);
    flatLook_ = new QCheckBox(QStringLiteral("Flat look (look = Flat)"), this);
    dropTarget_ = new DropTarget(this);
    auto* hint = new QLabel(QStringLiteral("Click an item to make it current, then drag it onto the box."), this);
    hint->setWordWrap(true);
    auto* save = new QPushButton(QStringLiteral("Save bar..."), this);
    auto* load = new QPushButton(QStringLiteral("Load bar..."), this);
    auto* pages = new QPushButton(QStringLiteral("Property pages..."), this);
    auto* clear = new QPushButton(QStringLiteral("Clear log"), this);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {save, load, pages, clear})
        buttons->addWidget(button);
    auto* side = new QVBoxLayout;
    side->setContentsMargins(8, 8, 8, 8);
    side->addWidget(new QLabel(QStringLiteral("Events raised by the bar:"), this));
    side->addWidget(log_, 1);
    side->addWidget(cancelMenus_);
    side->addWidget(allowDrag_);
    side->addWidget(flatLook_);
    side->addWidget(hint);
    side->addWidget(dropTarget_);
    side->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addLayout(side, 1);
    resize(660, 460);

    // The host's handlers come first, so that the log shows what they left.
    connect(bar_, &Navrix_Control::BeforeMenuClick2, this,
            [this](int, int, bool& cancel) { cancel = cancelMenus_->isChecked(); });
    connect(bar_, &Navrix_Control::MenuItemClick, this, [this](int&, int& item) { bar_->setMenuItemCur(item); });
    connect(allowDrag_, &QCheckBox::toggled, bar_, &Navrix_Control::setAllow_OLE);
    connect(flatLook_, &QCheckBox::toggled, this, &DemoWindow::setFlatLook);
    logger_ = new EventLogger(*bar_, this);
    connect(logger_, &EventLogger::line, this, &DemoWindow::Log);
    connect(dropTarget_, &DropTarget::dropped, this, [this](QString text) {
        Log(QStringLiteral("# dropped on the box: ") + text.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")));
    });
    connect(save, &QPushButton::clicked, this, &DemoWindow::SaveClicked);
    connect(load, &QPushButton::clicked, this, &DemoWindow::LoadClicked);
    connect(pages, &QPushButton::clicked, this, &DemoWindow::PagesClicked);
    connect(clear, &QPushButton::clicked, log_, &QPlainTextEdit::clear);
}

DemoWindow::~DemoWindow()
{
    // The bar reports Hide while the base class takes the window down: stop
    // logging before this part of the window is gone.
    delete logger_;
}

void DemoWindow::FillBar()
{
    const auto& menus = DemoMenus();
    bar_->setMenusMax(int(menus.size()));
    for (int m = 1; m <= int(menus.size()); ++m) {
        const DemoMenu& menu = menus[size_t(m - 1)];
        bar_->setMenuCur(m);
        bar_->setMenuCaption(QString::fromLatin1(menu.caption));
        bar_->setMenuItemsMax(int(menu.items.size()));
        for (int i = 1; i <= int(menu.items.size()); ++i) {
            const DemoItem& item = menu.items[size_t(i - 1)];
            bar_->setMenuItemCur(i);
            const QString caption = QString::fromLatin1(item.caption);
            bar_->setMenuItemCaption(caption);
            bar_->setMenuItemKey(QString::fromLatin1(item.key));
            bar_->setMenuItemTag(QString::fromLatin1(menu.caption).toLower() + u':' + QString::fromLatin1(item.key));
            bar_->setItemIcon(m, i, DemoIcon(QColor::fromRgb(item.color), caption.at(0)));
        }
    }
    bar_->setMenuStartup(1);
    bar_->setMenuCur(1);
    bar_->setMenuItemCur(1);
    bar_->setAllow_OLE(true);
}

void DemoWindow::setFlatLook(bool flat)
{
    flatLook_->setChecked(flat);
    bar_->setLook(flat ? Navrix_Control::Flat : Navrix_Control::Classic);
}

bool DemoWindow::setLogFile(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    logFile_ = std::move(file);
    return true;
}

void DemoWindow::Log(const QString& line)
{
    log_->appendPlainText(line);
    if (logFile_) {
        logFile_->write(line.toUtf8() + '\n');
        logFile_->flush();
    }
}

void DemoWindow::LogReady()
{
    const auto place = [this](const QWidget* w) {
        const QPoint at = w->mapTo(this, QPoint(0, 0));
        return QStringLiteral("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height());
    };
    Log(QStringLiteral("# ready bar=%1 menus=%2 drop=%3").arg(place(bar_)).arg(bar_->MenusMax()).arg(place(dropTarget_)));
}

bool DemoWindow::LoadBar(const QString& path)
{
    lumeth::FilePropertyBag bag(path);
    if (!bag.Load())
        return false;
    bar_->ReadProperties(bag);
    allowDrag_->setChecked(bar_->Allow_OLE());
    Log(QStringLiteral("# loaded ") + path);
    return true;
}

bool DemoWindow::SaveBar(const QString& path)
{
    lumeth::FilePropertyBag bag(path);
    bar_->WriteProperties(bag);
    if (!bag.Save())
        return false;
    Log(QStringLiteral("# saved ") + path);
    return true;
}

void DemoWindow::SaveClicked()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save bar"), QStringLiteral("demo.bar"), kBarFilter);
    if (!path.isEmpty() && !SaveBar(path))
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot write %1.").arg(path));
}

void DemoWindow::LoadClicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load bar"), QString(), kBarFilter);
    if (!path.isEmpty() && !LoadBar(path))
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot read %1.").arg(path));
}

void DemoWindow::PagesClicked()
{
    lumeth::PropertyPageDialog dialog({bar_}, this);
    dialog.exec();
}
