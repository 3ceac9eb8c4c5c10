// The palette merger dialog.
#include "palettemerger.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "designfont.h"
#include "form1.h"
#include "globals.h"
#include "paletteloader.h"
#include "palettesaver.h"
#include "panelwidget.h"
#include "stringconv.h"

namespace vendrix_win {

namespace {

// Each choice is a description followed by its patterns, separated by '|'. The first choice
// gathers every known extension and the last lets any file through.
const char* const LOAD_FILTER =
    "Known files (*.pal; *.act; *.bmp; *.pcx; *.png; *.gpl; *.hex; *.txt)|"
    "*.pal;*.act;*.bmp;*.pcx;*.png;*.gpl;*.hex;*.txt|"
    "JASC Palette files, Microsoft Palette files (*.pal)|*.pal|Adobe Color Table files (*.act)|*.act|"
    "Bitmap files (*.bmp)|*.bmp|PCX files (*.pcx)|*.pcx|PNG files (*.png)|*.png|GIMP palette files (*.gpl)|*.gpl|"
    "Hex palette files (*.hex)|*.hex|Paint.NET palette files (*.txt)|*.txt|All files|*.*";
// There are ten choices: nine formats, then All files. Both JASC and Microsoft use *.pal, so only
// the choice's index tells them apart; save_palette turns choice n into FileType(n - 1), which
// ties this order to the enum.
const char* const SAVE_FILTER =
    "As a JASC Palette file (*.pal)|*.pal|As a Microsoft Palette file (*.pal)|*.pal|"
    "As an Adobe Color Table (*.act)|*.act|As a Bitmap file (*.bmp)|*.bmp|As a PCX file (*.pcx)|*.pcx|"
    "As a PNG palette (*.png)|*.png|As a GIMP palette (*.gpl)|*.gpl|As a hex palette (*.hex)|*.hex|"
    "As a Paint.NET palette (*.txt)|*.txt|All files|*.*";
// The save choices that name a format, in the order of palettesaver::FileType.
constexpr int SAVE_FORMAT_CHOICES = 9;

// The client area's width in pixels. Both the menu bar and the client widget get this width, and
// the window is fixed to it.
constexpr int CLIENT_WIDTH = 554;

// Widens a caption to its text where the design width is too narrow for this platform's font; the
// space to the right of the two labels and of the check box is free, so nothing is covered.
void fit_text_width(QWidget* p_widget)
{
    // The size hint only ever widens the control. A caption that already fits keeps its design
    // width.
    const int wanted = p_widget->sizeHint().width();
    if (wanted > p_widget->width())
        p_widget->resize(wanted, p_widget->height());
}
// The height of the client area alone; the constructor adds the menu bar's height to it for the
// window.
constexpr int CLIENT_HEIGHT = 313;

}  // namespace

// The order of steps matters. The controls and menus must exist before hook_events stores
// callbacks that use their pointers, and the menu bar must exist before its height can place the
// client area. palettemerger_Load comes last and clears the flags on the global palettes that the
// grids already point at.
palettemerger::palettemerger(QWidget* p_parent)
    : QDialog(p_parent)
    , i_loadPaletteDialog(filedialog::open_file, QStringLiteral("Load Palette"), QString::fromLatin1(LOAD_FILTER),
                          QString())
    , i_savePaletteDialog(filedialog::save_file, QStringLiteral("Save Palette"), QString::fromLatin1(SAVE_FILTER),
                          QStringLiteral("pal"))
{
    setObjectName(QStringLiteral("palettemerger"));
    setWindowTitle(QStringLiteral("Palette Merger"));
    // A fixed dialog frame with a close box only; a dialog with an owner stays out of the task bar
    // and opens centered on it.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    use_design_font(this);
    i_loadPaletteDialog.remember_folder_as(QStringLiteral("loadPalette"));
    i_savePaletteDialog.remember_folder_as(QStringLiteral("savePalette"));
    create_controls();
    create_menus();
    // The grids point at the globals, which live until the program exits, so the pointers stay
    // valid for the dialog's whole life.
    i_leftPaletteInterface.setShownPalette(&g_leftPalette);
    i_rightPaletteInterface.setShownPalette(&g_rightPalette);
    hook_events();

    // The client area sits directly below the menu bar. For example, a 21-pixel menu bar gives a
    // fixed window of 554 by 334 pixels.
    const int menuHeight = i_mainMenu->sizeHint().height();
    i_mainMenu->setGeometry(0, 0, CLIENT_WIDTH, menuHeight);
    i_client->setGeometry(0, menuHeight, CLIENT_WIDTH, CLIENT_HEIGHT);
    setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT + menuHeight);

    palettemerger_Load();
}

palettemerger::~palettemerger() = default;

void palettemerger::create_controls()
{
    // Every control is a child of the client widget, so its design coordinates count from the top
    // of the client area rather than from the top of the window.
    i_client = new QWidget(this);
    QWidget* w = i_client;

    i_leftPaletteLabel = new QLabel(QStringLiteral("External Palette:"), w);
    i_leftPaletteLabel->setGeometry(8, 8, 88, 16);
    i_leftPalettePanel = new panelwidget(w);
    i_leftPalettePanel->setGeometry(8, 24, 248, 248);
    i_leftPalettePanel->set_single_border(true);
    i_rightPaletteLabel = new QLabel(QStringLiteral("Internal Palette:"), w);
    i_rightPaletteLabel->setGeometry(296, 8, 88, 16);
    i_rightPalettePanel = new panelwidget(w);
    i_rightPalettePanel->setGeometry(296, 24, 248, 248);
    i_rightPalettePanel->set_single_border(true);

    i_copyRightButton = new QPushButton(QStringLiteral("->"), w);
    i_copyRightButton->setGeometry(264, 80, 24, 56);
    i_copyLeftButton = new QPushButton(QStringLiteral("<-"), w);
    i_copyLeftButton->setGeometry(264, 144, 24, 56);

    i_linkSelPosCheck = new QCheckBox(QStringLiteral("Link selection position"), w);
    i_linkSelPosCheck->setGeometry(24, 280, 136, 24);
    // The selection positions start out linked, so by default a range picked in one grid covers
    // the same entries in the other.
    i_linkSelPosCheck->setChecked(true);
    // The casts give the initializer list one element type; without them QLabel* and QCheckBox*
    // could not be deduced together.
    for (QWidget* caption : {static_cast<QWidget*>(i_leftPaletteLabel), static_cast<QWidget*>(i_rightPaletteLabel),
                             static_cast<QWidget*>(i_linkSelPosCheck)})
        fit_text_width(caption);

    i_okButton = new QPushButton(QStringLiteral("OK"), w);
    i_okButton->setGeometry(392, 280, 75, 23);
    // Enter accepts the dialog; Escape rejects it (QDialog's own key handling).
    i_okButton->setDefault(true);
    i_cancelButton = new QPushButton(QStringLiteral("Cancel"), w);
    i_cancelButton->setGeometry(472, 280, 75, 23);

    // Tab order: "->", "<-", the check box, OK, Cancel. The grids and the labels come first in the
    // design's order but take no focus, so the keyboard skips them.
    QWidget::setTabOrder(i_copyRightButton, i_copyLeftButton);
    QWidget::setTabOrder(i_copyLeftButton, i_linkSelPosCheck);
    QWidget::setTabOrder(i_linkSelPosCheck, i_okButton);
    QWidget::setTabOrder(i_okButton, i_cancelButton);
}

void palettemerger::create_menus()
{
    i_mainMenu = new QMenuBar(this);
    i_menuFile = i_mainMenu->addMenu(QStringLiteral("&File"));
    i_menuFileLoad = i_menuFile->addAction(QStringLiteral("&Load Palette..."));
    i_menuFileLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    i_menuFileSave = i_menuFile->addAction(QStringLiteral("&Save Palette..."));
    i_menuFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    i_menuFile->addSeparator();
    // Close rejects the dialog, as Cancel and Escape do, so the caller sees no OK.
    i_menuFileClose = i_menuFile->addAction(QStringLiteral("&Close"));
}

void palettemerger::hook_events()
{
    // The buttons and menu items reach the commands through lambdas. Accepting or rejecting is
    // left to QDialog, and the caller reads the outcome.
    connect(i_copyRightButton, &QPushButton::clicked, this, [this] { copy_right(); });
    connect(i_copyLeftButton, &QPushButton::clicked, this, [this] { copy_left(); });
    connect(i_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(i_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(i_menuFileLoad, &QAction::triggered, this, [this] { load_palette(); });
    connect(i_menuFileSave, &QAction::triggered, this, [this] { save_palette(); });
    connect(i_menuFileClose, &QAction::triggered, this, &QDialog::reject);

    // The panel's clip rectangle is passed on, so paint skips every cell outside it.
    i_leftPalettePanel->i_onPaint = [this](QPainter& p_graphics, const QRect& p_clipRect) {
        i_leftPaletteInterface.paint(p_graphics, &p_clipRect);
    };
    i_rightPalettePanel->i_onPaint = [this](QPainter& p_graphics, const QRect& p_clipRect) {
        i_rightPaletteInterface.paint(p_graphics, &p_clipRect);
    };
    // A press touches only its own grid. Moves and releases also update the other grid, with the
    // two roles swapped for the right panel.
    i_leftPalettePanel->i_onMouseDown = [this](const mouseevent& e) { i_leftPaletteInterface.mouse_down(e); };
    i_rightPalettePanel->i_onMouseDown = [this](const mouseevent& e) { i_rightPaletteInterface.mouse_down(e); };
    i_leftPalettePanel->i_onMouseMove = [this](const mouseevent& e) {
        palette_panel_mouse(e, false, i_leftPaletteInterface, i_leftPalettePanel, i_rightPaletteInterface,
                            i_rightPalettePanel);
    };
    i_leftPalettePanel->i_onMouseUp = [this](const mouseevent& e) {
        palette_panel_mouse(e, true, i_leftPaletteInterface, i_leftPalettePanel, i_rightPaletteInterface,
                            i_rightPalettePanel);
    };
    i_rightPalettePanel->i_onMouseMove = [this](const mouseevent& e) {
        palette_panel_mouse(e, false, i_rightPaletteInterface, i_rightPalettePanel, i_leftPaletteInterface,
                            i_leftPalettePanel);
    };
    i_rightPalettePanel->i_onMouseUp = [this](const mouseevent& e) {
        palette_panel_mouse(e, true, i_rightPaletteInterface, i_rightPalettePanel, i_leftPaletteInterface,
                            i_leftPalettePanel);
    };
}

void palettemerger::palettemerger_Load()
{
    // Within the dialog every entry shows as a plain swatch, and no selection is carried over from
    // an earlier opening. Colors are left alone.
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        g_leftPalette.set_fixed(i);
        g_leftPalette.set_selected(i, false);
        g_rightPalette.set_fixed(i);
        g_rightPalette.set_selected(i, false);
    }
}

// The own grid is updated first so that its selectedStart and selectedLength are current before
// they are copied. The length is always copied, but the start only while linked. For example, a
// drag from 3 to 7 on the left gives the right grid 3 to 7 when linked; when not linked, a right
// grid starting at 20 gets 20 to 24.
void palettemerger::palette_panel_mouse(const mouseevent& e, bool p_release, palettepanelinterface& p_this,
                                        panelwidget* p_thisPanel, palettepanelinterface& p_other,
                                        panelwidget* p_otherPanel)
{
    if (p_release)
        p_this.mouse_up(e);
    else
        p_this.mouse_move(e);
    if (p_this.redrawNeeded())
        p_this.minimal_invalidate(*p_thisPanel);
    // The setters return early on an unchanged value, so a move that changes nothing sets no
    // redraw flag and causes no repaint.
    if (i_linkSelPosCheck->isChecked())
        p_other.setSelectedStart(p_this.selectedStart());
    p_other.setSelectedLength(p_this.selectedLength());
    if (p_other.redrawNeeded())
        p_other.minimal_invalidate(*p_otherPanel);
}

// Entry k of the source selection goes to the target's start plus k. For example, with a left
// selection of 250 to 255 and a right start of 253, only 250, 251 and 252 land, on 253 to 255; the
// other three would fall past 255 and are skipped. Only colors move; the flags stay as they were.
void palettemerger::copy_selection(const palettepanelinterface& p_from, palettepanelinterface& p_to,
                                   panelwidget* p_toPanel)
{
    const vendrix::palette& source = *p_from.shownPalette();
    vendrix::palette& target = *p_to.shownPalette();
    for (int k = 0; k < p_from.selectedLength(); ++k) {
        const int s = p_from.selectedStart() + k;
        const int d = p_to.selectedStart() + k;
        if (s < 0 || s >= vendrix::palette::NUM_ENTRIES || d < 0 || d >= vendrix::palette::NUM_ENTRIES)
            continue;
        target.i_colors[d] = source.i_colors[s];
        // Marking each written entry lets minimal_invalidate repaint just the bounding rectangle
        // of the changed cells.
        target.set_redraw_needed(d, true);
    }
    p_to.minimal_invalidate(*p_toPanel);
}

void palettemerger::copy_right()
{
    copy_selection(i_leftPaletteInterface, i_rightPaletteInterface, i_rightPalettePanel);
}

void palettemerger::copy_left()
{
    copy_selection(i_rightPaletteInterface, i_leftPaletteInterface, i_leftPalettePanel);
}

void palettemerger::load_palette()
{
    // A cancelled file dialog leaves everything as it was.
    if (!i_loadPaletteDialog.show(this))
        return;
    try {
        // The file's kind is told from its content, whatever filter was chosen.
        vendrix::paletteloader loader;
        // The palette is assigned only when load_from returns, so a throw leaves g_leftPalette
        // unchanged. Assigning into the global keeps the grid's pointer to it valid.
        g_leftPalette = loader.load_from(String_to_string(i_loadPaletteDialog.fileName()));
    } catch (const vendrix::paletteloader::error& err) {
        show_error_box(this, QStringLiteral("There was a problem loading the palette.\n"), err.i_simpleMessage,
                       err.i_debugMessage, QStringLiteral("Palette Load Error"));
    }
    // The whole grid is repainted whether the load worked or failed.
    i_leftPalettePanel->invalidate();
}

void palettemerger::save_palette()
{
    if (!i_savePaletteDialog.show(this))
        return;
    const std::string fileName = String_to_string(i_savePaletteDialog.fileName());
    // The filter index counts from 1. For example, choice 1 (JASC) gives FileType(0), and choice
    // 10 (All files), like any value outside 1 to 9, falls to the overload that goes by the name's
    // extension.
    const int choice = i_savePaletteDialog.filterIndex();
    try {
        vendrix::palettesaver saver;
        // Choices 1 to 9 name the format (choice - 1 is the file type); "All files" goes by the
        // name's extension.
        if (choice >= 1 && choice <= SAVE_FORMAT_CHOICES)
            saver.save_as(g_leftPalette, fileName, vendrix::palettesaver::FileType(choice - 1));
        else
            saver.save_as(g_leftPalette, fileName);
    } catch (const vendrix::palettesaver::error& err) {
        show_error_box(this, QStringLiteral("There was a problem saving the palette.\n"), err.i_simpleMessage,
                       err.i_debugMessage, QStringLiteral("Palette Save Error"));
    }
}

}  // namespace vendrix_win
