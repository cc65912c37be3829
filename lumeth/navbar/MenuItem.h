// MenuItem: one item of a menu, an icon with its caption. It paints itself
// from the icon cache into the items area in the surface's look, remembers
// where it was painted, draws its hover and pressed frames and answers hit
// tests.
#pragma once

#include "platform/Surface.h"

#include <QIcon>
#include <QImage>
#include <QString>

namespace lumeth {

class MenuItem {
public:
    // Mouse positions of every hit test: button down, move, button up.
    static constexpr int kButtonDown = -1;
    static constexpr int kMove = 0;
    static constexpr int kButtonUp = 1;
    static constexpr int kIconSize = 32;
    // Distance between the tops of two items, and from an icon's top to its caption.
    static constexpr int kItemPitch = 64;
    static constexpr int kCaptionOffset = 36;

    // Top of the icon of the item at visible position `pos` (1 the first shown).
    static qint64 TopAt(qint64 pos, int lMenuCur, int buttonHeight);

    QString Caption;
    int Index = 0;
    QImage Button;  // the icon as one picture
    QIcon Icon;     // the icon with its size variants, when given as one
    QString PictureURL;
    QString Key;
    QString Tag;

    void setParent(Surface* surface) { parent_ = surface; }
    void setCache(Surface* cache) { cache_ = cache; }
    void setButtonHeight(int height) { buttonHeight_ = height; }
    // What the icon cache shows at `ratio` device pixels per logical pixel:
    // Icon's picture for 32 x 32 at that ratio, else Button.
    QImage Picture(int ratio) const;

    int Left() const { return left_; }
    void setLeft(int v) { left_ = v, right_ = v + kIconSize; }
    int Top() const { return top_; }
    void setTop(int v) { top_ = v, bottom_ = v + kIconSize; }
    int Right() const { return right_; }
    int Bottom() const { return bottom_; }
    int CaptionX() const { return captionX_; }
    int CaptionY() const { return captionY_; }
    int State() const { return state_; }
    bool IsPainted() const { return isPainted_; }
    const Rect& HitRect() const { return hitRect_; }
    const Rect& BorderRect() const { return borderRect_; }

    // Paints the item at its place among the visible items (the first shown
    // is lTopMenuItemDisplayed) of menu lMenuCur, cut at lClipY. Its icon is
    // cache slot lIconStart + its visible position. In the classic look the
    // caption is white, or yellow and underlined when lHighlightItem is this
    // item's number; in the flat look it is the palette's text, or
    // highlighted text on a rounded accent mark. Each is darkened as far as
    // needed to stay legible on what it stands on. True when the item was
    // scrolled away above or painted whole.
    bool PaintButton(int lTopMenuItemDisplayed, int lIconStart, int lMenuCur, int lClipY, int lHighlightItem);
    // Frame around the icon: 1 raised, -1 sunken, 0 none (erased). Flat:
    // a thin ring for 1, a double accent ring for -1.
    void DrawBorder(int iDirection);
    // Updates the frame for the mouse at (x, y); true when over the item.
    bool HitTest(int iMousePosition, int x, int y);

private:
    // The flat caption, from its cleared box: smoothed text must not print over itself.
    void PaintFlatCaption(bool highlighted, int textHeight, int lClipY);

    Surface* parent_ = nullptr;
    Surface* cache_ = nullptr;
    int buttonHeight_ = 0;
    int left_ = 0, top_ = 0, right_ = kIconSize, bottom_ = kIconSize;
    int captionX_ = 0, captionY_ = 0;
    int state_ = 0;
    bool pressed_ = false;
    bool isPainted_ = false;
    Rect hitRect_;
    Rect borderRect_;
};

}  // namespace lumeth
