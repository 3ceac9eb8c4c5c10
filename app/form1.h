#pragma once
// The main window: the two image views, the toolbox, the palette grid with the mark buttons, the
// color box, and the menus. It loads the source, starts the reduction, edits the working palette
// (the palette of g_finalBitmap) and saves the final image.
#include <QImage>
#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "bitmap.h"
#include "color.h"
#include "dialogs.h"
#include "entrymoves.h"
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
    // Options > Tile Palettes: the tile size and the sub-palettes Reduce Colors uses, remembered;
    // the grid shows the sub-palettes chosen.
    void tile_palettes_dialog();
    // Shows on the grid the sub-palettes chosen now, and on the final view the tiles the final
    // image was made with.
    void show_tile_palettes();
    // The tile under the final view's pointer (at zoom 4 or more) outlined, and its sub-palette
    // highlighted in the grid; none when p_over is false.
    void mark_tile_under_pointer(bool p_over, int p_x, int p_y);
    int transparentEntry() const { return i_transparentEntry; }
    void setTransparentEntry(int p_entry);

    // Whether the final image (its pixels or colors) changed since it was last saved: derived from
    // the content versions, never kept beside them. False without a final image.
    bool finalNotSaved() const;
    // The final image as shown now counts as saved (what a successful save does).
    void set_final_saved();

    // Palette > Sort Selected by Hue, Lightness or Usage: reorders the selected entries that are
    // not "Don't Change" (nor the entry of transparent pixels), each with its color and mark, and
    // the final image's indices follow, so the picture stays as it is.
    enum sort_key { sort_by_hue, sort_by_lightness, sort_by_usage };
    void sort_selected(sort_key p_key);
    // Palette > Select Unused: selects every entry that no pixel of the final image uses.
    void select_unused();
    // Entries p_a and p_b change places, with colors, marks and the final image's indices; the
    // selection and the color box go with the entry at p_a. Ctrl+drag on the grid, Alt+arrows.
    void swap_entries(int p_a, int p_b);
    // Alt+Left (-1) and Alt+Right (+1): the single selected entry changes places with its
    // neighbour.
    void move_selected_entry(int p_step);
    // Pixels of each entry in the final image (all zero without one).
    const vendrix::entry_usage& entryUsage();
    // The status line's text for palette entry p_entry, and for pixel (p_x, p_y) of the source
    // or the final image.
    QString entry_status(int p_entry);
    QString source_pixel_status(int p_x, int p_y) const;
    QString final_pixel_status(int p_x, int p_y) const;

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
    QAction* i_menuOptionsPerceptualColors;
    QAction* i_menuOptionsTilePalettes;
    // The tile sub-palettes the final image was made with (i_tilePalettes 0: none).
    vendrix::hardware_options i_finalTiles;
    QAction* i_menuOptionsZoomIn;
    QAction* i_menuOptionsZoomOut;
    QAction* i_menuOptionsActualSize;
    QAction* i_menuOptionsTransparentPixels;
    QAction* i_menuOptionsHighlightSelected;
    QMenu* i_menuPalette;
    QAction* i_menuPaletteMerger;
    QAction* i_menuPaletteSortByHue;
    QAction* i_menuPaletteSortByLightness;
    QAction* i_menuPaletteSortByUsage;
    QAction* i_menuPaletteSelectUnused;
    // Alt+Left and Alt+Right on the window: no menu item of their own.
    QAction* i_moveEntryLeftAction;
    QAction* i_moveEntryRightAction;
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
    // The Palette menu's arrangement items, Options > Highlight Selected Entries and the keys that
    // move entries.
    void create_arrangement_menus();
    void hook_arrangement_events();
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

    // Makes the right view's copy of the final image (or none) and its extent.
    void make_final_view();

    // What an edit changes: marks only, colors, or the final image's pixels (with colors).
    enum edit_kind { edit_marks, edit_colors, edit_pixels };
    // The one path of every change to the working palette, its marks or the final image: keeps
    // the state before, runs p_apply, records the undo step p_change when something changed, and
    // shows the result in the views, the grid and the color box. Colors and pixels are saved
    // content: such an edit makes the final image unsaved.
    void edit(const QString& p_change, edit_kind p_kind, const std::function<void()>& p_apply);
    // Moves the working palette's entries by p_moves as one edit named p_change; nothing when
    // p_moves moves nothing.
    void move_entries(const vendrix::entry_moves& p_moves, const QString& p_change);
    // The entry that stands for transparent pixels in the final image, or -1: it keeps its index.
    int pinned_entry() const;
    // After the grid's selection changed: the mark buttons, the color box's entry when
    // p_followEnd, and the highlight in the final view.
    void selection_changed(bool p_followEnd);
    // Grid keys: arrows move the selection, Shift+arrows extend it.
    bool i_palettePanel_KeyPress(const QKeyEvent& p_key);
    void i_palettePanel_MouseDown(const mouseevent& e);
    // The status line while the pointer is over the grid or a view.
    void show_status(const QString& p_text);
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
    // Reads what the window remembers between runs; stores the window's geometry and the working
    // palette with its marks.
    void restore_settings();
    void store_window_state();
    // Derives every enabled state from the window's data; called after every change.
    void update_actions();
    // The final image (or the working palette it is shown with) changed: a new content version.
    void final_image_edited();
    // Shows the color of the entry in the index field as the working palette holds it, after the
    // palette changed under the color box (a reduction, the merger).
    void refresh_color_box();

    // Color box and grid handlers.
    void i_colorIndexNumber_ValueChanged(int p_value);
    void color_component_changed(int p_channel, int p_value);
    void mark_selected(void (vendrix::palette::*p_setter)(int), QRadioButton* p_clicked);
    void i_palettePanel_MouseMove(const mouseevent& e);
    void i_palettePanel_MouseUp(const mouseevent& e);
    void i_leftBitmapPanel_MouseMove(const mouseevent& e);
    void i_leftBitmapPanel_MouseUp(const mouseevent& e);
    void i_rightBitmapPanel_MouseMove(const mouseevent& e);
    void bitmap_panel_OnScroll(bitmappanel* p_sender);
    void set_preview_color(const vendrix::color& p_color);
    void set_color_fields(const vendrix::color& p_color);
    // Picker mode is kept by the menu item's check mark; the button shows it.
    bool picker_on() const;
    void set_picker_on(bool p_on);
    // True when p_key is the shortcut of an item in the window's menus.
    bool is_menu_shortcut(const QKeyEvent& p_key) const;

    vendrix::palette& working_palette();

    QWidget* i_client;
    // The client size and view width as designed: the window's smallest; what the client area has
    // beyond it goes to the two views, half each.
    QSize i_designClientSize;
    int i_designViewWidth = 0;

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
    // Pixels of each entry of the final image; none until asked for since the image changed.
    std::optional<vendrix::entry_usage> i_entryUsage;
    // The entry a Ctrl+drag on the grid moves, or -1.
    int i_entryDragFrom = -1;
    // The final image as the history holds it; null while none has been copied since it changed.
    std::shared_ptr<const vendrix::bitmap> i_finalSnapshot;
    // The saved content the window shows now, and the one last saved (undohistory::state); the
    // final image is unsaved when they differ.
    std::uint64_t i_contentVersion = 0;
    std::uint64_t i_savedVersion = 0;
    std::uint64_t i_lastVersion = 0;
};

}  // namespace vendrix_win
