// A property bag held in memory: every written value is kept (defaults are
// not omitted), keys stay in the order of their first write, and the order
// of all writes is recorded for inspection.
#pragma once

#include <lumeth/PropertyBag.h>

#include <QHash>
#include <QList>
#include <QStringList>

namespace lumeth {

class MemoryPropertyBag : public PropertyBag {
public:
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue) override;
    void WriteProperty(const QString& name, const QVariant& value,
                       const QVariant& defaultValue) override;

    // Sets a value directly, as a host or a loader fills a bag.
    void SetValue(const QString& name, const QVariant& value);
    bool Contains(const QString& name) const;
    QVariant Value(const QString& name) const;
    void Remove(const QString& name);
    void Clear();

    // Keys in the order of their first write.
    QStringList Keys() const;
    // Every WriteProperty call's key in call order, repeats included.
    const QStringList& WriteLog() const { return writeLog_; }

    // Same keys in the same order with equal values (pictures: equal pixels).
    bool operator==(const MemoryPropertyBag& other) const;

private:
    QList<QPair<QString, QVariant>> entries_;
    QHash<QString, qsizetype> index_;
    QStringList writeLog_;
};

}  // namespace lumeth
