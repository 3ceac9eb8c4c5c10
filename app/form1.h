#pragma once
// The main window: the two image views, the toolbox, the palette grid with the mark buttons, the
// color box, and the menus. It loads the source, starts the reduction, edits the working palette
// (the palette of g_finalBitmap) and saves the final image.
#include <QImage>
#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "bitmap.h"
#include "color.h"
#include "dialogs.h"
#include "mouseevent.h"
#include "palettepanelinterface.h"
#include "reductionworker/sourceloadthread.h"
#include "undohistory.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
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
    enum LoadResult { load_succeeded, load_failed, load_cancelled };
    // Loads p_fileName as the source, as Load Source does after its dialog (also for a dropped
    // file, File > Open Recent and a file named on the command line), on the worker thread under
    // a progress window when it takes long. On failure shows the load error box and leaves no
    // source, or keeps the source when p_keepSourceOnFailure; a cancelled load changes nothing.
    LoadResult load_source(const QString& p_fileName, bool p_keepSourceOnFailure = false);
    // How loads read their files: create_load unless a test puts a controllable one here.
    sourceloadthread::loader i_sourceLoader;
    // The format Save Final writes p_fileName in, with filter p_filterIndex chosen.
    static vendrix::bitmap::FileType save_file_type(const QString& p_fileName, int p_filterIndex);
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

    // Zoom of both views (bitmappanel::ZOOM_LEVELS). Keys and menu items zoom around the middle
    // of the views; the wheel with Ctrl around the pixel under the pointer.
    int zoom() const;
    void zoom_in();
    void zoom_out();
    void zoom_actual_size();
    // Shows both views at p_zoom, keeping the image point under p_anchor (client pixels of
    // p_anchorView) in place; the other view keeps the same image position when scrolling is
    // simultaneous, else the point in its middle.
    void set_zoom(int p_zoom, bitmappanel* p_anchorView, const QPoint& p_anchor);

    // Undo and redo of the changes to the working palette and the final image.
    void undo();
    void redo();
    undohistory i_history;

    // Options > Transparent Pixels: the entry transparent source pixels become (-1: none).
    void transparent_pixels_dialog();
    // Options > Dithering Strength: the level and the size of the ordered pattern, remembered.
    void dithering_strength_dialog();
    // The dithering Reduce Colors runs: the method checked under Options > Dithering, with the
    // remembered strength.
    vendrix::dither_options chosen_dithering() const;
    int transparentEntry() const { return i_transparentEntry; }
    void setTransparentEntry(int p_entry);

    // File > Open Recent: the sources listed, the most recent first.
    QStringList recentSources() const { return i_recentSources; }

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
    QMenu* i_menuFileOpenRecent;
    QAction* i_menuFileSave;
    QAction* i_menuFileExit;
    QMenu* i_menuEdit;
    QAction* i_menuEditUndo;
    QAction* i_menuEditRedo;
    QMenu* i_menuOptions;
    QAction* i_menuOptionsSimultaneousScrolling;
    QAction* i_menuOptionsRefineColors;
    QMenu* i_menuOptionsDithering;
    QAction* i_menuOptionsDitheringNone;
    QAction* i_menuOptionsDitheringFloydSteinberg;
    QAction* i_menuOptionsDitheringOrdered;
    QAction* i_menuOptionsDitheringStrength;
    QAction* i_menuOptionsZoomIn;
    QAction* i_menuOptionsZoomOut;
    QAction* i_menuOptionsActualSize;
    QAction* i_menuOptionsTransparentPixels;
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
    void dragEnterEvent(QDragEnterEvent* p_event) override;
    void dropEvent(QDropEvent* p_event) override;

private:
    void create_controls();
    void create_menus();
    void hook_events();
    void Form1_Load();
    void Form1_Resize();

    // Runs the color reduction of g_sourceBitmap into g_finalBitmap in the reduction worker,
    // with its progress window.
    void run_reduction();
    // Commits a number being typed into a field of the color box.
    void commit_color_box();
    // Before a reduction of a source with transparent pixels and no entry chosen for them: asks
    // whether to choose one (once per source when the answer is no). False when the user
    // cancelled the reduction.
    bool transparent_pixels_choice();
    // Shows the palette merger modally on g_rightPalette; true when it closed with OK.
    bool show_palette_merger();

    // Shows the final image (or none) in the right view after a reduction.
    void show_final_image();
    // Makes the right view's copy of the final image (or none) and its extent.
    void make_final_view();
    // After a successful load of p_fileName: the recent list, the folder of the load dialog and
    // the save dialog's suggestion.
    void source_loaded(const QString& p_fileName);
    // Rebuilds File > Open Recent from i_recentSources.
    void fill_recent_menu();
    // The local file of a drag's data that a drop would load; empty when there is none.
    static QString dropped_file(const QDropEvent& p_event);

    // The state of the working palette and the final image, for the history; none when the final
    // image cannot be kept (too large for the history, or no memory for its copy), and then the
    // history is emptied, since the states in it could no longer be told apart from this one.
    std::optional<undohistory::state> current_state();
    // Puts p_state in place of the working palette and the final image.
    void restore_state(const undohistory::state& p_state);
    // Records p_before in the history as the state before p_change when the window's state
    // differs from it now.
    void record_if_changed(std::optional<undohistory::state> p_before, const QString& p_change);
    // Shows the window's state after the history put another one in place.
    void show_restored_state(bool p_finalChanged);
    // Ctrl+wheel over a view: zooms p_steps levels around p_client.
    void zoom_by_wheel(bitmappanel* p_sender, int p_steps, const QPoint& p_client);
    // Reads what the window remembers between runs; stores the window's geometry.
    void restore_settings();
    void store_window_geometry();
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

    int i_transparentEntry = -1;
    // Whether the source has transparent pixels: -1 not looked at yet, 0 no, 1 yes.
    int i_sourceTransparency = -1;
    // The user chose to reduce this source's transparent pixels as if opaque.
    bool i_opaqueReductionChosen = false;
    // Set while the reduction worker owns the working palette.
    bool i_reductionRunning = false;
    QStringList i_recentSources;
    // How the current source was stored (bitmap::FileType), or -1 before a source was loaded.
    int i_sourceFileType = -1;
    // The final image as the history holds it; null while none has been copied since it changed.
    std::shared_ptr<const vendrix::bitmap> i_finalSnapshot;
    // The saved content the window shows now, and the one last saved (undohistory::state).
    std::uint64_t i_contentVersion = 0;
    std::uint64_t i_savedVersion = 0;
    std::uint64_t i_lastVersion = 0;
};

}  // namespace vendrix_win
