// The about box.
#include "aboutwindow.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "applicationicon.h"
#include "designfont.h"
#include "panelwidget.h"
#include "vendrix_version.h"

namespace vendrix_win {

// Each child is placed at fixed pixel coordinates inside the fixed 242 x 174 client area, so
// moving or resizing one means checking that it does not overlap its neighbours or run past the
// edge.
aboutwindow::aboutwindow(QWidget* p_parent) : QDialog(p_parent)
{
    setObjectName(QStringLiteral("aboutwindow"));
    setWindowTitle(QStringLiteral("About Vendrix"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(242, 174);
    setModal(true);
    // This is called before any child exists, so every label and the button take the 11-pixel
    // font; only the title label sets its own font afterwards.
    use_design_font(this);

    // The OK button comes first in the tab order so that it has the focus when the window opens.
    i_closeButton = new QPushButton(QStringLiteral("OK"), this);
    i_closeButton->setGeometry(80, 144, 75, 23);
    // As the default button, OK answers Enter as well as a click.
    i_closeButton->setDefault(true);

    i_titleLabel = new QLabel(QStringLiteral("Vendrix"), this);
    i_titleLabel->setGeometry(8, 8, 128, 32);
    // The title font replaces the inherited design font for this one label only.
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    i_titleLabel->setFont(titleFont);
    i_versionLabel = new QLabel(QStringLiteral("Version: 1.1"), this);
    i_versionLabel->setGeometry(8, 40, 120, 16);
    i_buildLabel = new QLabel(QStringLiteral("Build: 0.0.0000.00"), this);
    i_buildLabel->setGeometry(8, 56, 120, 16);
    i_copywriteLabel = new QLabel(QStringLiteral("Free software for tileset artists."), this);
    i_copywriteLabel->setGeometry(8, 80, 232, 16);
    i_urlLabel = new QLabel(QStringLiteral("vendrix.example.org"), this);
    i_urlLabel->setGeometry(8, 104, 200, 16);
    // Plain text shows the address exactly as written, never interpreted as rich text.
    i_urlLabel->setTextFormat(Qt::PlainText);
    i_emailLabel = new QLabel(QStringLiteral("vendrix@example.org"), this);
    i_emailLabel->setGeometry(8, 120, 128, 16);
    i_emailLabel->setTextFormat(Qt::PlainText);
    i_imagePanel = new panelwidget(this);
    i_imagePanel->setGeometry(160, 16, 48, 48);
    // The callback draws the icon at the panel's top left corner and draws nothing while the image
    // is null, which is the case until aboutwindow_Load has run or if no icon image could be read.
    i_imagePanel->i_onPaint = [this](QPainter& p_graphics, const QRect&) {
        if (!i_iconImage.isNull())
            p_graphics.drawImage(QPoint(0, 0), i_iconImage);
    };

    // Accepting closes the modal dialog.
    connect(i_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    i_closeButton->setFocus();
    // This must come after the labels are created, because it writes into i_buildLabel.
    aboutwindow_Load();
}

QString aboutwindow::version_text()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(VENDRIX_VERSION_MAJOR)
        .arg(VENDRIX_VERSION_MINOR)
        .arg(VENDRIX_VERSION_BUILD)
        .arg(VENDRIX_VERSION_REVISION);
}

void aboutwindow::aboutwindow_Load()
{
    // Replaces the build label's initial text with the stamped version.
    i_buildLabel->setText(QStringLiteral("Build: ") + version_text());
    // Asking for 48 matches the 48 x 48 image panel.
    i_iconImage = application_icon_image(48);
}

}  // namespace vendrix_win
