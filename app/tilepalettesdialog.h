#pragma once
// The dialog of Options > Tile Palettes: whether every tile takes one sub-palette, the tile size,
// and the number and size of the sub-palettes.
#include <QDialog>

#include "tileoptions.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace vendrix_win {

class tilepalettesdialog : public QDialog {
    Q_OBJECT
public:
    explicit tilepalettesdialog(QWidget* p_parent = nullptr);

    // The tile fields of p_options (i_tilePalettes 0: off).
    void setChoice(const vendrix::hardware_options& p_options);
    vendrix::hardware_options choice() const;

    QCheckBox* i_onBox;
    QSpinBox* i_countNumber;
    QSpinBox* i_sizeNumber;
    QSpinBox* i_tileWidthNumber;
    QSpinBox* i_tileHeightNumber;
    QPushButton* i_okButton;

private:
    // Keeps count x size within the 256 entries and the fields enabled only when on.
    void hold_limits();
};

}  // namespace vendrix_win
