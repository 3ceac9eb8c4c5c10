#pragma once
// The dialog of Options > Dithering Strength: the level of the dithering (for Floyd–Steinberg the
// share of the error carried on, for the ordered pattern its strength) and the size of the
// ordered pattern.
#include <QDialog>

class QComboBox;
class QPushButton;
class QSpinBox;

namespace vendrix_win {

class ditheringdialog : public QDialog {
    Q_OBJECT
public:
    explicit ditheringdialog(QWidget* p_parent = nullptr);

    // 0..100.
    int level() const;
    void setLevel(int p_level);
    // 2, 4 or 8.
    int matrixSize() const;
    void setMatrixSize(int p_size);

    QSpinBox* i_levelNumber;
    QComboBox* i_matrixChoice;
    QPushButton* i_okButton;
    QPushButton* i_cancelButton;
};

}  // namespace vendrix_win
