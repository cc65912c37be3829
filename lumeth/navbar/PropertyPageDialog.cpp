// The property-page dialog: the three pages as tabs, Apply, OK and Cancel.
#include <lumeth/PropertyPageDialog.h>

#include <lumeth/MenuItemObjects.h>
#include <lumeth/MenuObjects.h>
#include <lumeth/Menues.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumeth {

PropertyPageDialog::PropertyPageDialog(const QList<QObject*>& controls, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Property Pages"));
    menues_ = new Menues;
    menuObjects_ = new MenuObjects;
    menuItemObjects_ = new MenuItemObjects;
    tabs_ = new QTabWidget(this);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    for (PropertyPage* page : Pages()) {
        tabs_->addTab(page, page->windowTitle());
        page->setSelectedControls(controls);
        connect(page, &PropertyPage::changedChanged, this, &PropertyPageDialog::UpdateApply);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons_);
    connect(buttons_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &PropertyPageDialog::Apply);
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    UpdateApply();
}

QList<PropertyPage*> PropertyPageDialog::Pages() const
{
    return {menues_, menuObjects_, menuItemObjects_};
}

void PropertyPageDialog::Apply()
{
    for (PropertyPage* page : Pages()) {
        if (!page->Changed())
            continue;
        page->ApplyChanges();
        page->setChanged(false);
    }
    for (PropertyPage* page : Pages())
        page->setSelectedControls(page->SelectedControls());
}

void PropertyPageDialog::UpdateApply()
{
    bool changed = false;
    for (const PropertyPage* page : Pages())
        changed = changed || page->Changed();
    buttons_->button(QDialogButtonBox::Apply)->setEnabled(changed);
}

}  // namespace lumeth
