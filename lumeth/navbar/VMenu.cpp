// A menu: button geometry, item management, painting of its items area and
// the mouse on its scroll arrows.
#include "navbar/VMenu.h"

namespace lumeth {

VMenu::VMenu()
{
    upArrow_.setArrowType(Arrow::kUp);
    downArrow_.setArrowType(Arrow::kDown);
}

void VMenu::setControl(Surface* surface)
{
    control_ = surface;
    upArrow_.setParent(surface);
    downArrow_.setParent(surface);
}

void VMenu::setButtonHeight(int height)
{
    buttonHeight_ = height;
    upArrow_.setButtonHeight(height);
    downArrow_.setButtonHeight(height);
}

int VMenu::AddMenuItem(const QString& sCaption, int lMenuItemlIndex, const QImage& picIcon)
{
    items_.Add(sCaption, lMenuItemlIndex, buttonHeight_, picIcon);
    if (MenuItem* item = items_.Item(lMenuItemlIndex)) {
        item->setParent(control_);
        item->setCache(imageCache_);
    }
    return 0;
}

void VMenu::setButtonTop(int v)
{
    buttonTop_ = v;
    buttonRect_ = {0, v, control_ ? control_->Width() : 0, v + buttonHeight_};
}

void VMenu::setTopMenuItem(int v)
{
    if (v != 0)
        topMenuItem_ = v;
}

void VMenu::PaintItems(int lIconStart, int lMenuCur, int lClipY, int lMax, int lHighlightItem)
{
    const bool complete = items_.Paint(TopMenuItem(), lIconStart, lMenuCur, lClipY, lHighlightItem);
    if (complete)
        downArrow_.Hide();
    else
        downArrow_.Show(1, 0, lMax - lMenuCur + 1, lMax);
    if (TopMenuItem() < 2)
        upArrow_.Hide();
    else
        upArrow_.Show(1, lMenuCur, 0, lMax);
}

void VMenu::HideButton(int iThisButton, int)
{
    (iThisButton == 1 ? upArrow_ : downArrow_).Hide();
}

int VMenu::MouseProcessForArrows(int iMousePosition, int x, int y)
{
    int result = 0;
    for (int i = 0; i < 2; ++i) {
        Arrow& arrow = i == 0 ? downArrow_ : upArrow_;
        if (!arrow.HitTest(iMousePosition, x, y)) {
            if (iMousePosition == MenuItem::kButtonUp)
                arrowState_[i] = 1;
            continue;
        }
        switch (iMousePosition) {
        case MenuItem::kButtonUp:
            if (arrowState_[i] == -1)
                result = i == 1 ? kScrollUp : kScrollDown;
            arrowState_[i] = 1;
            break;
        case MenuItem::kButtonDown: arrowState_[i] = -1; break;
        case MenuItem::kMove:
            if (arrowState_[i] != -1)
                arrowState_[i] = 0;
            break;
        default: break;
        }
    }
    return result;
}

}  // namespace lumeth
