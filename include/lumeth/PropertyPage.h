// PropertyPage: a design-time page that edits the first of the controls
// selected in the designer, by property name (QObject::property and
// setProperty), so that it needs nothing of the control but its Qt
// properties. A page is filled when the selection changes, marks itself
// changed on every edit, and writes itself back when asked to apply.
// Positions and sizes of its fields are given in twips, 15 to the pixel.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace lumeth {

class PropertyPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTwipsPerPixel = 15;
    // Size of every page, in twips.
    static constexpr int kWidthTwips = 5925;
    static constexpr int kHeightTwips = 3495;

    explicit PropertyPage(const QString& caption, QWidget* parent = nullptr);

    // The controls selected in the designer; the page is filled from the
    // first (SelectionChanged). Controls that go away are forgotten.
    void setSelectedControls(const QList<QObject*>& controls);
    QList<QObject*> SelectedControls() const;

    bool Changed() const { return changed_; }
    void setChanged(bool changed);

    // Fills the fields from the first selected control. A property that
    // cannot be read leaves its field as it was.
    virtual void SelectionChanged() = 0;
    // Writes the fields to the first selected control, each on its own: a
    // text that is not a number of the property's kind is not written.
    virtual void ApplyChanges() = 0;

    // The whole number a text box's text stands for, as a number property
    // takes it: blanks around it are ignored, a fraction is rounded half to
    // even; nothing for other texts and numbers beyond 32 bits.
    static std::optional<int> ToInteger(const QString& text);
    // Twips to whole pixels.
    static int Pixels(int twips);

signals:
    // The changed flag went on or off (the dialog's Apply follows it).
    void changedChanged(bool changed);

protected:
    QObject* FirstControl() const;
    // A label at (x, y) and a text box at (x, y, width x height), in twips,
    // named `name`. Editing the text box marks the page as changed.
    QLabel* AddLabel(const QString& name, int x, int y, const QString& text);
    QLineEdit* AddTextBox(const QString& name, int x, int y, int width, int height);
    // The property's value shown as text in `box`, when it can be read.
    void ShowProperty(QLineEdit* box, const char* property) const;
    // The text of `box` written to a number or a text property.
    void ApplyNumber(const char* property, const QLineEdit* box) const;
    void ApplyText(const char* property, const QLineEdit* box) const;

private:
    QList<QPointer<QObject>> controls_;
    bool changed_ = false;
};

}  // namespace lumeth
