#pragma once
// The palette merger: a modal dialog in which the user loads an external palette from a file (left
// grid, g_leftPalette), copies ranges of colors between it and a copy of the working palette
// (right grid, g_rightPalette), and saves the external palette. Only colors move; the caller hands
// the internal palette's colors back to the working palette when the dialog closes with OK.
#include <QDialog>

#include "dialogs.h"
#include "mouseevent.h"
#include "palettepanelinterface.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

namespace vendrix_win {

class panelwidget;

class palettemerger : public QDialog {
    Q_OBJECT
public:
    explicit palettemerger(QWidget* p_parent = nullptr);
    ~palettemerger() override;

    // Menu and button commands.
    void load_palette();
    void save_palette();
    void copy_right();
    void copy_left();

    // Controls, named as in the dialog's design; public so that tests can drive them.
    QLabel* i_leftPaletteLabel;
    panelwidget* i_leftPalettePanel;
    QLabel* i_rightPaletteLabel;
    panelwidget* i_rightPalettePanel;
    QPushButton* i_copyRightButton;
    QPushButton* i_copyLeftButton;
    QCheckBox* i_linkSelPosCheck;
    QPushButton* i_okButton;
    QPushButton* i_cancelButton;

    QMenuBar* i_mainMenu;
    QMenu* i_menuFile;
    QAction* i_menuFileLoad;
    QAction* i_menuFileSave;
    QAction* i_menuFileClose;

    // Made new with every dialog, so each opening starts at the first filter choice.
    filedialog i_loadPaletteDialog;
    filedialog i_savePaletteDialog;

    // Controllers of the two grids: the external palette on the left, the internal on the right.
    palettepanelinterface i_leftPaletteInterface;
    palettepanelinterface i_rightPaletteInterface;

    // The dialog's client area (below the menu bar).
    QWidget* client() const { return i_client; }

private:
    void create_controls();
    void create_menus();
    void hook_events();
    void palettemerger_Load();

    // Mouse move or release over one grid: update its selection, then give the other grid the same
    // length, and the same start when the selection positions are linked.
    void palette_panel_mouse(const mouseevent& e, bool p_release, palettepanelinterface& p_this,
                             panelwidget* p_thisPanel, palettepanelinterface& p_other, panelwidget* p_otherPanel);
    // Copies the colors of p_from's selection into p_to's palette from p_to's selection start on;
    // entries past either end of the palette are skipped.
    static void copy_selection(const palettepanelinterface& p_from, palettepanelinterface& p_to,
                               panelwidget* p_toPanel);

    QWidget* i_client;
};

}  // namespace vendrix_win
