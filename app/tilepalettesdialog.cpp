// The dialog that sets the tile sub-palettes.
#include "tilepalettesdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "designfont.h"

namespace vendrix_win {

tilepalettesdialog::tilepalettesdialog(QWidget* p_parent) : QDialog(p_parent)
{
    setObjectName(QStringLiteral("tilepalettesdialog"));
    setWindowTitle(QStringLiteral("Tile Palettes"));
    // With the layout's fixed size constraint, the dialog cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    use_design_font(this);

    i_onBox = new QCheckBox(QStringLiteral("&Every tile takes its colors from one sub-palette"), this);
    i_countNumber = new QSpinBox(this);
    // The count starts at 1; off is carried by the check box, and choice turns it into 0.
    i_countNumber->setRange(1, vendrix::hardware_options::MAX_TILE_PALETTES);
    i_sizeNumber = new QSpinBox(this);
    i_sizeNumber->setRange(1, 256);
    i_tileWidthNumber = new QSpinBox(this);
    i_tileWidthNumber->setRange(1, 1024);
    i_tileHeightNumber = new QSpinBox(this);
    i_tileHeightNumber->setRange(1, 1024);
    auto* note = new QLabel(QStringLiteral("Sub-palette k is entries k x size to k x size + size - 1; the\n"
                                           "marks hold per entry, and the transparent entry is that\n"
                                           "entry of every sub-palette. The image must be a whole\n"
                                           "number of tiles."),
                            this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    i_okButton = buttons->button(QDialogButtonBox::Ok);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Tile &width:"), i_tileWidthNumber);
    fields->addRow(QStringLiteral("Tile &height:"), i_tileHeightNumber);
    fields->addRow(QStringLiteral("&Sub-palettes:"), i_countNumber);
    fields->addRow(QStringLiteral("&Colors in each:"), i_sizeNumber);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(i_onBox);
    layout->addLayout(fields);
    layout->addWidget(note);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // setChoice calls hold_limits itself, so the limits are right even though the signals are
    // connected only below.
    setChoice(vendrix::hardware_options());
    connect(i_onBox, &QCheckBox::toggled, this, [this] { hold_limits(); });
    connect(i_countNumber, &QSpinBox::valueChanged, this, [this] { hold_limits(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void tilepalettesdialog::setChoice(const vendrix::hardware_options& p_options)
{
    i_onBox->setChecked(p_options.tiles());
    // When off, the count field shows the maximum, so checking the box starts from there.
    i_countNumber->setValue(p_options.tiles() ? p_options.i_tilePalettes
                                              : vendrix::hardware_options::MAX_TILE_PALETTES);
    // The count is set first, so its valueChanged signal (once connected) has already narrowed the
    // size's maximum and a too-large stored size is clamped: count n allows at most 256 / n
    // colors.
    i_sizeNumber->setValue(p_options.i_paletteSize);
    i_tileWidthNumber->setValue(p_options.i_tileWidth);
    i_tileHeightNumber->setValue(p_options.i_tileHeight);
    hold_limits();
}

vendrix::hardware_options tilepalettesdialog::choice() const
{
    vendrix::hardware_options chosen;
    // Unchecked gives 0 whatever the count field shows; the other fields are returned as they
    // stand.
    chosen.i_tilePalettes = i_onBox->isChecked() ? i_countNumber->value() : 0;
    chosen.i_paletteSize = i_sizeNumber->value();
    chosen.i_tileWidth = i_tileWidthNumber->value();
    chosen.i_tileHeight = i_tileHeightNumber->value();
    return chosen;
}

void tilepalettesdialog::hold_limits()
{
    // Integer division keeps count × size within 256: count 3 allows 85, as 3 × 85 = 255. The
    // count is at least 1, so this never divides by zero, and lowering the maximum also lowers a
    // larger current value.
    i_sizeNumber->setMaximum(256 / i_countNumber->value());
    for (QSpinBox* field : {i_countNumber, i_sizeNumber, i_tileWidthNumber, i_tileHeightNumber})
        field->setEnabled(i_onBox->isChecked());
}

}  // namespace vendrix_win
