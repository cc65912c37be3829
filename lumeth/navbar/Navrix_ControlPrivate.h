// The state behind a Navrix_Control: its two drawing surfaces, the menu
// collection, the cursor fields, the flags of loading and repainting, and
// the mouse and drag-and-drop handlers of the drawing surface.
#pragma once

#include "navbar/Menus.h"
#include "platform/Surface.h"

#include <lumeth/Container.h>
#include <lumeth/Navrix_Control.h>

#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QDrag;
class QDropEvent;
class QMimeData;

namespace lumeth {

class Navrix_ControlPrivate {
public:
    static constexpr int kButtonHeight = 18;
    static constexpr int kCacheResetHeight = 69;
    static constexpr int kCacheIconsTop = 68;

    explicit Navrix_ControlPrivate(Navrix_Control* control);

    VMenu* CurrentMenu() const { return menus->Item(MenuCur); }
    MenuItem* CurrentItem() const;
    void Report(const QString& name);
    // Runs the paint handler; with `clearFirst` the surface is cleared before.
    // Nothing while Loading; deferred to the end of a PaintBatch.
    void Repaint(bool clearFirst = false);
    // Rebuilds the icon cache, except while loading (loading ends with it).
    void RebuildCache();
    // Gives the picture delivered for download request `requestName` to its item.
    void AsyncReadComplete(const QString& requestName, const QImage& picture);
    // Device pixels per logical pixel that the surfaces are drawn at: the
    // widget's ratio, rounded up to a whole number.
    int PixelRatio() const;
    // The resize handler: surfaces to the widget's size and pixel ratio,
    // cleared, repainted.
    void Resize();
    // A fresh, empty menu collection on the two surfaces.
    void ResetMenus();
    // Surface colours, glyphs and look from the widget's palette, font and look.
    void ApplyLook();
    int AnimationTime() const;
    bool ProbeContainer() { return container->ProbeEmbedIcons(); }
    void InitDefaultIcon();

    // Mouse handlers of picMenu. Button: 1 left, 2 right, 4 middle; Shift:
    // 1 Shift, 2 Ctrl, 4 Alt; x, y in pixels.
    void MouseDown(qint16 Button, qint16 Shift, float x, float y);
    void MouseMove(qint16 Button, qint16 Shift, float x, float y);
    void MouseUp(qint16 Button, qint16 Shift, float x, float y);
    // The double click: a left button down at the cursor's position.
    void DblClick();
    // Menus::MouseProcess at (x, y) rounded to whole pixels (halves to even);
    // nothing while an animation or another mouse event is being processed.
    int MouseProcess(int iMousePosition, float x, float y, int& lHitType);

    // Raises the change signals of the Qt-style properties whose values
    // differ from those last announced; nothing while loading, inside a
    // PaintBatch (its end does it) or while a picture is delivered.
    void Notify();
    // Sets the highlighted item and announces it.
    void SetHighlight(int item);
    // The events and the change of a click on menu `menu`'s button:
    // BeforeMenuClick, BeforeMenuClick2 (a cancel ends it), MenuCur, MenuClick.
    void ClickMenu(int menu);
    // Raises MenuItemClick for `item`, then MouseMove at (0, 0), as the end
    // of a mouse click on it does.
    void ClickItem(int item);
    // Scrolls the current menu's column, as its arrows do, until `item` is whole.
    void ScrollTo(int item);
    // Acts on a navigation key; false when the key is not one of the bar's.
    bool NavigationKey(int key, Qt::KeyboardModifiers modifiers);
    // Where the focus frame goes: around the open menu's caption or the
    // highlighted item; null when that is not shown.
    QRect FocusRect() const;
    // Registers the '&' letters of the menu captions as shortcuts of the window.
    void UpdateMnemonics();
    // Tells assistive technology where the focus now rests.
    void AnnounceFocus();

    // Drag-and-drop handlers of picMenu. StartDrag fills Data (always
    // cleared first) and raises OLEStartDrag, only with Allow_OLE.
    void StartDrag(QMimeData* Data, int& AllowedEffects);
    void CompleteDrag(int Effect);
    // Runs a drag of the current item from the point where the left button
    // went down; returns when it is dropped or cancelled.
    void DragItemOut();
    // Raises OLEDragOver (State 0 enter, 1 leave, 2 over) or OLEDragDrop for
    // a platform drag event and accepts it with the effect the host left.
    void DragOver(QDropEvent* event, qint16 State);
    void DragLeave();
    void DragDrop(QDropEvent* event);
    // The drag text of the current item.
    QString DragText();

    Navrix_Control* q;
    Surface picMenu;
    Surface picCache;
    QImage imgUp;
    QImage imgDown;
    std::unique_ptr<Menus> menus;

    int MenusMax = 0;
    int MenuCur = 0;
    int MenuStartup = 0;
    QString MenuCaption;
    QString MenuTag;
    int MenuItemsMax = 0;
    int MenuItemCur = 0;
    mutable QString MenuItemCaption;
    QImage DefaultIcon;
    bool Allow_OLE = false;
    int WhatsThisHelpID = 0;
    QString ToolTipText;
    qint16 MousePointer = 0;
    bool Enabled = false;
    bool AutoRedraw = false;
    bool ClipControls = false;
    bool Loading = false;
    bool AsyncPictureBusy = false;
    bool EmbedIcons = true;
    Navrix_Control::Look look = Navrix_Control::Classic;

    Container defaultContainer;
    Container* container = &defaultContainer;

    // Widget size that the surfaces were last made for.
    QSize sizedTo{-1, -1};

    // Repaints asked for inside a PaintBatch run once at its end.
    int paintBatch = 0;
    bool pendingPaint = false;
    bool pendingClear = false;

    // Keyboard focus on the open menu's caption rather than on an item.
    bool focusOnCaption = true;
    // Shortcut ids of the menu captions' mnemonics, with their menus.
    std::vector<std::pair<int, int>> mnemonics;
    // Values of the Qt-style properties last announced.
    int notifiedMenu = 0;
    int notifiedItem = 0;
    int notifiedMenus = 0;
    int notifiedItems = 0;

    // Set while the bar paints (and may animate) or processes a mouse event.
    bool busy = false;
    // Where the left button went down on an item, from which a drag may start.
    std::optional<QPointF> dragFrom;
    // A drag ended the press: the button up that may still come is no click.
    bool dragEndedPress = false;
    // The data of the drag over the bar, for the leave notification.
    QPointer<QMimeData> dragOverData;
    // Runs a drag (replaceable by tests); returns the effect of the drop.
    std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed)> execDrag;
};

// Defers the repaints of a run of setter calls to one repaint at the end.
class PaintBatch {
public:
    explicit PaintBatch(Navrix_ControlPrivate& d) : d_(d) { ++d_.paintBatch; }
    ~PaintBatch();
    PaintBatch(const PaintBatch&) = delete;
    PaintBatch& operator=(const PaintBatch&) = delete;

private:
    Navrix_ControlPrivate& d_;
};

// Reaches the internals of a control (for the library's own tests and tools).
class Navrix_ControlAccess {
public:
    static Navrix_ControlPrivate& Of(Navrix_Control& control) { return *control.d_; }
};

}  // namespace lumeth
