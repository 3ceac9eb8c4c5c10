// The dialog that chooses the palette entry of transparent source pixels.
#include "transparentdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "designfont.h"

namespace vendrix_win {

transparentdialog::transparentdialog(QWidget* p_parent) : QDialog(p_parent)
{
    setObjectName(QStringLiteral("transparentdialog"));
    setWindowTitle(QStringLiteral("Transparent Pixels"));
    // Only the title bar and close button are asked for, with a fixed-size hint. Together with
    // SetFixedSize below, the dialog cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    use_design_font(this);

    i_useEntryCheck = new QCheckBox(QStringLiteral("&Keep transparent pixels in palette entry:"), this);
    i_entryNumber = new QSpinBox(this);
    i_entryNumber->setRange(0, 255);
    // The spin box starts disabled to match the unchecked box. From then on the toggled connection
    // keeps the two in step, including when setEntry changes the check state.
    i_entryNumber->setEnabled(false);
    i_noteLabel = new QLabel(QStringLiteral("Source pixels with alpha below 128 become this entry, which no other\n"
                                            "pixel uses; a PNG file marks it transparent. Unchecked, they are\n"
                                            "reduced by their colors as if opaque."),
                             this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buttons' pointers are kept as members so that code outside the dialog can reach OK and
    // Cancel.
    i_okButton = buttons->button(QDialogButtonBox::Ok);
    i_cancelButton = buttons->button(QDialogButtonBox::Cancel);

    auto* row = new QHBoxLayout;
    row->addWidget(i_useEntryCheck);
    row->addWidget(i_entryNumber);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(i_noteLabel);
    layout->addWidget(buttons);
    // SetFixedSize sizes the dialog to its layout's size hint, so the three-line note sets the
    // width.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(i_useEntryCheck, &QCheckBox::toggled, i_entryNumber, &QSpinBox::setEnabled);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int transparentdialog::entry() const
{
    // While the box is unchecked the spin box's value is ignored, and the answer is -1.
    return i_useEntryCheck->isChecked() ? i_entryNumber->value() : -1;
}

void transparentdialog::setEntry(int p_entry)
{
    // Any value outside 0..255 unchecks the box and resets the spin box to 0. For example,
    // setEntry(300) and setEntry(-1) both leave entry() returning -1.
    const bool used = p_entry >= 0 && p_entry <= 255;
    i_useEntryCheck->setChecked(used);
    i_entryNumber->setValue(used ? p_entry : 0);
}

}  // namespace vendrix_win
