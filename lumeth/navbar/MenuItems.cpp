// The item collection of a menu.
#include "navbar/MenuItems.h"

namespace lumeth {

MenuItem* MenuItems::Add(const QString& sCaption, int lIndex, int lButtonHeight, const QImage& picIcon)
{
    const qint64 count = Count();
    qint64 at;
    if (count == 0 || lIndex == count + 1)
        at = count;
    else if (lIndex == 1)
        at = 0;
    else if (lIndex > 1 && lIndex <= count + 1)
        at = lIndex - 1;
    else
        return nullptr;
    auto item = std::make_unique<MenuItem>();
    item->Caption = sCaption;
    item->Index = lIndex;
    item->setButtonHeight(lButtonHeight);
    item->Button = picIcon;
    return items_.insert(items_.begin() + at, std::move(item))->get();
}

void MenuItems::Delete(int lIndex)
{
    if (lIndex >= 1 && lIndex <= Count())
        items_.erase(items_.begin() + (lIndex - 1));
}

MenuItem* MenuItems::Item(int lIndex) const
{
    return lIndex >= 1 && lIndex <= Count() ? items_[size_t(lIndex - 1)].get() : nullptr;
}

bool MenuItems::Paint(int lTopMenuItemDisplayed, int lIconStart, int lMenuCur, int lClipY, int lHighlightItem)
{
    bool complete = false;
    for (const auto& item : items_)
        complete = item->PaintButton(lTopMenuItemDisplayed, lIconStart, lMenuCur, lClipY, lHighlightItem);
    return complete;
}

int MenuItems::MouseProcess(int iMousePosition, int x, int y)
{
    int result = 0;
    for (const auto& item : items_) {
        if (!item->HitTest(iMousePosition, x, y))
            continue;
        if (iMousePosition != MenuItem::kButtonUp || item->Index == pressedIndex_)
            result = item->Index;
        if (iMousePosition == MenuItem::kButtonDown)
            pressedIndex_ = item->Index;
    }
    return result;
}

const MenuItem* MenuItems::ItemAt(int x, int y) const
{
    for (const auto& item : items_)
        if (item->IsPainted() && PtInRect(item->HitRect(), x, y))
            return item.get();
    return nullptr;
}

}  // namespace lumeth
