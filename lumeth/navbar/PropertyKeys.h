// Names of the per-menu and per-item values in a saved bar. A key is a
// prefix followed by the menu number and, for items, the item number. When
// both numbers are below 10 they follow each other directly ("MenuItemCaption31"
// is menu 3, item 1), as bars have always been saved; from 10 on they are
// separated by '_' ("MenuItemCaption11_1"), since run together the pair
// would be ambiguous ("MenuItemCaption111" is menu 1 item 11 or menu 11 item 1).
#pragma once

#include <QString>

namespace lumeth {

QString MenuKey(QStringView prefix, int menu);
QString ItemKey(QStringView prefix, int menu, int item);
// The run-together form, under which older saves kept any pair.
QString LegacyItemKey(QStringView prefix, int menu, int item);

// Name of the download request of an item's picture, and its reading.
QString PictureRequestName(int menu, int item);
bool ParsePictureRequestName(const QString& name, int& menu, int& item);

}  // namespace lumeth
