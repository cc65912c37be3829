// Strict readings of values from a property bag, whatever wrote it: each
// gives nothing when the value is not of the wanted kind, so that the
// caller falls back to the default.
#pragma once

#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>

namespace lumeth {

// Longest text taken from a bag; longer texts are cut.
inline constexpr qsizetype kMaxBagText = 32767;

// Integers, whole floating values and texts of a decimal integer.
std::optional<qint64> BagInteger(const QVariant& value);
// Booleans, integers (0 is false) and the texts true/false/-1/0/1.
std::optional<bool> BagBoolean(const QVariant& value);
// Texts and numbers as text, cut to kMaxBagText characters.
std::optional<QString> BagText(const QVariant& value);
// Pictures.
std::optional<QImage> BagPicture(const QVariant& value);

}  // namespace lumeth
