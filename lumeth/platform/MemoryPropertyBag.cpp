// In-memory property bag: an insertion-ordered map plus a log of writes.
#include <lumeth/MemoryPropertyBag.h>

#include <QImage>

namespace lumeth {

QVariant MemoryPropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue)
{
    const auto it = index_.constFind(name);
    return it == index_.cend() ? defaultValue : entries_[*it].second;
}

void MemoryPropertyBag::WriteProperty(const QString& name, const QVariant& value, const QVariant&)
{
    writeLog_.append(name);
    SetValue(name, value);
}

void MemoryPropertyBag::SetValue(const QString& name, const QVariant& value)
{
    const auto it = index_.constFind(name);
    if (it != index_.cend()) {
        entries_[*it].second = value;
        return;
    }
    index_.insert(name, entries_.size());
    entries_.append({name, value});
}

bool MemoryPropertyBag::Contains(const QString& name) const
{
    return index_.contains(name);
}

QVariant MemoryPropertyBag::Value(const QString& name) const
{
    const auto it = index_.constFind(name);
    return it == index_.cend() ? QVariant() : entries_[*it].second;
}

void MemoryPropertyBag::Remove(const QString& name)
{
    const auto it = index_.constFind(name);
    if (it == index_.cend())
        return;
    entries_.removeAt(*it);
    index_.clear();
    for (qsizetype i = 0; i < entries_.size(); ++i)
        index_.insert(entries_[i].first, i);
}

void MemoryPropertyBag::Clear()
{
    entries_.clear();
    index_.clear();
    writeLog_.clear();
}

QStringList MemoryPropertyBag::Keys() const
{
    QStringList keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_)
        keys.append(entry.first);
    return keys;
}

bool MemoryPropertyBag::operator==(const MemoryPropertyBag& other) const
{
    if (entries_.size() != other.entries_.size())
        return false;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const auto& [key, value] = entries_[i];
        const auto& [otherKey, otherValue] = other.entries_[i];
        if (key != otherKey || value.typeId() != otherValue.typeId())
            return false;
        // Pictures are equal when their pixels are, whatever their formats.
        const bool equal = value.typeId() == QMetaType::QImage
                               ? value.value<QImage>().convertToFormat(QImage::Format_ARGB32) ==
                                     otherValue.value<QImage>().convertToFormat(QImage::Format_ARGB32)
                               : value == otherValue;
        if (!equal)
            return false;
    }
    return true;
}

}  // namespace lumeth
