// The store into which a navigation bar saves itself and from which it loads.
// A host may supply its own; MemoryPropertyBag and FilePropertyBag come with
// the library. Values are bool, int, QString or QImage (a picture).
#pragma once

#include <QString>
#include <QVariant>

namespace lumeth {

class PropertyBag {
public:
    virtual ~PropertyBag() = default;

    // The value stored under `name`, or `defaultValue` when the name is absent.
    virtual QVariant ReadProperty(const QString& name, const QVariant& defaultValue) = 0;
    // Stores `value` under `name`. A bag may omit a value equal to `defaultValue`.
    virtual void WriteProperty(const QString& name, const QVariant& value,
                               const QVariant& defaultValue) = 0;
};

}  // namespace lumeth
