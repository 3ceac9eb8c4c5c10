#pragma once
// The main window: the two image views, the toolbox, the palette grid with the mark buttons, the
// color box, and the menus. It loads the source, starts the reduction, edits the working palette
// (the palette of g_finalBitmap) and saves the final image.
#include <QImage>
#include <QMainWindow>

#include "color.h"
#include "dialogs.h"
#include "mouseevent.h"
#include "palettepanelinterface.h"

class QAction;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vendrix_win {

class bitmappanel;
class panelwidget;

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(QWidget* p_parent = nullptr);
    ~Form1() override;

    void load_dialog();
    // Loads p_fileName as the source image, or shows the load error box and leaves no source.
    void load_source(const QString& p_fileName);
    void save_dialog();
    void reduce_colors();
    void palette_merger_dialag();
    void about_dialog();

    // Color editing and picking.
    void color_value_changed(int p_colorIndex, const vendrix::color& p_currentColor);
    void update_color_box(const vendrix::color& p_currentColor, int p_currentIndex);
    void update_right_bitmap_palette();
    void color_dialog();
    void pick_color_left_panel(const mouseevent& e);
    void pick_color_right_panel(const mouseevent& e);

    // Controls, named as in the window's design; public so that tests can drive them.
    QGroupBox* i_leftBitmapGroupBox;
    QGroupBox* i_rightBitmapGroupBox;
    bitmappanel* i_leftBitmapPanel;
    bitmappanel* i_rightBitmapPanel;
    QGroupBox* i_toolboxGroupBox;
    QPushButton* i_loadButton;
    QPushButton* i_saveButton;
    QPushButton* i_reduceColorsButton;
    QGroupBox* i_paletteGroupBox;
    panelwidget* i_palettePanel;
    QLabel* i_markSelectedLabel;
    QRadioButton* i_markUnusableRadio;
    QRadioButton* i_markFixedRadio;
    QRadioButton* i_markOpenRadio;
    QPushButton* i_paletteMergerButton;
    QGroupBox* i_colorGroupBox;
    panelwidget* i_colorPreviewPanel;
    QLabel* i_colorIndexLabel;
    QSpinBox* i_colorIndexNumber;
    QLabel* i_colorRedLabel;
    QSpinBox* i_colorRedNumber;
    QLabel* i_colorGreenLabel;
    QSpinBox* i_colorGreenNumber;
    QLabel* i_colorBlueLabel;
    QSpinBox* i_colorBlueNumber;
    QPushButton* i_pickerButton;

    QMenu* i_menuFile;
    QAction* i_menuFileLoad;
    QAction* i_menuFileSave;
    QAction* i_menuFileExit;
    QMenu* i_menuOptions;
    QAction* i_menuOptionsSimultaneousScrolling;
    QMenu* i_menuPalette;
    QAction* i_menuPaletteMerger;
    QMenu* i_menuActions;
    QAction* i_menuActionsReduceColors;
    QAction* i_menuActionsColorPicker;
    QMenu* i_menuHelp;
    QAction* i_menuHelpAbout;

    filedialog i_loadSourceDialog;
    filedialog i_saveFinalDialog;

    palettepanelinterface i_palettePanelInterface;
    // Drawable copies of the source and final images; null when there is none.
    QImage i_leftBitmap;
    QImage i_rightBitmap;
    // Set while the program itself writes the color box's number fields.
    bool i_colorBoxUpdating = false;

    // The window's client area (below the menu bar).
    QWidget* client() const { return i_client; }

protected:
    void closeEvent(QCloseEvent* p_event) override;
    bool eventFilter(QObject* p_watched, QEvent* p_event) override;

private:
    void create_controls();
    void create_menus();
    void hook_events();
    void Form1_Load();
    void Form1_Resize();

    // Runs the color reduction of g_sourceBitmap into g_finalBitmap in the reduction worker,
    // with its progress window.
    void run_reduction();
    // Shows the palette merger modally on g_rightPalette; true when it closed with OK.
    bool show_palette_merger();

    // Shows the final image (or none) in the right view after a reduction.
    void show_final_image();
    // Derives every enabled state from the window's data; called after every change.
    void update_actions();
    // The one place that sets whether the final image has unsaved changes; without a final
    // image there is nothing unsaved.
    void set_final_saved(bool p_saved);
    // The final image (or the working palette it is shown with) changed.
    void final_image_edited();
    // Shows the color of the entry in the index field as the working palette holds it, after the
    // palette changed under the color box (a reduction, the merger).
    void refresh_color_box();

    // Color box and grid handlers.
    void i_colorIndexNumber_ValueChanged(int p_value);
    void color_component_changed(int p_channel, int p_value);
    void i_pickerButton_Click();
    void i_menuActionsColorPicker_Click();
    void mark_selected(void (vendrix::palette::*p_setter)(int), QRadioButton* p_clicked);
    void i_palettePanel_MouseMove(const mouseevent& e);
    void i_palettePanel_MouseUp(const mouseevent& e);
    void i_leftBitmapPanel_MouseMove(const mouseevent& e);
    void i_leftBitmapPanel_MouseUp(const mouseevent& e);
    void i_rightBitmapPanel_MouseMove(const mouseevent& e);
    void bitmap_panel_OnScroll(bitmappanel* p_sender);
    void set_preview_color(const vendrix::color& p_color);
    void set_color_fields(const vendrix::color& p_color);
    bool picker_on() const;
    // True when p_key is the shortcut of an item in the window's menus.
    bool is_menu_shortcut(const QKeyEvent& p_key) const;

    vendrix::palette& working_palette();

    QWidget* i_client;
};

}  // namespace vendrix_win
