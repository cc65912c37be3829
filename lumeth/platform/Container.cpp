// Default container services: no property notification, embedded icons,
// picture download through Qt Network with size, time and decode limits, a
// QMessageBox and the application beep.
#include <lumeth/Container.h>

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace lumeth {

namespace {

QImage DecodePicture(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > Container::kMaxPictureSide ||
        size.height() > Container::kMaxPictureSide)
        return {};
    return reader.read();
}

}  // namespace

Container::Container() = default;
Container::~Container() = default;

void Container::PropertyChanged(const QString&) {}

bool Container::ProbeEmbedIcons()
{
    return true;
}

bool Container::AsyncRead(const QString& url, const QString& requestName, QObject* context,
                          PictureReady onReady)
{
    const QUrl target = QUrl::fromUserInput(url);
    const QString scheme = target.scheme();
    if (!target.isValid() || (scheme != u"file" && scheme != u"http" && scheme != u"https"))
        return false;
    if (!network_)
        network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(target);
    request.setTransferTimeout(downloadTimeoutMs_);
    QNetworkReply* reply = network_->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxDownloadBytes || total > kMaxDownloadBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, requestName, guard = QPointer<QObject>(context), onReady = std::move(onReady)] {
                         reply->deleteLater();
                         if (reply->error() != QNetworkReply::NoError || !guard)
                             return;
                         const QImage picture = DecodePicture(reply->read(kMaxDownloadBytes));
                         if (!picture.isNull())
                             onReady(requestName, picture);
                     });
    return true;
}

void Container::MsgBox(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
}

void Container::Beep()
{
    QApplication::beep();
}

}  // namespace lumeth
