#pragma once
// The dialog of Options > Transparent Pixels: whether transparent source pixels (alpha below 128)
// keep a palette entry of their own in the reduction, and which one.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace vendrix_win {

class transparentdialog : public QDialog {
    Q_OBJECT
public:
    explicit transparentdialog(QWidget* p_parent = nullptr);

    // The chosen entry, 0..255, or -1 when transparent pixels keep no entry.
    int entry() const;
    void setEntry(int p_entry);

    QCheckBox* i_useEntryCheck;
    QSpinBox* i_entryNumber;
    QLabel* i_noteLabel;
    QPushButton* i_okButton;
    QPushButton* i_cancelButton;
};

}  // namespace vendrix_win
