// The dialog that sets the strength of the dithering and the size of the ordered pattern.
#include "ditheringdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "designfont.h"

namespace vendrix_win {

// Builds a 0..100 spin box and a pattern-size combo, with OK wired to accept and Cancel to reject.
// A caller sets the values, runs the dialog, and reads level() and matrixSize() back after it is
// accepted.
ditheringdialog::ditheringdialog(QWidget* p_parent) : QDialog(p_parent)
{
    setObjectName(QStringLiteral("ditheringdialog"));
    setWindowTitle(QStringLiteral("Dithering Strength"));
    // Together with SetFixedSize on the layout, this keeps the dialog at its layout's size hint,
    // so the user cannot resize it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    use_design_font(this);

    i_levelNumber = new QSpinBox(this);
    i_levelNumber->setRange(0, 100);
    i_levelNumber->setSuffix(QStringLiteral(" %"));
    i_matrixChoice = new QComboBox(this);
    // Each item carries its size as item data. matrixSize reads that data and setMatrixSize
    // searches for it, so the captions themselves are never parsed.
    for (const int size : {2, 4, 8})
        i_matrixChoice->addItem(QStringLiteral("%1 x %1").arg(size), size);
    auto* note = new QLabel(QStringLiteral("Floyd-Steinberg carries on this share of each pixel's error; the\n"
                                           "ordered pattern mixes the entries around each color this\n"
                                           "strongly. 0 % is no dithering. Pixels of exactly a palette color\n"
                                           "are never dithered."),
                            this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    i_okButton = buttons->button(QDialogButtonBox::Ok);
    i_cancelButton = buttons->button(QDialogButtonBox::Cancel);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Level:"), i_levelNumber);
    fields->addRow(QStringLiteral("Ordered &pattern:"), i_matrixChoice);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(note);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int ditheringdialog::level() const
{
    return i_levelNumber->value();
}

void ditheringdialog::setLevel(int p_level)
{
    // QSpinBox clamps values outside its 0..100 range to the nearest end of that range.
    i_levelNumber->setValue(p_level);
}

int ditheringdialog::matrixSize() const
{
    // Reads the data of the current item. The combo always holds three items, so there is a
    // current item once one has been chosen.
    return i_matrixChoice->currentData().toInt();
}

void ditheringdialog::setMatrixSize(int p_size)
{
    const int at = i_matrixChoice->findData(p_size);
    // A size that no item carries, such as 3 or 16, selects the last item, 8 x 8.
    i_matrixChoice->setCurrentIndex(at >= 0 ? at : i_matrixChoice->count() - 1);
}

}  // namespace vendrix_win
