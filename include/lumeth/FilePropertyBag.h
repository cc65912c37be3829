// A property bag kept in a plain UTF-8 text file, one value per line:
//
//     # lumeth property bag 1
//     MenusMax=int:3
//     Enabled=bool:true
//     MenuCaption1=str:Mail\nand news
//     MenuItemIcon11=png:iVBORw0KGgo...
//
// Each line is KEY=TYPE:VALUE. TYPE is int (decimal), bool (true or false),
// str (text with \\, \n, \r and \t escaped) or png (the picture as PNG,
// base64). Empty lines and lines starting with '#' are ignored; so are
// malformed lines. Keys keep the order of their first write; a key holding
// '=' or a line break is not saved. An int beyond 64 bits or a bool other
// than true/false is read back as text.
#pragma once

#include <lumeth/MemoryPropertyBag.h>

namespace lumeth {

class FilePropertyBag : public MemoryPropertyBag {
public:
    // Largest file that Load accepts and largest side of a stored picture.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
    static constexpr int kMaxPictureSide = 4096;

    explicit FilePropertyBag(QString path);

    const QString& Path() const { return path_; }

    // Replaces the bag's contents with the file's. False when the file cannot
    // be read or is too large; the bag is then left empty.
    bool Load();
    // Writes the bag's contents to the file (atomically). False on failure.
    bool Save() const;

    // The text form of a bag, as written to the file, and its parse.
    static QByteArray Serialize(const MemoryPropertyBag& bag);
    static void Parse(const QByteArray& text, MemoryPropertyBag& bag);

private:
    QString path_;
};

}  // namespace lumeth
