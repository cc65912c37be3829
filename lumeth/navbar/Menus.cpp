// Layout, button drawing, the sliding animation of the menu buttons, the
// scrolling of the items column and the mouse dispatch. All positions are
// computed in 64 bits: the current menu number is not validated, and loops
// stop where the buttons leave the surface.
#include "navbar/Menus.h"

#include "platform/FramePacer.h"

#include <algorithm>

namespace lumeth {

VMenu* Menus::Add(const QString& sCaption, int lIndex, Surface* picMenu)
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
    auto menu = std::make_unique<VMenu>();
    menu->Caption = sCaption;
    menu->Index = lIndex;
    menu->setControl(picMenu);
    menu->setButtonHeight(buttonHeight_);
    return menus_.insert(menus_.begin() + at, std::move(menu))->get();
}

void Menus::Delete(int lIndex)
{
    if (lIndex >= 1 && lIndex <= Count())
        menus_.erase(menus_.begin() + (lIndex - 1));
}

VMenu* Menus::Item(int lIndex) const
{
    return lIndex >= 1 && lIndex <= Count() ? menus_[size_t(lIndex - 1)].get() : nullptr;
}

QString Menus::Caption(int lIndex) const
{
    const VMenu* menu = Item(lIndex);
    return menu ? menu->Caption : QString();
}

void Menus::setCaption(int lIndex, const QString& caption)
{
    if (VMenu* menu = Item(lIndex))
        menu->Caption = caption;
}

QString Menus::Tag(int lIndex) const
{
    const VMenu* menu = Item(lIndex);
    return menu ? menu->Tag : QString();
}

void Menus::setTag(int lIndex, const QString& tag)
{
    if (VMenu* menu = Item(lIndex))
        menu->Tag = tag;
}

int Menus::TotalMenuItems() const
{
    int total = 0;
    for (const auto& menu : menus_)
        total += menu->MenuItemCount();
    return total;
}

int Menus::IsMenuButtonClicked(int ptX, int ptY) const
{
    for (const auto& menu : menus_)
        if (menu->IsMenuSelected(ptX, ptY))
            return menu->Index;
    return 0;
}

qint64 Menus::ItemsAreaBottom() const
{
    const qint64 height = menu_ ? menu_->Height() : 0;
    return height - (qint64(Count()) - menuCur_) * buttonHeight_;
}

bool Menus::ItemWhole(int item) const
{
    const VMenu* current = Item(menuCur_);
    const MenuItem* it = current ? current->MenuItemItem(item) : nullptr;
    if (!it || item < current->TopMenuItem() || !menu_)
        return false;
    const qint64 top = MenuItem::TopAt(qint64(item) - current->TopMenuItem() + 1, menuCur_, buttonHeight_);
    return ItemsAreaBottom() > top + MenuItem::kCaptionOffset + menu_->TextHeight(it->Caption);
}

void Menus::Paint()
{
    if (paintedMenu_ == 0)
        paintedMenu_ = menuCur_;
    if (paintedMenu_ == menuCur_) {
        PaintButtons();
    } else {
        if (paintedMenu_ < menuCur_)
            SlideButtonsUp();
        else
            SlideButtonsDown();
        // The slide moved the open menu's mark along with its button.
        if (menu_ && menu_->Flat()) {
            PaintButton(paintedMenu_);
            PaintButton(menuCur_);
        }
    }
    PaintCurrentItems();
    PlaceButtons();
    paintedMenu_ = menuCur_;
}

qint64 Menus::ButtonY(qint64 k) const
{
    const qint64 height = menu_ ? menu_->Height() : 0;
    return k <= menuCur_ ? (k - 1) * buttonHeight_ : height - (Count() - k + 1) * buttonHeight_;
}

void Menus::PlaceButtons()
{
    for (const auto& menu : menus_)
        menu->setButtonTop(Px(ButtonY(menu->Index)));
}

void Menus::PaintButton(int k, qint64 y, int width)
{
    BitBlt(*menu_, 0, Px(y), width, buttonHeight_, *cache_, 0, 0);
    const QString caption = Caption(k);
    const bool mnemonic = caption.contains(u'&');
    menu_->CurrentX = width / 2 - menu_->TextWidth(caption, mnemonic) / 2;
    menu_->CurrentY = Px(y + 2);
    menu_->Print(caption, mnemonic);
    if (menu_->Flat() && k == menuCur_)
        menu_->FillBox(0, Px(y + 3), kMarkWidth - 1, Px(y + buttonHeight_ - 5), menu_->AccentColor());
}

void Menus::PaintButton(int k)
{
    if (k < 1 || k > Count() || !menu_ || !cache_)
        return;
    menu_->setForeColor(menu_->SystemColor(SysColor::ButtonText));
    PaintButton(k, ButtonY(k), menu_->Width());
}

void Menus::PaintButtons()
{
    if (!menu_ || !cache_)
        return;
    const qint64 a = Count();
    if (numberOfMenusChanged_) {
        menu_->Clear();
        numberOfMenusChanged_ = false;
    }
    menu_->setForeColor(menu_->SystemColor(SysColor::ButtonText));
    const int width = menu_->Width();
    const qint64 height = menu_->Height();
    if (a == 0 || !menu_->HasDC() || !cache_->HasDC())
        return;
    for (qint64 k = 1; k <= menuCur_; ++k) {
        const qint64 y = (k - 1) * buttonHeight_;
        if (y >= height)
            break;
        PaintButton(int(k), y, width);
    }
    for (qint64 k = a; k > menuCur_; --k) {
        const qint64 y = height - (a - k + 1) * buttonHeight_;
        if (y + buttonHeight_ <= 0)
            break;
        PaintButton(int(k), y, width);
    }
}

void Menus::SlideButtonsUp()
{
    if (!menu_ || !cache_)
        return;
    const qint64 a = Count();
    const qint64 o = paintedMenu_, m = menuCur_, bh = buttonHeight_;
    menu_->setForeColor(menu_->SystemColor(SysColor::ButtonText));
    const int width = menu_->Width();
    const qint64 height = menu_->Height();
    const qint64 top = o * bh;
    const qint64 b = height - (a - m) * bh;  // new bottom of the items area
    const qint64 c = height - (a - o) * bh;  // old one, where button o + 1 stands
    if (a == 0 || !menu_->HasDC() || !cache_->HasDC())
        return;
    const QRect band(0, Px(top), width, Px(std::min(b, height) - top));
    FramePacer pacer(*menu_, std::max<qint64>(1, c - top - 1));
    qint64 n = 0, step = 0;
    bool first = true;
    for (;;) {
        BitBlt(*menu_, 0, Px(top), width, Px(b - top - n - (first ? 1 : 0)), *menu_, 0, Px(top + 1));
        if (first) {
            BitBlt(*menu_, 0, Px(b - 1), width, 1, *cache_, 0, int(bh + 3));
            first = false;
        }
        step = n + 1;
        pacer.Frame(band);
        if (top >= c - step - 1)
            break;
        n = step;
    }
    BitBlt(*menu_, 0, Px(top), width, Px(b - top - n - 1), *menu_, 0, Px(c - step));
}

void Menus::SlideButtonsDown()
{
    if (!menu_ || !cache_)
        return;
    const qint64 a = Count();
    const qint64 o = paintedMenu_, m = menuCur_, bh = buttonHeight_;
    menu_->setForeColor(menu_->SystemColor(SysColor::ButtonText));
    const int width = menu_->Width();
    const qint64 height = menu_->Height();
    const qint64 top = m * bh;
    const qint64 b = height - (a - o) * bh;  // old bottom of the items area
    if (a == 0 || !menu_->HasDC() || !cache_->HasDC())
        return;
    const QRect band(0, Px(top), width, Px(std::min(b, height) - top));
    FramePacer pacer(*menu_, b - o * bh);
    qint64 step = 0;
    bool first = true;
    do {
        const int from = Px(top + step - (first ? 0 : 1));
        const int to = Px(top + step + (first ? 1 : 0));
        BitBlt(*menu_, 0, to, width, Px(b - top - step - (first ? 1 : 0)), *menu_, 0, from);
        if (first) {
            BitBlt(*menu_, 0, Px(top + step), width, 1, *cache_, 0, int(bh + 3));
            first = false;
        }
        ++step;
        pacer.Frame(band);
    } while (o * bh + step < b);
    const qint64 c = (o - m) * bh;
    BitBlt(*menu_, 0, Px(b - c - 1), width, Px(c + 1), *menu_, 0, Px(top + step - 1));
}

void Menus::PaintCurrentItems()
{
    VMenu* current = Item(menuCur_);
    if (!current)
        return;
    qint64 iconStart = qint64(current->TopMenuItem()) - 1;
    for (int j = 1; j < menuCur_; ++j)
        iconStart += menus_[size_t(j - 1)]->MenuItemCount();
    current->PaintItems(Px(iconStart), menuCur_, Px(ItemsAreaBottom()), Count(), highlightItem_);
}

int Menus::MouseProcess(int iMousePosition, int x, int y, int& lHitType)
{
    int result = 0;
    if (iMousePosition == MenuItem::kButtonDown) {
        result = IsMenuButtonClicked(x, y);
        if (result != 0)
            lHitType = kHitMenuButton;
    }
    VMenu* current = Item(menuCur_);
    if (!current)
        return result;
    if (result == 0) {
        const int r = current->Items().MouseProcess(iMousePosition, x, y);
        if (iMousePosition == MenuItem::kButtonUp && r > 0) {
            lHitType = kHitItem;
            result = r;
        }
    }
    const int s = current->MouseProcessForArrows(iMousePosition, x, y);
    if (s == VMenu::kScrollUp) {
        ScrollItemsUp();
        lHitType = kHitScrolledUp;
    } else if (s == VMenu::kScrollDown) {
        ScrollItemsDown();
        lHitType = kHitScrolledDown;
    }
    return result;
}

void Menus::ScrollItemsUp()
{
    VMenu* current = Item(menuCur_);
    if (!current)
        return;
    current->setTopMenuItem(current->TopMenuItem() - 1);
    current->HideButton(1, menuCur_);
    ScrollItems(true);
}

void Menus::ScrollItemsDown()
{
    VMenu* current = Item(menuCur_);
    if (!current)
        return;
    current->setTopMenuItem(current->TopMenuItem() + 1);
    current->HideButton(-1, Count() - menuCur_);
    ScrollItems(false);
}

void Menus::ScrollItems(bool contentDown)
{
    if (!menu_ || !cache_)
        return;
    constexpr int kSteps = 32;
    constexpr int kRows = 2;
    const qint64 a = Count();
    menu_->setForeColor(menu_->SystemColor(SysColor::ButtonText));
    const int width = menu_->Width();
    const qint64 top = qint64(menuCur_) * buttonHeight_;
    const qint64 bottom = menu_->Height() - (a - menuCur_) * buttonHeight_;
    if (a == 0 || !menu_->HasDC() || !cache_->HasDC())
        return;
    const QRect band(0, Px(top), width, Px(bottom - top));
    FramePacer pacer(*menu_, kSteps);
    for (int n = 0; n < kSteps; ++n) {
        if (contentDown) {
            BitBlt(*menu_, 0, Px(top + kRows), width, Px(bottom - top - kRows), *menu_, 0, Px(top));
            BitBlt(*menu_, 0, Px(top), width, kRows, *cache_, 0, buttonHeight_ + 3);
        } else {
            BitBlt(*menu_, 0, Px(top), width, Px(bottom - top), *menu_, 0, Px(top + kRows));
            BitBlt(*menu_, 0, Px(bottom - kRows), width, kRows, *cache_, 0, buttonHeight_ + 3);
        }
        pacer.Frame(band);
    }
    PaintCurrentItems();
    PlaceButtons();
}

void Menus::DrawButtonTemplate()
{
    if (!cache_)
        return;
    if (!cache_->Flat())
        return cache_->DrawEdge({0, 0, cache_->Width(), buttonHeight_}, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    // A plain face with a dividing line at its foot.
    const Rect face{0, 0, cache_->Width(), buttonHeight_};
    cache_->FillBox(face.left, face.top, face.right - 1, face.bottom - 1, cache_->SystemColor(SysColor::ButtonFace));
    cache_->Frame(face, BF_BOTTOM, cache_->SystemColor(SysColor::Mid));
}

}  // namespace lumeth
