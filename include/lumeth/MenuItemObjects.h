// MenuItemObjects: the property page of the current item: its caption, key,
// tag and icon. Browse... picks an icon file; the picture reaches the
// control only on apply. Applies MenuItemCaption, MenuItemIcon, MenuItemKey,
// then MenuItemTag.
#pragma once

#include <lumeth/PropertyPage.h>

#include <QImage>

#include <functional>
#include <optional>

class QFileDialog;
class QPushButton;

namespace lumeth {

class MenuItemObjects : public PropertyPage {
    Q_OBJECT

public:
    // Runs the file-open dialog; the chosen file, or nothing when cancelled.
    using DialogRunner = std::function<std::optional<QString>(QFileDialog& dialog)>;

    explicit MenuItemObjects(QWidget* parent = nullptr);

    void SelectionChanged() override;
    void ApplyChanges() override;

    // The picture shown, which apply gives to the item.
    const QImage& Picture() const { return picture_; }
    // Replaces how the file dialog is run (by default: modally, on screen).
    void setDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }
    // The Browse... button's action: shows the file-open dialog (title "Open
    // Picture (bmp)", filter "IconFiles(*.ico)", file name "*.ico", default
    // suffix "bmp") and loads the chosen file into the picture.
    void Browse();

private:
    void ShowPicture(const QImage& picture);

    QLineEdit* txtMenuItemCaption_;
    QLineEdit* txtMenuItemKey_;
    QLineEdit* txtMenuItemTag_;
    QLabel* imgPicture_;
    QPushButton* cmdBrowse_;
    QImage picture_;
    DialogRunner runDialog_;
};

}  // namespace lumeth
