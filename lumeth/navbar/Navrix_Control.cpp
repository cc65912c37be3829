// Navrix_Control: the cursor properties, the growing and shrinking of menus
// and items, loading and saving through a property bag, the paint, resize
// and picture-download handlers, and the mouse, keyboard and drag-and-drop
// handlers.
#include <lumeth/Navrix_Control.h>

#include "navbar/BagValues.h"
#include "navbar/BuiltinPictures.h"
#include "navbar/NavBarAccessible.h"
#include "navbar/Navrix_ControlPrivate.h"
#include "navbar/PropertyKeys.h"

#include <lumeth/FilePropertyBag.h>
#include <lumeth/PropertyBag.h>

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace lumeth {

namespace {

// The default captions belong to the saved format: they stay untranslated.
const QString kMenuCaption = QStringLiteral("Menu");
const QString kItemCaption = QStringLiteral("Item");
const QString kDragMarker = QStringLiteral("OUTLOOK_BM");

// Button and Shift codes of the mouse events.
qint16 ButtonCode(Qt::MouseButtons buttons)
{
    return qint16((buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
                  (buttons & Qt::MiddleButton ? 4 : 0));
}

qint16 ShiftCode(Qt::KeyboardModifiers modifiers)
{
    return qint16((modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
                  (modifiers & Qt::AltModifier ? 4 : 0));
}

// The virtual-key code of a Qt key for KeyDown and KeyUp; 0 for keys without one.
qint16 VirtualKey(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return qint16(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return qint16(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

// A mouse coordinate as a whole pixel, halves to even; far off for values
// beyond any surface and for NaN.
int WholePixel(float v)
{
    constexpr double kFar = double(1 << 30);
    if (std::isnan(v))
        return -(1 << 30);
    return int(std::nearbyint(std::clamp(double(v), -kFar, kFar)));
}

// The effect a drop target takes: none when the host left none that the
// source offers, else the proposed one when the host allows it, else the
// first allowed of copy, move and link.
Qt::DropAction ChosenEffect(int effect, Qt::DropActions possible, Qt::DropAction proposed)
{
    const int allowed = effect & int(possible) & int(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    if (allowed == 0)
        return Qt::IgnoreAction;
    if (allowed & int(proposed))
        return proposed;
    for (Qt::DropAction a : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
        if (allowed & int(a))
            return a;
    return Qt::IgnoreAction;
}

}  // namespace

// ---------------------------------------------------------------------------
// Private state

Navrix_ControlPrivate::Navrix_ControlPrivate(Navrix_Control* control) : q(control)
{
    picMenu.setPresenter([this](const QRect& changed) { q->repaint(changed); });
    picMenu.setAnimationTime([this] { return AnimationTime(); });
    execDrag = [](QDrag& drag, Qt::DropActions allowed) { return drag.exec(allowed); };
}

MenuItem* Navrix_ControlPrivate::CurrentItem() const
{
    const VMenu* menu = CurrentMenu();
    return menu ? menu->MenuItemItem(MenuItemCur) : nullptr;
}

void Navrix_ControlPrivate::Report(const QString& name)
{
    const QPointer<Navrix_Control> alive(q);
    emit q->PropertyChanged(name);
    if (!alive)
        return;
    container->PropertyChanged(name);
    Notify();
}

void Navrix_ControlPrivate::Notify()
{
    // Batches, loading and picture deliveries move the cursor on the way:
    // only where they end counts.
    if (Loading || paintBatch > 0 || AsyncPictureBusy)
        return;
    const QPointer<Navrix_Control> alive(q);
    const int openMenu = menus->MenuCur();
    if (std::exchange(notifiedMenus, MenusMax) != MenusMax)
        emit q->menuCountChanged(MenusMax);
    if (alive && std::exchange(notifiedItems, MenuItemsMax) != MenuItemsMax)
        emit q->itemCountChanged(MenuItemsMax);
    if (alive && notifiedMenu != MenuCur) {
        notifiedMenu = MenuCur;
        if (menus->Item(openMenu)) {
            QAccessible::State selected;
            selected.selected = true;
            QAccessibleStateChangeEvent event(q, selected);
            event.setChild(openMenu - 1);
            QAccessible::updateAccessibility(&event);
        }
        emit q->currentMenuChanged(MenuCur);
    }
    if (alive && notifiedItem != q->currentItem()) {
        notifiedItem = q->currentItem();
        if (notifiedItem > 0) {
            QAccessible::State selected;
            selected.selected = true;
            QAccessibleStateChangeEvent event(q, selected);
            event.setChild(menus->Count() + notifiedItem - 1);
            QAccessible::updateAccessibility(&event);
        }
        emit q->currentItemChanged(notifiedItem);
    }
}

void Navrix_ControlPrivate::SetHighlight(int item)
{
    menus->setHighlightItem(item);
    Repaint();
    Notify();
}

void Navrix_ControlPrivate::ClickMenu(int menu)
{
    const QPointer<Navrix_Control> alive(q);
    int before = MenuCur;
    emit q->BeforeMenuClick(before);
    if (!alive)
        return;
    bool cancel = false;
    emit q->BeforeMenuClick2(MenuCur, menu, cancel);
    if (!alive || cancel)
        return;
    q->setMenuCur(menu);
    int after = MenuCur;
    emit q->MenuClick(after);
}

void Navrix_ControlPrivate::ClickItem(int item)
{
    const QPointer<Navrix_Control> alive(q);
    // As with the mouse, MenuNumber is the MenuCur field itself, and the
    // move to (0, 0) that ends a click follows.
    emit q->MenuItemClick(MenuCur, item);
    if (!alive)
        return;
    Repaint();
    MouseMove(0, 0, 0, 0);
}

void Navrix_ControlPrivate::ScrollTo(int item)
{
    VMenu* open = menus->Item(menus->MenuCur());
    if (!open || busy)
        return;
    busy = true;
    while (item < open->TopMenuItem())
        menus->ScrollItemsUp();
    while (!menus->ItemWhole(item) && open->TopMenuItem() < item)
        menus->ScrollItemsDown();
    busy = false;
    q->update();
}

bool Navrix_ControlPrivate::NavigationKey(int key, Qt::KeyboardModifiers modifiers)
{
    const VMenu* open = menus->Item(menus->MenuCur());
    const int count = open ? open->MenuItemCount() : 0;
    const int current = q->currentItem();
    const QPointer<Navrix_Control> alive(q);
    auto goToItem = [&](int item) {
        focusOnCaption = false;
        SetHighlight(item);
        ScrollTo(item);
        AnnounceFocus();
    };
    auto moveMenu = [&](int delta) {
        const int target = menus->MenuCur() + delta;
        if (target < 1 || target > menus->Count())
            return;
        ClickMenu(target);
        if (!alive)
            return;
        if (focusOnCaption)
            return AnnounceFocus();
        // The highlight number stays; past the new menu's end it takes its last item.
        const VMenu* now = menus->Item(menus->MenuCur());
        const int items = now ? now->MenuItemCount() : 0;
        if (items == 0) {
            focusOnCaption = true;
            AnnounceFocus();
        } else if (menus->HighlightItem() > items || menus->HighlightItem() < 1) {
            goToItem(items);
        } else {
            ScrollTo(menus->HighlightItem());
            AnnounceFocus();
        }
    };
    if (busy)
        return true;  // input during an animation is ignored, as with the mouse
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!ctrl)
            return false;
        moveMenu(key == Qt::Key_PageUp ? -1 : 1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!focusOnCaption)
            return false;
        moveMenu(key == Qt::Key_Left ? -1 : 1);
        break;
    case Qt::Key_Up:
        if (focusOnCaption)
            break;
        if (current <= 1) {
            focusOnCaption = true;
            AnnounceFocus();
        } else {
            goToItem(current - 1);
        }
        break;
    case Qt::Key_Down:
        if (count > 0)
            goToItem(focusOnCaption ? std::max(current, 1) : std::min(current + 1, count));
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (count > 0)
            goToItem(key == Qt::Key_Home ? 1 : count);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!focusOnCaption && current > 0)
            ClickItem(current);
        break;
    default: return false;
    }
    if (alive)
        q->update();
    return true;
}

QRect Navrix_ControlPrivate::FocusRect() const
{
    const VMenu* open = menus->Item(menus->MenuCur());
    if (!open)
        return QRect();
    if (focusOnCaption) {
        const Rect& r = open->ButtonRect();
        return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top).adjusted(2, 2, -2, -2);
    }
    const MenuItem* item = open->MenuItemItem(q->currentItem());
    if (!item || !item->IsPainted() || !menus->ItemWhole(item->Index))
        return QRect();
    const Rect& r = item->HitRect();
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void Navrix_ControlPrivate::UpdateMnemonics()
{
    for (const auto& [id, menu] : mnemonics)
        q->releaseShortcut(id);
    mnemonics.clear();
    for (int k = 1; k <= menus->Count(); ++k) {
        const QKeySequence letter = QKeySequence::mnemonic(menus->Caption(k));
        if (!letter.isEmpty())
            mnemonics.emplace_back(q->grabShortcut(letter), k);
    }
}

void Navrix_ControlPrivate::AnnounceFocus()
{
    if (!q->hasFocus())
        return;
    const int item = q->currentItem();
    const int child = focusOnCaption || item == 0 ? menus->MenuCur() - 1 : menus->Count() + item - 1;
    if (child < 0)
        return;
    QAccessibleEvent event(q, QAccessible::Focus);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

void Navrix_ControlPrivate::Repaint(bool clearFirst)
{
    if (Loading)
        return;
    if (paintBatch > 0) {
        pendingPaint = true;
        pendingClear = pendingClear || clearFirst;
        return;
    }
    // A hidden widget is resized without a resize event, and one moved to
    // another screen may have changed its pixel ratio: catch up first.
    if (sizedTo != q->size() || picMenu.Ratio() != PixelRatio())
        return Resize();
    if (clearFirst)
        picMenu.Clear();
    if (picMenu.Visible()) {
        const bool wasBusy = std::exchange(busy, true);
        menus->Paint();
        busy = wasBusy;
    }
    q->update();
}

PaintBatch::~PaintBatch()
{
    if (--d_.paintBatch > 0)
        return;
    if (d_.pendingPaint) {
        const bool clear = d_.pendingClear;
        d_.pendingPaint = d_.pendingClear = false;
        d_.Repaint(clear);
    }
    d_.Notify();
}

int Navrix_ControlPrivate::PixelRatio() const
{
    return std::max(1, int(std::ceil(q->devicePixelRatioF())));
}

void Navrix_ControlPrivate::Resize()
{
    picMenu.setRatio(PixelRatio());
    picCache.setRatio(PixelRatio());
    sizedTo = q->size();
    picMenu.Resize(q->width(), q->height());
    picCache.Resize(picMenu.Width(), kCacheResetHeight);
    menus->DrawButtonTemplate();
    picMenu.Clear();
    for (int k = 1; k <= menus->Count(); ++k) {
        menus->Item(k)->UpArrow().Reset();
        menus->Item(k)->DownArrow().Reset();
    }
    // Cutting the cache to its reset height drops the icons: draw them again.
    RebuildCache();
    Repaint();
}

void Navrix_ControlPrivate::RebuildCache()
{
    if (!Loading)
        q->SetupCache();
}

void Navrix_ControlPrivate::AsyncReadComplete(const QString& requestName, const QImage& picture)
{
    int menu = 0, item = 0;
    if (!ParsePictureRequestName(requestName, menu, item))
        return;
    AsyncPictureBusy = true;
    const int savedMenu = MenuCur, savedItem = MenuItemCur;
    MenuCur = menu;
    MenuItemCur = item;
    q->setMenuItemIcon(picture);
    MenuCur = savedMenu;
    MenuItemCur = savedItem;
    AsyncPictureBusy = false;
}

void Navrix_ControlPrivate::ResetMenus()
{
    menus = std::make_unique<Menus>();
    menus->setMenu(&picMenu);
    menus->setCache(&picCache);
}

void Navrix_ControlPrivate::ApplyLook()
{
    const QPalette palette = q->palette();
    const bool flat = look == Navrix_Control::Flat;
    for (Surface* surface : {&picMenu, &picCache}) {
        surface->setPalette(palette);
        surface->setFlat(flat);
        surface->setBackColor(surface->SystemColor(flat ? SysColor::Base : SysColor::ButtonShadow));
    }
    picMenu.setFont(q->font());
    const QRgb face = flat ? picMenu.BackColor() : picMenu.SystemColor(SysColor::ButtonFace);
    const QRgb ink = picMenu.SystemColor(flat ? SysColor::Text : SysColor::ButtonText);
    imgUp = BuiltinArrowGlyph(true, face, ink);
    imgDown = BuiltinArrowGlyph(false, face, ink);
    for (int k = 1; k <= menus->Count(); ++k) {
        menus->Item(k)->setUpBitmap(imgUp);
        menus->Item(k)->setDownBitmap(imgDown);
    }
}

int Navrix_ControlPrivate::AnimationTime() const
{
    const QWindow* window = q->window()->windowHandle();
    if (!q->isVisible() || !window || !window->isExposed())
        return 0;
    const int styleMs = q->style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, q);
    if (styleMs <= 0)
        return 0;
    // Effects switched on in general but the tool-box animation off: no slide.
    if (QApplication::isEffectEnabled(Qt::UI_General) && !QApplication::isEffectEnabled(Qt::UI_AnimateToolBox))
        return 0;
    return std::clamp(styleMs, 100, 200);
}

void Navrix_ControlPrivate::InitDefaultIcon()
{
    if (DefaultIcon.isNull())
        DefaultIcon = BuiltinDefaultIcon();
}

// ---------------------------------------------------------------------------
// Creation

Navrix_Control::Navrix_Control(QWidget* parent) : QWidget(parent), d_(std::make_unique<Navrix_ControlPrivate>(this))
{
    static const bool accessibleFactory = (QAccessible::installFactory(&NavBarAccessible::Create), true);
    Q_UNUSED(accessibleFactory);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    d_->ResetMenus();
    d_->ApplyLook();
    InitProperties();
}

Navrix_Control::~Navrix_Control() = default;

void Navrix_Control::setContainer(Container* container)
{
    d_->container = container ? container : &d_->defaultContainer;
}

Container& Navrix_Control::container() const
{
    return *d_->container;
}

// ---------------------------------------------------------------------------
// Menus

int Navrix_Control::MenusMax() const
{
    return d_->MenusMax;
}

void Navrix_Control::setMenusMax(int n)
{
    Navrix_ControlPrivate& d = *d_;
    const int old = d.MenusMax;
    // Each new menu brings one item; stay within the caps.
    const int room = std::max(0, kMaxTotalItems - d.menus->TotalMenuItems());
    n = std::clamp(n, 0, kMaxMenus);
    if (n > old)
        n = std::min(n, old + room);
    PaintBatch batch(d);
    if (n > old) {
        const int savedMenu = d.MenuCur;
        for (int k = old + 1; k <= n; ++k) {
            d.MenuCur = k;
            d.menus->Add(QString(), k, &d.picMenu);
            setMenuCaption(kMenuCaption + QString::number(k));
            if (VMenu* menu = d.menus->Item(k)) {
                menu->setUpBitmap(d.imgUp);
                menu->setDownBitmap(d.imgDown);
                menu->setImageCache(&d.picCache);
                menu->AddMenuItem(kItemCaption, 1, d.DefaultIcon);
            }
        }
        d.MenuCur = savedMenu;
        // The cached caption stays that of the current menu, not the last one added.
        if (const VMenu* current = d.CurrentMenu())
            d.MenuCaption = current->Caption;
    } else if (n < old) {
        for (int k = old; k > n; --k)
            d.menus->Delete(k);
        if (n < d.MenuCur)
            setMenuCur(n);
    }
    d.MenusMax = n;
    d.menus->setNumberOfMenusChanged(true);
    if (n < old && !d.mnemonics.empty())
        d.UpdateMnemonics();
    if (!d.Loading)
        updateGeometry();
    d.RebuildCache();
    d.Repaint();
    d.Report(QStringLiteral("MenusMax"));
}

int Navrix_Control::MenuCur() const
{
    return d_->MenuCur;
}

void Navrix_Control::setMenuCur(int v)
{
    Navrix_ControlPrivate& d = *d_;
    if (d.AsyncPictureBusy)
        return;
    d.MenuCur = v;
    d.MenuItemCur = 1;
    d.menus->setMenuCur(v);
    if (const VMenu* menu = d.menus->Item(v)) {
        d.MenuItemsMax = menu->MenuItemCount();
        setMenuCaption(menu->Caption);
        d.MenuTag = menu->Tag;
    }
    d.Report(QStringLiteral("MenuCur"));
}

int Navrix_Control::MenuStartup() const
{
    return d_->MenuStartup;
}

void Navrix_Control::setMenuStartup(int v)
{
    d_->MenuStartup = v;
    d_->Report(QStringLiteral("MenuStartup"));
}

QString Navrix_Control::MenuCaption() const
{
    return d_->MenuCaption;
}

void Navrix_Control::setMenuCaption(const QString& s)
{
    Navrix_ControlPrivate& d = *d_;
    const bool hadMnemonic = d.menus->Caption(d.MenuCur).contains(u'&');
    d.MenuCaption = s;
    d.menus->setCaption(d.MenuCur, s);
    if (!d.Loading && (hadMnemonic || s.contains(u'&')))
        d.UpdateMnemonics();
    if (!d.Loading)
        updateGeometry();
    d.Repaint();
    d.Report(QStringLiteral("MenuCaption"));
}

QString Navrix_Control::MenuTag() const
{
    return d_->MenuTag;
}

void Navrix_Control::setMenuTag(const QString& s)
{
    d_->MenuTag = s;
    d_->menus->setTag(d_->MenuCur, s);
    d_->Report(QStringLiteral("MenuTag"));
}

// ---------------------------------------------------------------------------
// Items

int Navrix_Control::MenuItemsMax() const
{
    return d_->MenuItemsMax;
}

void Navrix_Control::setMenuItemsMax(int n)
{
    Navrix_ControlPrivate& d = *d_;
    const int old = d.MenuItemsMax;
    VMenu* menu = d.CurrentMenu();
    const int count = menu ? menu->MenuItemCount() : 0;
    const int room = std::max(0, kMaxTotalItems - d.menus->TotalMenuItems());
    n = std::clamp(n, 0, kMaxItemsPerMenu);
    n = std::min(n, std::max(old, count + room));
    PaintBatch batch(d);
    const int savedItem = d.MenuItemCur;
    if (n > old) {
        for (int i = old + 1; i <= n; ++i) {
            d.MenuItemCur = i;
            if (menu)
                menu->AddMenuItem(kItemCaption, i, d.DefaultIcon);
            setMenuItemCaption(kItemCaption + QString::number(i));
        }
        d.MenuItemCur = savedItem;
    } else if (n < old) {
        for (int i = old; i > n; --i)
            if (menu)
                menu->DeleteMenuItem(i);
        d.MenuItemCur = savedItem;
        if (n < savedItem)
            d.MenuItemCur = n;
    }
    d.MenuItemsMax = n;
    if (!d.Loading)
        updateGeometry();
    d.RebuildCache();
    d.Repaint();
    d.Report(QStringLiteral("MenuItemsMax"));
}

int Navrix_Control::MenuItemCur() const
{
    return d_->MenuItemCur;
}

void Navrix_Control::setMenuItemCur(int v)
{
    Navrix_ControlPrivate& d = *d_;
    if (d.AsyncPictureBusy)
        return;
    if (v > d.MenuItemsMax || v < 0) {
        d.container->Beep();
        d.container->MsgBox(tr("The current item must be between 0 and MenuItemsMax"));
        return;
    }
    d.MenuItemCur = v;
    d.menus->setHighlightItem(v);
    d.Repaint();
    d.Report(QStringLiteral("MenuItemCur"));
}

QString Navrix_Control::MenuItemCaption() const
{
    const MenuItem* item = d_->CurrentItem();
    if (!item)
        return QString();
    d_->MenuItemCaption = item->Caption;
    return d_->MenuItemCaption;
}

void Navrix_Control::setMenuItemCaption(const QString& s)
{
    if (MenuItem* item = d_->CurrentItem())
        item->Caption = s;
    d_->MenuItemCaption = s;
    if (!d_->Loading)
        updateGeometry();
    d_->Repaint(true);
    d_->Report(QStringLiteral("MenuItemCaption"));
}

QImage Navrix_Control::MenuItemIcon() const
{
    const MenuItem* item = d_->CurrentItem();
    return item ? item->Button : QImage();
}

void Navrix_Control::setMenuItemIcon(const QImage& picture)
{
    if (MenuItem* item = d_->CurrentItem()) {
        item->Button = picture;
        item->Icon = QIcon();
    }
    d_->RebuildCache();
    d_->Repaint();
    d_->Report(QStringLiteral("MenuItemIcon"));
}

QString Navrix_Control::MenuItemPictureURL() const
{
    const MenuItem* item = d_->CurrentItem();
    return item ? item->PictureURL : QString();
}

void Navrix_Control::setMenuItemPictureURL(const QString& s)
{
    Navrix_ControlPrivate& d = *d_;
    if (MenuItem* item = d.CurrentItem())
        item->PictureURL = s;
    d.container->AsyncRead(s, PictureRequestName(d.MenuCur, d.MenuItemCur), this,
                           [&d](const QString& name, const QImage& picture) { d.AsyncReadComplete(name, picture); });
    d.Report(QStringLiteral("MenuItemPictureURL"));
}

QString Navrix_Control::MenuItemKey() const
{
    const MenuItem* item = d_->CurrentItem();
    return item ? item->Key : QString();
}

void Navrix_Control::setMenuItemKey(const QString& s)
{
    if (MenuItem* item = d_->CurrentItem())
        item->Key = s;
    d_->Report(QStringLiteral("MenuItemKey"));
}

QString Navrix_Control::MenuItemTag() const
{
    const MenuItem* item = d_->CurrentItem();
    return item ? item->Tag : QString();
}

void Navrix_Control::setMenuItemTag(const QString& s)
{
    if (MenuItem* item = d_->CurrentItem())
        item->Tag = s;
    d_->Report(QStringLiteral("MenuItemTag"));
}

QIcon Navrix_Control::itemIcon(int menu, int item) const
{
    const VMenu* m = d_->menus->Item(menu);
    const MenuItem* it = m ? m->MenuItemItem(item) : nullptr;
    if (!it)
        return QIcon();
    if (it->Icon.isNull() && !it->Button.isNull())
        return QIcon(QPixmap::fromImage(it->Button));
    return it->Icon;
}

void Navrix_Control::setItemIcon(int menu, int item, const QIcon& icon)
{
    const VMenu* m = d_->menus->Item(menu);
    MenuItem* it = m ? m->MenuItemItem(item) : nullptr;
    if (!it)
        return;
    it->Icon = icon;
    constexpr int kSavedRatio = 2;
    it->Button = icon.pixmap(QSize(MenuItem::kIconSize, MenuItem::kIconSize), kSavedRatio).toImage();
    it->Button.setDevicePixelRatio(1);
    d_->RebuildCache();
    d_->Repaint();
    d_->Report(QStringLiteral("MenuItemIcon"));
}

// ---------------------------------------------------------------------------
// Plain properties

Navrix_Control::Look Navrix_Control::look() const
{
    return d_->look;
}

void Navrix_Control::setLook(Look look)
{
    if (look == d_->look || (look != Classic && look != Flat))
        return;
    d_->look = look;
    d_->ApplyLook();
    d_->RebuildCache();
    d_->Repaint(true);
    emit lookChanged(look);
}

QImage Navrix_Control::DefaultIcon() const
{
    return d_->DefaultIcon;
}

void Navrix_Control::setDefaultIcon(const QImage& picture)
{
    d_->DefaultIcon = picture;
    d_->Report(QStringLiteral("DefaultIcon"));
}

bool Navrix_Control::Allow_OLE() const
{
    return d_->Allow_OLE;
}

void Navrix_Control::setAllow_OLE(bool b)
{
    d_->Allow_OLE = b;
    d_->Report(QStringLiteral("Allow_OLE"));
}

int Navrix_Control::WhatsThisHelpID() const
{
    return d_->WhatsThisHelpID;
}

void Navrix_Control::setWhatsThisHelpID(int v)
{
    d_->WhatsThisHelpID = v;
    d_->Report(QStringLiteral("WhatsThisHelpID"));
}

QString Navrix_Control::ToolTipText() const
{
    return d_->ToolTipText;
}

void Navrix_Control::setToolTipText(const QString& s)
{
    d_->ToolTipText = s;
    d_->Report(QStringLiteral("ToolTipText"));
}

qint16 Navrix_Control::MousePointer() const
{
    return d_->MousePointer;
}

void Navrix_Control::setMousePointer(qint16 v)
{
    d_->MousePointer = v;
    d_->Report(QStringLiteral("MousePointer"));
}

bool Navrix_Control::Enabled() const
{
    return d_->Enabled;
}

void Navrix_Control::setEnabledProperty(bool b)
{
    d_->Enabled = b;
    d_->Report(QStringLiteral("Enabled"));
}

bool Navrix_Control::ClipControls() const
{
    return d_->ClipControls;
}

void Navrix_Control::setClipControls(bool b)
{
    d_->ClipControls = b;
    d_->Report(QStringLiteral("ClipControls"));
}

// ---------------------------------------------------------------------------
// Methods

void Navrix_Control::SetupCache()
{
    Navrix_ControlPrivate& d = *d_;
    const int total = d.menus->TotalMenuItems();
    d.picCache.ResizeCleared(d.picMenu.Width(), Navrix_ControlPrivate::kCacheIconsTop + MenuItem::kIconSize * total);
    d.menus->DrawButtonTemplate();
    std::vector<std::pair<QRect, QImage>> icons;
    icons.reserve(size_t(total));
    for (int j = 1; j <= d.menus->Count(); ++j) {
        const VMenu* menu = d.menus->Item(j);
        for (int i = 1; i <= menu->MenuItemCount(); ++i) {
            const QRect slot(0, Navrix_ControlPrivate::kCacheIconsTop + MenuItem::kIconSize * int(icons.size()),
                             MenuItem::kIconSize, MenuItem::kIconSize);
            icons.emplace_back(slot, menu->MenuItemItem(i)->Picture(d.picCache.Ratio()));
        }
    }
    d.picCache.PaintPictures(icons);
}

int Navrix_Control::currentItem() const
{
    const VMenu* open = d_->menus->Item(d_->menus->MenuCur());
    const int item = d_->menus->HighlightItem();
    return open && item >= 1 && item <= open->MenuItemCount() ? item : 0;
}

void Navrix_Control::setCurrentItem(int item)
{
    Navrix_ControlPrivate& d = *d_;
    const VMenu* open = d.menus->Item(d.menus->MenuCur());
    if (item < 0 || item > (open ? open->MenuItemCount() : 0))
        return;
    d.SetHighlight(item);
    if (item > 0)
        d.ScrollTo(item);
    if (item == 0)
        d.focusOnCaption = true;
    d.AnnounceFocus();
}

QSize Navrix_Control::minimumSizeHint() const
{
    // Room for one whole item with the arrows clear of its frame.
    const Navrix_ControlPrivate& d = *d_;
    constexpr int kMinWidth = 80;
    const int items = std::min(d.menus->TotalMenuItems(), 1);
    const int textHeight = d.picMenu.TextHeight(QString());
    const int height = d.MenusMax * Navrix_ControlPrivate::kButtonHeight +
                       (items > 0 ? MenuItem::kItemPitch - 13 + textHeight : 0);
    return QSize(kMinWidth, height);
}

QSize Navrix_Control::sizeHint() const
{
    // Every item of the longest menu whole; captions clear of the arrows.
    const Navrix_ControlPrivate& d = *d_;
    constexpr int kArrowRoom = 2 * (Arrow::kSize + 6);
    constexpr int kFaceMargins = 8;
    int width = minimumSizeHint().width();
    int items = 0;
    for (int k = 1; k <= d.menus->Count(); ++k) {
        const VMenu* menu = d.menus->Item(k);
        const QString caption = menu->Caption;
        width = std::max(width, d.picMenu.TextWidth(caption, caption.contains(u'&')) + kFaceMargins);
        items = std::max(items, menu->MenuItemCount());
        for (int i = 1; i <= menu->MenuItemCount(); ++i)
            width = std::max(width, d.picMenu.TextWidth(menu->MenuItemItem(i)->Caption) + kArrowRoom);
    }
    const int textHeight = d.picMenu.TextHeight(QString());
    const int height = d.MenusMax * Navrix_ControlPrivate::kButtonHeight +
                       (items > 0 ? MenuItem::kItemPitch * items - 13 + textHeight : 0);
    return QSize(width, height);
}

void Navrix_Control::Refresh()
{
    d_->Repaint();
}

void Navrix_Control::ShowAboutBox() {}

// ---------------------------------------------------------------------------
// Persistence

void Navrix_Control::InitProperties()
{
    Navrix_ControlPrivate& d = *d_;
    d.Loading = true;
    d.ResetMenus();
    d.MenusMax = d.MenuCur = d.MenuStartup = 0;
    d.EmbedIcons = d.ProbeContainer();
    d.menus->setButtonHeight(Navrix_ControlPrivate::kButtonHeight);
    d.Enabled = false;
    d.ToolTipText.clear();
    d.WhatsThisHelpID = 0;
    d.MenuCaption = kMenuCaption;
    d.MenuItemCaption = kItemCaption;
    d.MenuItemCur = 1;
    d.MenuItemsMax = 1;
    d.InitDefaultIcon();
    d.picCache.Resize(d.picMenu.Width(), Navrix_ControlPrivate::kCacheResetHeight);
    d.picCache.Clear();
    d.picMenu.Clear();
    setMenusMax(1);
    setMenuCur(1);
    setMenuStartup(1);
    d.MousePointer = 0;
    d.AutoRedraw = false;
    d.ClipControls = false;
    d.Allow_OLE = false;
    SetupCache();
    d.Loading = false;
    d.Repaint();
    d.UpdateMnemonics();
    updateGeometry();
    d.Notify();
}

void Navrix_Control::ReadProperties(PropertyBag& bag)
{
    Navrix_ControlPrivate& d = *d_;
    auto integer = [&bag](const QString& key, qint64 fallback) {
        return BagInteger(bag.ReadProperty(key, fallback)).value_or(fallback);
    };
    auto count = [&](const QString& key, int limit) {
        const qint64 v = integer(key, 1);
        return v < 0 ? 1 : int(std::min<qint64>(v, limit));
    };
    auto number = [&](const QString& key, qint64 fallback, qint64 low, qint64 high) {
        const qint64 v = integer(key, fallback);
        return v < low || v > high ? fallback : v;
    };
    auto boolean = [&bag](const QString& key, bool fallback) {
        return BagBoolean(bag.ReadProperty(key, fallback)).value_or(fallback);
    };
    auto text = [&bag](const QString& key, const QString& fallback) {
        return BagText(bag.ReadProperty(key, fallback)).value_or(fallback);
    };
    // Item values under the unambiguous key, else under the run-together one.
    auto itemValue = [&bag](QStringView prefix, int m, int i, const QVariant& fallback) {
        const QVariant v = bag.ReadProperty(ItemKey(prefix, m, i), QVariant());
        return v.isValid() || (m < 10 && i < 10) ? (v.isValid() ? v : fallback)
                                                  : bag.ReadProperty(LegacyItemKey(prefix, m, i), fallback);
    };

    d.Loading = true;
    d.ResetMenus();
    d.MenusMax = d.MenuCur = 0;
    d.EmbedIcons = d.ProbeContainer();
    d.picMenu.Clear();
    d.Enabled = boolean(QStringLiteral("Enabled"), false);
    d.ToolTipText = text(QStringLiteral("ToolTipText"), QString());
    d.WhatsThisHelpID = int(number(QStringLiteral("WhatsThisHelpID"), 0, INT_MIN, INT_MAX));
    d.MenuItemCur = 1;
    d.MenuItemsMax = 1;
    d.DefaultIcon = BagPicture(bag.ReadProperty(QStringLiteral("MenuItemIcon0"), QImage())).value_or(QImage());
    d.InitDefaultIcon();
    d.picCache.Resize(d.picMenu.Width(), Navrix_ControlPrivate::kCacheResetHeight);
    d.picCache.Clear();
    d.menus->setButtonHeight(Navrix_ControlPrivate::kButtonHeight);

    setMenusMax(count(QStringLiteral("MenusMax"), kMaxMenus));
    for (int m = 1; m <= d.MenusMax; ++m) {
        setMenuCur(m);
        setMenuCaption(text(MenuKey(u"MenuCaption", m), kMenuCaption));
        setMenuItemsMax(count(MenuKey(u"MenuItemsMax", m), kMaxItemsPerMenu));
        const int savedItem = d.MenuItemCur;
        const int items = d.CurrentMenu() ? d.CurrentMenu()->MenuItemCount() : 0;
        for (int i = 1; i <= items; ++i) {
            d.MenuItemCur = i;
            if (d.EmbedIcons)
                setMenuItemIcon(BagPicture(itemValue(u"MenuItemIcon", m, i, d.DefaultIcon)).value_or(d.DefaultIcon));
            else
                setMenuItemPictureURL(BagText(itemValue(u"MenuItemPictureURL", m, i, QString())).value_or(QString()));
            setMenuItemCaption(BagText(itemValue(u"MenuItemCaption", m, i, kItemCaption)).value_or(kItemCaption));
            setMenuItemKey(BagText(itemValue(u"MenuItemKey", m, i, QString())).value_or(QString()));
            setMenuItemTag(BagText(itemValue(u"MenuItemTag", m, i, QString())).value_or(QString()));
        }
        d.MenuItemCur = savedItem;
    }
    d.MenuCur = int(number(QStringLiteral("MenuCur"), 1, INT_MIN, INT_MAX));
    setMenuItemCur(1);
    // A start-up menu that the bar does not have opens the first one.
    const int startup = int(number(QStringLiteral("MenuStartup"), 1, 1, std::max(d.MenusMax, 1)));
    setMenuStartup(startup);
    setMenuCur(startup);
    d.WhatsThisHelpID = int(number(QStringLiteral("WhatsThisHelpID"), 0, INT_MIN, INT_MAX));
    d.ToolTipText = text(QStringLiteral("ToolTipText"), QString());
    d.MousePointer = qint16(number(QStringLiteral("MousePointer"), 0, SHRT_MIN, SHRT_MAX));
    d.Enabled = boolean(QStringLiteral("Enabled"), false);
    d.AutoRedraw = boolean(QStringLiteral("AutoRedraw"), false);
    d.ClipControls = boolean(QStringLiteral("ClipControls"), false);
    d.Allow_OLE = boolean(QStringLiteral("OLE_Allowed"), false);
    SetupCache();
    d.Loading = false;
    d.Repaint();
    d.UpdateMnemonics();
    updateGeometry();
    d.Notify();
}

QString Navrix_Control::contents() const
{
    // Saving walks the cursor over every item and puts it back.
    MemoryPropertyBag bag;
    const_cast<Navrix_Control*>(this)->WriteProperties(bag);
    return QString::fromUtf8(FilePropertyBag::Serialize(bag));
}

void Navrix_Control::setContents(const QString& text)
{
    MemoryPropertyBag bag;
    FilePropertyBag::Parse(text.toUtf8(), bag);
    ReadProperties(bag);
}

void Navrix_Control::WriteProperties(PropertyBag& bag)
{
    Navrix_ControlPrivate& d = *d_;
    bag.WriteProperty(QStringLiteral("Enabled"), d.Enabled, false);
    bag.WriteProperty(QStringLiteral("ToolTipText"), d.ToolTipText, QString());
    bag.WriteProperty(QStringLiteral("WhatsThisHelpID"), d.WhatsThisHelpID, 0);
    bag.WriteProperty(QStringLiteral("MenusMax"), d.MenusMax, 1);
    bag.WriteProperty(QStringLiteral("MenuCur"), d.MenuCur, 1);
    bag.WriteProperty(QStringLiteral("MenuStartup"), d.MenuStartup, 1);
    const int savedMenu = d.MenuCur, savedItem = d.MenuItemCur;
    const QString savedCaption = d.MenuItemCaption;
    for (int m = 1; m <= d.MenusMax; ++m) {
        d.MenuCur = m;
        bag.WriteProperty(MenuKey(u"MenuCaption", m), d.menus->Caption(m), kMenuCaption);
        const VMenu* menu = d.menus->Item(m);
        const int items = menu ? menu->MenuItemCount() : 0;
        bag.WriteProperty(MenuKey(u"MenuItemsMax", m), items, 1);
        for (int i = 1; i <= items; ++i) {
            d.MenuItemCur = i;
            if (d.EmbedIcons)
                bag.WriteProperty(ItemKey(u"MenuItemIcon", m, i), MenuItemIcon(), QImage());
            else
                bag.WriteProperty(ItemKey(u"MenuItemPictureURL", m, i), MenuItemPictureURL(), QString());
            bag.WriteProperty(ItemKey(u"MenuItemCaption", m, i), MenuItemCaption(), kItemCaption);
            bag.WriteProperty(ItemKey(u"MenuItemKey", m, i), MenuItemKey(), QString());
            bag.WriteProperty(ItemKey(u"MenuItemTag", m, i), MenuItemTag(), QString());
        }
    }
    d.MenuCur = savedMenu;
    d.MenuItemCur = savedItem;
    d.MenuItemCaption = savedCaption;
    bag.WriteProperty(QStringLiteral("MenuItemIcon0"), d.DefaultIcon, d.DefaultIcon);
    bag.WriteProperty(QStringLiteral("WhatsThisHelpID"), d.WhatsThisHelpID, 0);
    bag.WriteProperty(QStringLiteral("ToolTipText"), d.ToolTipText, QString());
    bag.WriteProperty(QStringLiteral("MousePointer"), d.MousePointer, 0);
    bag.WriteProperty(QStringLiteral("Enabled"), d.Enabled, false);
    bag.WriteProperty(QStringLiteral("AutoRedraw"), d.AutoRedraw, false);
    bag.WriteProperty(QStringLiteral("ClipControls"), d.ClipControls, false);
    bag.WriteProperty(QStringLiteral("OLE_Allowed"), d.Allow_OLE, false);
}

// ---------------------------------------------------------------------------
// Widget events

void Navrix_Control::paintEvent(QPaintEvent* event)
{
    {
        if (!d_->busy && d_->picMenu.Ratio() != d_->PixelRatio())
            d_->Resize();
        QPainter painter(this);
        const QRect area = event->rect();
        const int ratio = d_->picMenu.Ratio();
        painter.drawImage(area, d_->picMenu.Image(), QRect(area.topLeft() * ratio, area.size() * ratio));
        const QRect focus = hasFocus() && !d_->busy ? d_->FocusRect() : QRect();
        if (!focus.isNull()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = focus;
            option.backgroundColor = QColor(d_->picMenu.BackColor());
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
    emit Paint();
}

void Navrix_Control::resizeEvent(QResizeEvent*)
{
    if (d_->sizedTo != size())
        d_->Resize();
    emit Resize();
}

void Navrix_Control::showEvent(QShowEvent*)
{
    emit Show();
}

void Navrix_Control::hideEvent(QHideEvent*)
{
    emit Hide();
}

void Navrix_Control::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        d_->ApplyLook();
        d_->RebuildCache();
        d_->Repaint(true);
    }
}

// ---------------------------------------------------------------------------
// Mouse

int Navrix_ControlPrivate::MouseProcess(int iMousePosition, float x, float y, int& lHitType)
{
    if (busy)
        return 0;
    busy = true;
    const int result = menus->MouseProcess(iMousePosition, WholePixel(x), WholePixel(y), lHitType);
    busy = false;
    q->update();  // frames and scrolls drawn on the way
    return result;
}

void Navrix_ControlPrivate::MouseDown(qint16 Button, qint16, float x, float y)
{
    if (Button != 1)
        return;
    int hit = Menus::kHitNone;
    const int r = MouseProcess(MenuItem::kButtonDown, x, y, hit);
    if (hit != Menus::kHitMenuButton || r <= 0)
        return;
    const QPointer<Navrix_Control> alive(q);
    focusOnCaption = true;
    ClickMenu(r);
    if (alive)
        AnnounceFocus();
}

void Navrix_ControlPrivate::MouseMove(qint16 Button, qint16 Shift, float x, float y)
{
    int hit = Menus::kHitNone;
    MouseProcess(MenuItem::kMove, x, y, hit);
    emit q->MouseMove(Button, Shift, x, y);
}

void Navrix_ControlPrivate::MouseUp(qint16 Button, qint16 Shift, float x, float y)
{
    if (Button != 1)
        return;
    int hit = Menus::kHitNone;
    const int r = MouseProcess(MenuItem::kButtonUp, x, y, hit);
    if (hit != Menus::kHitItem || r <= 0)
        return;
    const QPointer<Navrix_Control> alive(q);
    focusOnCaption = false;
    menus->setHighlightItem(r);
    Notify();
    if (!alive)
        return;
    AnnounceFocus();
    MouseMove(Button, Shift, x, y);
    if (!alive)
        return;
    // MenuNumber is the MenuCur field itself: a handler assigning it moves
    // the cursor without selecting the menu.
    int item = r;
    emit q->MenuItemClick(MenuCur, item);
    if (!alive)
        return;
    Repaint();
    MouseMove(0, 0, 0, 0);
}

void Navrix_ControlPrivate::DblClick()
{
    const QPointF at = q->mapFromGlobal(QPointF(QCursor::pos()));
    MouseDown(1, 0, float(at.x()), float(at.y()));
}

// ---------------------------------------------------------------------------
// Drag and drop

QString Navrix_ControlPrivate::DragText()
{
    return kDragMarker + QStringLiteral("\r\n") + q->MenuItemCaption() + QStringLiteral("\r\n") + q->MenuItemTag();
}

void Navrix_ControlPrivate::StartDrag(QMimeData* Data, int& AllowedEffects)
{
    if (!Data)
        return;
    Data->clear();
    if (!Allow_OLE)
        return;
    Data->setText(DragText());
    emit q->OLEStartDrag(Data, AllowedEffects);
}

void Navrix_ControlPrivate::CompleteDrag(int Effect)
{
    emit q->OLECompleteDrag(Effect);
}

void Navrix_ControlPrivate::DragItemOut()
{
    dragFrom.reset();
    const QPointer<Navrix_Control> alive(q);
    auto* data = new QMimeData;
    const QPointer<QDrag> drag = new QDrag(q);
    drag->setMimeData(data);
    int allowed = int(Qt::CopyAction);
    StartDrag(data, allowed);
    if (!alive || !drag)
        return;
    const Qt::DropActions offered =
        Qt::DropActions(allowed & int(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction));
    const Qt::DropAction effect = offered ? execDrag(*drag, offered) : Qt::IgnoreAction;
    if (!alive)
        return;
    if (drag)
        drag->deleteLater();
    // The drag took the button up: release the pressed item and arrows.
    int hit = Menus::kHitNone;
    MouseProcess(MenuItem::kButtonUp, -1, -1, hit);
    dragEndedPress = true;
    CompleteDrag(int(effect));
}

void Navrix_ControlPrivate::DragOver(QDropEvent* event, qint16 State)
{
    QMimeData* data = const_cast<QMimeData*>(event->mimeData());
    dragOverData = data;
    const QPointer<Navrix_Control> alive(q);
    int effect = int(event->possibleActions());
    qint16 button = ButtonCode(event->buttons());
    qint16 shift = ShiftCode(event->modifiers());
    float x = float(event->position().x()), y = float(event->position().y());
    emit q->OLEDragOver(data, effect, button, shift, x, y, State);
    if (!alive)
        return;
    const Qt::DropAction action = ChosenEffect(effect, event->possibleActions(), event->proposedAction());
    event->setDropAction(action);
    // The enter is always taken, so that the host hears of every later
    // position; whether a drop is possible there is the moves' answer.
    event->setAccepted(State == 0 || action != Qt::IgnoreAction);
}

void Navrix_ControlPrivate::DragLeave()
{
    QMimeData* data = dragOverData.data();
    dragOverData.clear();
    int effect = 0;
    qint16 button = ButtonCode(QGuiApplication::mouseButtons());
    qint16 shift = ShiftCode(QGuiApplication::keyboardModifiers());
    const QPointF at = q->mapFromGlobal(QPointF(QCursor::pos()));
    float x = float(at.x()), y = float(at.y());
    qint16 state = 1;
    emit q->OLEDragOver(data, effect, button, shift, x, y, state);
}

void Navrix_ControlPrivate::DragDrop(QDropEvent* event)
{
    dragOverData.clear();
    QMimeData* data = const_cast<QMimeData*>(event->mimeData());
    const QPointer<Navrix_Control> alive(q);
    int effect = int(event->dropAction());
    qint16 button = ButtonCode(event->buttons());
    qint16 shift = ShiftCode(event->modifiers());
    float x = float(event->position().x()), y = float(event->position().y());
    emit q->OLEDragDrop(data, effect, button, shift, x, y);
    if (!alive)
        return;
    const Qt::DropAction action = ChosenEffect(effect, event->possibleActions(), event->dropAction());
    event->setDropAction(action);
    event->setAccepted(action != Qt::IgnoreAction);
}

// ---------------------------------------------------------------------------
// Widget input events

void Navrix_Control::mousePressEvent(QMouseEvent* event)
{
    Navrix_ControlPrivate& d = *d_;
    const QPointF at = event->position();
    const qint16 button = ButtonCode(event->button());
    {
        const QPointer<Navrix_Control> alive(this);
        qint16 b = button, shift = ShiftCode(event->modifiers());
        float x = float(at.x()), y = float(at.y());
        emit MouseDown(b, shift, x, y);
        if (!alive)
            return;
    }
    if (button == 1) {
        d.dragEndedPress = false;
        const VMenu* menu = d.CurrentMenu();
        const bool onItem = menu && menu->Items().ItemAt(WholePixel(float(at.x())), WholePixel(float(at.y())));
        d.dragFrom = onItem ? std::optional<QPointF>(at) : std::nullopt;
    }
    d.MouseDown(button, ShiftCode(event->modifiers()), float(at.x()), float(at.y()));
}

void Navrix_Control::mouseMoveEvent(QMouseEvent* event)
{
    Navrix_ControlPrivate& d = *d_;
    const QPointF at = event->position();
    const QPointer<Navrix_Control> alive(this);
    d.MouseMove(ButtonCode(event->buttons()), ShiftCode(event->modifiers()), float(at.x()), float(at.y()));
    if (!alive)
        return;
    if (d.dragFrom && d.Allow_OLE && (event->buttons() & Qt::LeftButton) &&
        (at - *d.dragFrom).manhattanLength() >= QApplication::startDragDistance())
        d.DragItemOut();
}

void Navrix_Control::mouseReleaseEvent(QMouseEvent* event)
{
    Navrix_ControlPrivate& d = *d_;
    const QPointF at = event->position();
    const qint16 button = ButtonCode(event->button());
    const QPointer<Navrix_Control> alive(this);
    {
        qint16 b = button, shift = ShiftCode(event->modifiers());
        float x = float(at.x()), y = float(at.y());
        emit MouseUp(b, shift, x, y);
        if (!alive)
            return;
    }
    if (button == 1) {
        d.dragFrom.reset();
        if (std::exchange(d.dragEndedPress, false))
            return;
    }
    d.MouseUp(button, ShiftCode(event->modifiers()), float(at.x()), float(at.y()));
    if (alive && button == 1 && rect().contains(at.toPoint()))
        emit Click();
}

void Navrix_Control::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the left button selects, on a double click as on a single one.
    if (event->button() != Qt::LeftButton)
        return;
    const QPointer<Navrix_Control> alive(this);
    d_->DblClick();
    if (alive)
        emit DblClick();
}

void Navrix_Control::keyPressEvent(QKeyEvent* event)
{
    const QPointer<Navrix_Control> alive(this);
    const qint16 virtualKey = VirtualKey(event->key());
    qint16 code = virtualKey, shift = ShiftCode(event->modifiers());
    emit KeyDown(code, shift);
    if (!alive)
        return;
    bool taken = virtualKey != 0 && code == 0;
    const QString text = event->text();
    if (!taken && !text.isEmpty() && text.at(0).unicode() < 0x8000) {
        qint16 ascii = qint16(text.at(0).unicode());
        emit KeyPress(ascii);
        if (!alive)
            return;
        taken = ascii == 0;
    }
    if (taken || d_->NavigationKey(event->key(), event->modifiers()))
        event->accept();
    else if (alive)
        QWidget::keyPressEvent(event);
}

void Navrix_Control::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return QWidget::keyReleaseEvent(event);
    qint16 code = VirtualKey(event->key()), shift = ShiftCode(event->modifiers());
    emit KeyUp(code, shift);
}

void Navrix_Control::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    d_->AnnounceFocus();
    update();
}

void Navrix_Control::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool Navrix_Control::event(QEvent* event)
{
    if (event->type() == QEvent::Shortcut) {
        const int id = static_cast<QShortcutEvent*>(event)->shortcutId();
        for (const auto& [shortcut, menu] : d_->mnemonics) {
            if (shortcut != id)
                continue;
            const QPointer<Navrix_Control> alive(this);
            setFocus(Qt::ShortcutFocusReason);
            d_->focusOnCaption = true;
            d_->ClickMenu(menu);
            if (alive) {
                d_->AnnounceFocus();
                update();
            }
            return true;
        }
    }
    return QWidget::event(event);
}

void Navrix_Control::dragEnterEvent(QDragEnterEvent* event)
{
    d_->DragOver(event, 0);
}

void Navrix_Control::dragMoveEvent(QDragMoveEvent* event)
{
    d_->DragOver(event, 2);
}

void Navrix_Control::dragLeaveEvent(QDragLeaveEvent*)
{
    d_->DragLeave();
}

void Navrix_Control::dropEvent(QDropEvent* event)
{
    d_->DragDrop(event);
}

}  // namespace lumeth
