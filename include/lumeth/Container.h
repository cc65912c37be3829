// What a navigation bar needs from the form that holds it: notification of
// changed properties, the probe that chooses how item pictures are saved,
// picture download by URL, a message box and the beep. Every member has a
// working default, so a host overrides only what it wants to change; tests
// override the message box and the beep.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace lumeth {

class Container {
public:
    // Largest picture download accepted, its default time limit (see
    // setDownloadTimeout) and the largest picture side decoded; a download
    // beyond these delivers nothing.
    static constexpr qint64 kMaxDownloadBytes = 8 * 1024 * 1024;
    static constexpr int kDownloadTimeoutMs = 15000;
    static constexpr int kMaxPictureSide = 4096;

    using PictureReady = std::function<void(const QString& requestName, const QImage& picture)>;

    Container();
    virtual ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // The control reports that the property `name` changed. Default: nothing.
    virtual void PropertyChanged(const QString& name);
    // True when item pictures are saved in the bag itself, false when only
    // their URLs are. Default: true.
    virtual bool ProbeEmbedIcons();
    // Starts downloading the picture at `url` (file: or http:). When it has
    // arrived and decodes, `onReady` runs later on the caller's thread with
    // `requestName`, unless `context` is gone by then. A failed, oversized,
    // undecodable or timed-out download delivers nothing. Returns false when
    // the download cannot start.
    virtual bool AsyncRead(const QString& url, const QString& requestName,
                           QObject* context, PictureReady onReady);
    // Time limit of later downloads, in milliseconds.
    void setDownloadTimeout(int ms) { downloadTimeoutMs_ = ms; }

    // A modal message with a single OK button. Default: a QMessageBox.
    virtual void MsgBox(const QString& text);
    // The system beep. Default: QApplication::beep().
    virtual void Beep();

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    int downloadTimeoutMs_ = kDownloadTimeoutMs;
};

}  // namespace lumeth
