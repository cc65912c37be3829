// MenuObjects: the property page of the current menu: its caption, its
// item count and the current item. Applies MenuItemsMax, then MenuItemCur
// (checked against the new count), then MenuCaption.
#pragma once

#include <lumeth/PropertyPage.h>

namespace lumeth {

class MenuObjects : public PropertyPage {
    Q_OBJECT

public:
    explicit MenuObjects(QWidget* parent = nullptr);

    void SelectionChanged() override;
    void ApplyChanges() override;

private:
    QLineEdit* txtMenuCaption_;
    QLineEdit* txtMenuItemCur_;
    QLineEdit* txtMenuItemsMax_;
};

}  // namespace lumeth
