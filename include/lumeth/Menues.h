// Menues: the property page of the menu count, the current menu and the
// start-up menu. Applies MenuStartup, then MenusMax, then MenuCur, so that
// a new current menu can be one that the new count creates.
#pragma once

#include <lumeth/PropertyPage.h>

namespace lumeth {

class Menues : public PropertyPage {
    Q_OBJECT

public:
    explicit Menues(QWidget* parent = nullptr);

    void SelectionChanged() override;
    void ApplyChanges() override;

private:
    QLineEdit* txtMenuCur_;
    QLineEdit* txtMenusMax_;
    QLineEdit* txtMenuStartup_;
};

}  // namespace lumeth
