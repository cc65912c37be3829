// The MenuItemObjects property page: MenuItemCaption, MenuItemKey,
// MenuItemTag and the item's icon, chosen from a file.
#include <lumeth/MenuItemObjects.h>

#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace lumeth {

namespace {

std::optional<QString> RunModally(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

}  // namespace

MenuItemObjects::MenuItemObjects(QWidget* parent)
    : PropertyPage(tr("MenuItemObjects"), parent), runDialog_(RunModally)
{
    setObjectName(QStringLiteral("MenuItemObjects"));
    AddLabel(QStringLiteral("lblMenuItemCaption"), 90, 120, tr("MenuItemCaption:"));
    txtMenuItemCaption_ = AddTextBox(QStringLiteral("txtMenuItemCaption"), 90, 370, 1830, 330);
    AddLabel(QStringLiteral("lblMenuItemKey"), 3240, 90, tr("MenuItemKey:"));
    txtMenuItemKey_ = AddTextBox(QStringLiteral("txtMenuItemKey"), 3240, 345, 1830, 330);
    AddLabel(QStringLiteral("lblMenuItemTag"), 3240, 900, tr("MenuItemTag:"));
    txtMenuItemTag_ = AddTextBox(QStringLiteral("txtMenuItemTag"), 3240, 1155, 1830, 330);
    AddLabel(QStringLiteral("Label1"), 180, 1125, tr("MenuItemPicture:"));
    imgPicture_ = new QLabel(this);
    imgPicture_->setObjectName(QStringLiteral("imgPicture"));
    imgPicture_->setGeometry(Pixels(180), Pixels(1350), Pixels(480), Pixels(480));
    imgPicture_->setAlignment(Qt::AlignCenter);
    cmdBrowse_ = new QPushButton(tr("Browse..."), this);
    cmdBrowse_->setObjectName(QStringLiteral("cmdBrowse"));
    cmdBrowse_->setGeometry(Pixels(990), Pixels(1395), Pixels(1365), Pixels(375));
    connect(cmdBrowse_, &QPushButton::clicked, this, &MenuItemObjects::Browse);
}

void MenuItemObjects::SelectionChanged()
{
    ShowProperty(txtMenuItemCaption_, "MenuItemCaption");
    if (const QObject* control = FirstControl()) {
        const QVariant icon = control->property("MenuItemIcon");
        if (icon.canConvert<QImage>())
            ShowPicture(icon.value<QImage>());
    }
    ShowProperty(txtMenuItemKey_, "MenuItemKey");
    ShowProperty(txtMenuItemTag_, "MenuItemTag");
}

void MenuItemObjects::ApplyChanges()
{
    ApplyText("MenuItemCaption", txtMenuItemCaption_);
    if (QObject* control = FirstControl())
        control->setProperty("MenuItemIcon", picture_);
    ApplyText("MenuItemKey", txtMenuItemKey_);
    ApplyText("MenuItemTag", txtMenuItemTag_);
}

void MenuItemObjects::Browse()
{
    QFileDialog dialog(this, tr("Open Picture (bmp)"));
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    dialog.setNameFilter(tr("IconFiles(*.ico)"));
    dialog.selectFile(QStringLiteral("*.ico"));
    const std::optional<QString> file = runDialog_ ? runDialog_(dialog) : std::nullopt;
    if (!file)
        return;
    // A file that does not load leaves the picture as it was.
    QImageReader reader(*file);
    if (const QImage loaded = reader.read(); !loaded.isNull())
        ShowPicture(loaded);
    setChanged(true);
}

void MenuItemObjects::ShowPicture(const QImage& picture)
{
    picture_ = picture;
    if (picture.isNull()) {
        imgPicture_->clear();
        return;
    }
    imgPicture_->setPixmap(QPixmap::fromImage(
        picture.scaled(imgPicture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace lumeth
