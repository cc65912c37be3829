// Navrix_Control: a vertical navigation bar of menus (groups), each shown as
// a caption button, the current one listing its items as 32 x 32 icons with
// captions. The host addresses one menu and one item at a time through the
// cursor MenuCur / MenuItemCur; every per-menu and per-item property reads or
// writes the object under the cursor. Nothing is ever thrown to the host: a
// cursor that points at nothing reads as empty and ignores writes, and the
// only complaint is the out-of-range MenuItemCur message with a beep.
//
// A new control starts with one menu "Menu1" holding one item "Item". The
// bar saves itself into a PropertyBag (WriteProperties) and loads back
// (ReadProperties). It talks to its form through a Container; without one it
// uses a built-in default. All calls belong on the GUI thread.
//
// The mouse: a left button down on a menu button raises BeforeMenuClick and
// BeforeMenuClick2 (a handler that sets bCancel keeps the open menu), opens
// the menu and raises MenuClick; a left click on an item (down and up on the
// same item) raises MenuItemClick; a click on a scroll arrow scrolls the
// column by one item; every move raises MouseMove. In the mouse events
// Button is 1 left, 2 right, 4 middle (held buttons added up in MouseMove)
// and Shift is 1 Shift, 2 Ctrl, 4 Alt; x and y are pixels.
//
// Drag and drop: with Allow_OLE set, dragging an item out (the left button
// pressed on an item and held past the platform's drag distance) carries the
// current item as the text "OUTLOOK_BM" CR LF caption CR LF tag; drags over
// and drops on the bar are passed to the host as OLEDragOver and
// OLEDragDrop. Effects are Qt::DropAction values (0 none, 1 copy, 2 move,
// 4 link); a handler that sets Effect to 0 refuses the drop. OLEDragOver's
// State is 0 enter, 1 leave, 2 over; on leave Data is the data of the drag
// that entered, or null.
//
// The keyboard: the bar takes focus by Tab and by click. Focus rests on the
// open menu's caption or on the highlighted item, and the style's focus frame
// shows where. Up and Down move the highlight over the open menu's items
// (scrolling the column as the arrows would; Up from the first item goes to
// the caption), Home and End go to the first and last item, Enter or Space
// clicks the highlighted item (MenuItemClick, then MouseMove at 0, 0 as after
// a mouse click). Ctrl+PgUp and Ctrl+PgDown, and
// Left and Right on the caption, open the previous or next menu with the
// events of a click on its button; so does Alt with the letter marked by '&'
// in a menu caption. KeyDown, KeyPress and KeyUp come first: a handler that
// sets KeyCode or KeyAscii to 0 takes the key from the bar. KeyCode is a
// virtual-key code (letters and digits as upper-case ASCII, 13 Enter, 32
// Space, 33 PgUp, 34 PgDown, 35 End, 36 Home, 37 to 40 Left, Up, Right, Down).
//
// Assistive technology sees the menus as page tabs and the open menu's
// items as list items, each with a press action. Item captions keep a
// contrast of at least 4.5:1 with the background, darkening white and
// yellow where needed; the highlighted caption is also underlined. All
// sizes are logical pixels; the bar paints at the screen's pixel ratio.
//
// Qt-style properties stand beside the classic ones: currentMenu (MenuCur),
// currentItem (the highlighted item of the open menu, 0 for none), menuCount
// (MenusMax), itemCount (MenuItemsMax) and look, each with a change signal.
//
// Two looks share one layout. Classic, the default, draws raised 3-D
// buttons over the palette's Dark colour with white captions. Flat draws
// plain Button faces divided by Mid lines over Base, captions in Text and
// ButtonText, and marks the open menu and the highlighted item with the
// Highlight colour (darkened where HighlightedText would not read on it):
// a style sheet's background-color, color, selection-background-color and
// selection-color restyle it. Item pictures may be icons with size
// variants (setItemIcon): the bar paints the variant made for its pixel
// ratio, so that large icons stay crisp on HiDPI screens.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class QMimeData;

namespace lumeth {

class Container;
class PropertyBag;
class Navrix_ControlPrivate;

class Navrix_Control : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int MenusMax READ MenusMax WRITE setMenusMax)
    Q_PROPERTY(int MenuCur READ MenuCur WRITE setMenuCur)
    Q_PROPERTY(int MenuStartup READ MenuStartup WRITE setMenuStartup)
    Q_PROPERTY(QString MenuCaption READ MenuCaption WRITE setMenuCaption)
    Q_PROPERTY(QString MenuItemCaption READ MenuItemCaption WRITE setMenuItemCaption)
    Q_PROPERTY(QImage MenuItemIcon READ MenuItemIcon WRITE setMenuItemIcon)
    Q_PROPERTY(QString MenuItemPictureURL READ MenuItemPictureURL WRITE setMenuItemPictureURL)
    Q_PROPERTY(QString MenuItemKey READ MenuItemKey WRITE setMenuItemKey)
    Q_PROPERTY(QString MenuItemTag READ MenuItemTag WRITE setMenuItemTag)
    Q_PROPERTY(int MenuItemsMax READ MenuItemsMax WRITE setMenuItemsMax)
    Q_PROPERTY(int MenuItemCur READ MenuItemCur WRITE setMenuItemCur)
    Q_PROPERTY(int WhatsThisHelpID READ WhatsThisHelpID WRITE setWhatsThisHelpID)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
    Q_PROPERTY(QString MenuTag READ MenuTag WRITE setMenuTag)
    Q_PROPERTY(qint16 MousePointer READ MousePointer WRITE setMousePointer)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabledProperty)
    Q_PROPERTY(QImage DefaultIcon READ DefaultIcon WRITE setDefaultIcon)
    Q_PROPERTY(bool ClipControls READ ClipControls WRITE setClipControls)
    Q_PROPERTY(bool Allow_OLE READ Allow_OLE WRITE setAllow_OLE)
    Q_PROPERTY(int currentMenu READ MenuCur WRITE setMenuCur NOTIFY currentMenuChanged)
    Q_PROPERTY(int currentItem READ currentItem WRITE setCurrentItem NOTIFY currentItemChanged)
    Q_PROPERTY(int menuCount READ MenusMax WRITE setMenusMax NOTIFY menuCountChanged)
    Q_PROPERTY(int itemCount READ MenuItemsMax WRITE setMenuItemsMax NOTIFY itemCountChanged)
    Q_PROPERTY(Look look READ look WRITE setLook NOTIFY lookChanged)
    Q_PROPERTY(QString contents READ contents WRITE setContents)

public:
    enum Look { Classic, Flat };
    Q_ENUM(Look)

    // Largest numbers of menus, of items in one menu and of items in the
    // whole bar; larger counts asked for are cut down to these.
    static constexpr int kMaxMenus = 1000;
    static constexpr int kMaxItemsPerMenu = 1000;
    static constexpr int kMaxTotalItems = 2000;

    // Creates the control with the defaults of a new instance (InitProperties).
    explicit Navrix_Control(QWidget* parent = nullptr);
    ~Navrix_Control() override;

    int MenusMax() const;
    void setMenusMax(int n);
    int MenuCur() const;
    void setMenuCur(int v);
    int MenuStartup() const;
    void setMenuStartup(int v);
    QString MenuCaption() const;
    void setMenuCaption(const QString& s);
    QString MenuItemCaption() const;
    void setMenuItemCaption(const QString& s);
    QImage MenuItemIcon() const;
    void setMenuItemIcon(const QImage& picture);
    QString MenuItemPictureURL() const;
    void setMenuItemPictureURL(const QString& s);
    QString MenuItemKey() const;
    void setMenuItemKey(const QString& s);
    QString MenuItemTag() const;
    void setMenuItemTag(const QString& s);
    int MenuItemsMax() const;
    void setMenuItemsMax(int n);
    int MenuItemCur() const;
    void setMenuItemCur(int v);
    int WhatsThisHelpID() const;
    void setWhatsThisHelpID(int v);
    QString ToolTipText() const;
    void setToolTipText(const QString& s);
    QString MenuTag() const;
    void setMenuTag(const QString& s);
    qint16 MousePointer() const;
    void setMousePointer(qint16 v);
    // Stored and saved only; it does not disable the widget (setEnabled does).
    bool Enabled() const;
    void setEnabledProperty(bool b);
    QImage DefaultIcon() const;
    void setDefaultIcon(const QImage& picture);
    bool ClipControls() const;
    void setClipControls(bool b);
    bool Allow_OLE() const;
    void setAllow_OLE(bool b);

    // The highlighted item of the open menu, 0 for none. Setting it to a
    // number outside 0 to the item count changes nothing; the column scrolls
    // to show the item.
    int currentItem() const;
    void setCurrentItem(int item);

    // The look; a value that is not a Look changes nothing.
    Look look() const;
    void setLook(Look look);

    // The picture of item `item` of menu `menu`, with its size variants;
    // the bar paints the variant for 32 x 32 at its pixel ratio. A picture
    // set through MenuItemIcon reads as an icon of that picture; an icon set
    // here reads through MenuItemIcon (and is saved) as its 32 x 32 variant
    // for ratio 2, a 64 x 64 picture. Items the bar does not have read as a
    // null icon and ignore writes.
    QIcon itemIcon(int menu, int item) const;
    void setItemIcon(int menu, int item, const QIcon& icon);

    // The whole bar in the text form of a saved bar (FilePropertyBag's
    // format), as a Qt Designer form stores it; setting it loads the bar
    // from that text, as ReadProperties does.
    QString contents() const;
    void setContents(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Rebuilds the pre-scaled icons of every item of every menu.
    Q_INVOKABLE void SetupCache();
    // Repaints the bar.
    Q_INVOKABLE void Refresh();
    // Does nothing.
    Q_INVOKABLE void ShowAboutBox();

    // Persistence. InitProperties gives the defaults of a new instance (the
    // constructor runs it); ReadProperties replaces everything with what the
    // bag holds; WriteProperties saves the whole bar.
    void InitProperties();
    void ReadProperties(PropertyBag& bag);
    void WriteProperties(PropertyBag& bag);

    // The form holding the control; it must outlive the control or be reset.
    // nullptr restores the built-in default.
    void setContainer(Container* container);
    Container& container() const;

signals:
    // Any property changed through its setter; `name` is the property's name.
    void PropertyChanged(const QString& name);

    // Changes of the Qt-style properties.
    void currentMenuChanged(int menu);
    void currentItemChanged(int item);
    void menuCountChanged(int count);
    void itemCountChanged(int count);
    void lookChanged(lumeth::Navrix_Control::Look look);

    // The event interface. Show, Hide, Resize and Paint follow the widget's
    // events; Click is a left button pressed and released on the bar,
    // DblClick a left double click; MouseDown and MouseUp come before the
    // bar handles the button.
    void Show();
    void Resize();
    void Hide();
    void Click();
    void DblClick();
    void KeyDown(qint16& KeyCode, qint16& Shift);
    void KeyPress(qint16& KeyAscii);
    void KeyUp(qint16& KeyCode, qint16& Shift);
    void MouseDown(qint16& Button, qint16& Shift, float& x, float& y);
    void MouseMove(qint16& Button, qint16& Shift, float& x, float& y);
    void MouseUp(qint16& Button, qint16& Shift, float& x, float& y);
    void Paint();
    void MenuItemClick(int& MenuNumber, int& MenuItem);
    void MenuClick(int& MenuNumber);
    void BeforeMenuClick(int& MenuNumber);
    void OLEDragDrop(QMimeData* Data, int& Effect, qint16& Button, qint16& Shift, float& x,
                     float& y);
    void OLECompleteDrag(int& Effect);
    void OLEDragOver(QMimeData* Data, int& Effect, qint16& Button, qint16& Shift, float& x,
                     float& y, qint16& State);
    void OLEStartDrag(QMimeData* Data, int& AllowedEffects);
    void BeforeMenuClick2(int OldMenuNumber, int NewMenuNumber, bool& bCancel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class Navrix_ControlAccess;
    std::unique_ptr<Navrix_ControlPrivate> d_;
};

}  // namespace lumeth
