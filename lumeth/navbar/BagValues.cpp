// Conversions of property-bag values.
#include "navbar/BagValues.h"

#include <cmath>
#include <limits>

namespace lumeth {

std::optional<qint64> BagInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? -1 : 0;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        return v <= qulonglong(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(qint64(v)) : std::nullopt;
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double v = value.toDouble();
        if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 9e15)
            return std::nullopt;
        return qint64(v);
    }
    case QMetaType::QString: {
        bool ok = false;
        const qint64 v = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<bool> BagBoolean(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"true" || text == u"-1" || text == u"1")
            return true;
        if (text == u"false" || text == u"0")
            return false;
        return std::nullopt;
    }
    if (const auto number = BagInteger(value))
        return *number != 0;
    return std::nullopt;
}

std::optional<QString> BagText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString().left(kMaxBagText);
    if (BagInteger(value) || value.typeId() == QMetaType::Double)
        return value.toString();
    return std::nullopt;
}

std::optional<QImage> BagPicture(const QVariant& value)
{
    if (value.typeId() == QMetaType::QImage)
        return value.value<QImage>();
    return std::nullopt;
}

}  // namespace lumeth
