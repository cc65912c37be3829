// The common part of the property pages: the selection, the changed flag,
// fields placed in twips, and reading and writing properties by name.
#include <lumeth/PropertyPage.h>

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVariant>

#include <climits>
#include <cmath>

namespace lumeth {

PropertyPage::PropertyPage(const QString& caption, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(caption);
    setFixedSize(Pixels(kWidthTwips), Pixels(kHeightTwips));
}

int PropertyPage::Pixels(int twips)
{
    return int(std::lround(double(twips) / kTwipsPerPixel));
}

std::optional<int> PropertyPage::ToInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong whole = trimmed.toLongLong(&ok);
    if (ok)
        return whole >= INT_MIN && whole <= INT_MAX ? std::optional<int>(int(whole)) : std::nullopt;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value);
    if (rounded < INT_MIN || rounded > INT_MAX)
        return std::nullopt;
    return int(rounded);
}

void PropertyPage::setSelectedControls(const QList<QObject*>& controls)
{
    controls_.clear();
    for (QObject* control : controls)
        controls_.append(control);
    SelectionChanged();
    setChanged(false);
}

QList<QObject*> PropertyPage::SelectedControls() const
{
    QList<QObject*> out;
    for (const QPointer<QObject>& control : controls_)
        if (control)
            out.append(control.data());
    return out;
}

QObject* PropertyPage::FirstControl() const
{
    return controls_.isEmpty() ? nullptr : controls_.first().data();
}

void PropertyPage::setChanged(bool changed)
{
    if (changed_ == changed)
        return;
    changed_ = changed;
    emit changedChanged(changed);
}

QLabel* PropertyPage::AddLabel(const QString& name, int x, int y, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->move(Pixels(x), Pixels(y));
    label->adjustSize();
    return label;
}

QLineEdit* PropertyPage::AddTextBox(const QString& name, int x, int y, int width, int height)
{
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setGeometry(Pixels(x), Pixels(y), Pixels(width), Pixels(height));
    connect(box, &QLineEdit::textEdited, this, [this] { setChanged(true); });
    return box;
}

void PropertyPage::ShowProperty(QLineEdit* box, const char* property) const
{
    const QObject* control = FirstControl();
    const QVariant value = control ? control->property(property) : QVariant();
    if (value.isValid() && value.canConvert<QString>())
        box->setText(value.toString());
}

void PropertyPage::ApplyNumber(const char* property, const QLineEdit* box) const
{
    QObject* control = FirstControl();
    if (const std::optional<int> value = ToInteger(box->text()); control && value)
        control->setProperty(property, *value);
}

void PropertyPage::ApplyText(const char* property, const QLineEdit* box) const
{
    if (QObject* control = FirstControl())
        control->setProperty(property, box->text());
}

}  // namespace lumeth
