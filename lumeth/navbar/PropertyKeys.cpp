// Building of saved-bar keys and picture request names.
#include "navbar/PropertyKeys.h"

namespace lumeth {

QString MenuKey(QStringView prefix, int menu)
{
    return prefix.toString() + QString::number(menu);
}

QString ItemKey(QStringView prefix, int menu, int item)
{
    if (menu < 10 && item < 10)
        return LegacyItemKey(prefix, menu, item);
    return prefix.toString() + QString::number(menu) + u'_' + QString::number(item);
}

QString LegacyItemKey(QStringView prefix, int menu, int item)
{
    return prefix.toString() + QString::number(menu) + QString::number(item);
}

QString PictureRequestName(int menu, int item)
{
    return QString::number(menu) + u'_' + QString::number(item);
}

bool ParsePictureRequestName(const QString& name, int& menu, int& item)
{
    const qsizetype separator = name.indexOf(u'_');
    if (separator < 0)
        return false;
    bool menuOk = false, itemOk = false;
    const int m = QStringView(name).first(separator).toInt(&menuOk);
    const int i = QStringView(name).sliced(separator + 1).toInt(&itemOk);
    if (!menuOk || !itemOk)
        return false;
    menu = m;
    item = i;
    return true;
}

}  // namespace lumeth
