// File-backed property bag: the KEY=TYPE:VALUE text format described in the
// public header, read and written in one pass each.
#include <lumeth/FilePropertyBag.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

#include <climits>

namespace lumeth {

namespace {

constexpr char kHeader[] = "# lumeth property bag 1\n";

QByteArray Escape(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

QString Unescape(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            c = text[++i];
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

QImage DecodePng(QByteArrayView base64)
{
    QByteArray bytes = QByteArray::fromBase64(base64.toByteArray());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > FilePropertyBag::kMaxPictureSide ||
        size.height() > FilePropertyBag::kMaxPictureSide)
        return {};
    return reader.read();
}

QByteArray EncodePng(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toBase64();
}

}  // namespace

FilePropertyBag::FilePropertyBag(QString path) : path_(std::move(path)) {}

bool FilePropertyBag::Load()
{
    Clear();
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return false;
    Parse(file.read(kMaxFileBytes + 1), *this);
    return true;
}

bool FilePropertyBag::Save() const
{
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(Serialize(*this));
    return file.commit();
}

QByteArray FilePropertyBag::Serialize(const MemoryPropertyBag& bag)
{
    QByteArray out(kHeader);
    for (const QString& key : bag.Keys()) {
        if (key.contains(QLatin1Char('=')) || key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')))
            continue;
        const QVariant value = bag.Value(key);
        out += key.toUtf8();
        switch (value.typeId()) {
        case QMetaType::QImage: out += "=png:" + EncodePng(value.value<QImage>()); break;
        case QMetaType::Bool: out += value.toBool() ? "=bool:true" : "=bool:false"; break;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: out += "=int:" + value.toString().toUtf8(); break;
        default: out += "=str:" + Escape(value.toString());
        }
        out += '\n';
    }
    return out;
}

void FilePropertyBag::Parse(const QByteArray& text, MemoryPropertyBag& bag)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line(text.constData() + start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype eq = line.indexOf('=');
        if (line.isEmpty() || line.startsWith('#') || eq <= 0)
            continue;
        const QString key = QString::fromUtf8(line.first(eq));
        const QByteArrayView rest = line.sliced(eq + 1);
        const qsizetype colon = rest.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView type = rest.first(colon), value = rest.sliced(colon + 1);
        if (type == "int") {
            bool ok = false;
            const qlonglong number = value.toLongLong(&ok);
            const bool fits = number >= INT_MIN && number <= INT_MAX;
            bag.SetValue(key, !ok ? QVariant(QString::fromUtf8(value)) : fits ? QVariant(int(number)) : QVariant(number));
        } else if (type == "bool") {
            bag.SetValue(key, value == "true"    ? QVariant(true)
                              : value == "false" ? QVariant(false)
                                                 : QVariant(QString::fromUtf8(value)));
        } else if (type == "str") {
            bag.SetValue(key, Unescape(value));
        } else if (type == "png") {
            const QImage picture = DecodePng(value);
            if (!picture.isNull())
                bag.SetValue(key, picture);
        }
    }
}

}  // namespace lumeth
