#pragma once
// The about box: product name, version, build number, notice, addresses and the icon.
#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

namespace vendrix_win {

class panelwidget;

class aboutwindow : public QDialog {
    Q_OBJECT
public:
    explicit aboutwindow(QWidget* p_parent = nullptr);

    // "major.minor.build.revision" as stamped into the program by the build.
    static QString version_text();

    QLabel* i_titleLabel;
    QLabel* i_versionLabel;
    QLabel* i_buildLabel;
    QLabel* i_copywriteLabel;
    QLabel* i_urlLabel;
    QLabel* i_emailLabel;
    panelwidget* i_imagePanel;
    QPushButton* i_closeButton;
    QImage i_iconImage;

private:
    void aboutwindow_Load();
};

}  // namespace vendrix_win
