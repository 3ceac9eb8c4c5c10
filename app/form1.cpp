// The main window: controls, menus, loading, reducing, merging and saving.
#include "form1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <iterator>
#include <string>
#include <system_error>

#include "aboutwindow.h"
#include "applicationicon.h"
#include "bitmappanel.h"
#include "designfont.h"
#include "displayimage.h"
#include "globals.h"
#include "palettemerger.h"
#include "panelwidget.h"
#include "progresswindow.h"
#include "reductionrules.h"
#include "settings.h"
#include "stringconv.h"

namespace vendrix_win {

namespace {

// Pairs of caption and pattern list separated by '|'. save_file_type maps filter index 2 to PCX
// and 3 to PNG, matching the second and third pairs of SAVE_FILTER.
const char* const LOAD_FILTER =
    "Known files (*.bmp; *.pcx; *.png)|*.bmp;*.pcx;*.png|Bitmap files (*.bmp)|*.bmp|PCX files (*.pcx)|*.pcx|"
    "PNG files (*.png)|*.png|All files (*.*)|*.*";
const char* const SAVE_FILTER =
    "Bitmap files (*.bmp)|*.bmp|PCX files (*.pcx)|*.pcx|PNG files (*.png)|*.png|All files (*.*)|*.*";

// Makes the 0..255 field used for the palette index and each color channel. It is placed at the
// given point with a fixed 48 x 20 size.
QSpinBox* make_number(QWidget* p_parent, int p_x, int p_y)
{
    auto* number = new QSpinBox(p_parent);
    number->setGeometry(p_x, p_y, 48, 20);
    number->setRange(0, 255);
    number->setSingleStep(1);
    number->setValue(0);
    // A value counts as changed when committed (arrows, Enter, leaving the field), not per keystroke.
    number->setKeyboardTracking(false);
    return number;
}

QLabel* make_right_label(QWidget* p_parent, const QString& p_text, int p_x, int p_y)
{
    auto* label = new QLabel(p_text, p_parent);
    // The label is 40 wide and right-aligned. At x 120 its text ends at 160, eight pixels before
    // the number field at 168.
    label->setGeometry(p_x, p_y, 40, 16);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

// Controls are built before menus, and the grid is pointed at the palette and the transparent
// entry before events are hooked. Form1_Load fixes the design layout, and only then does
// restore_settings run.
Form1::Form1(QWidget* p_parent)
    : QMainWindow(p_parent)
    , i_loadSourceDialog(filedialog::open_file, QStringLiteral("Load Source Image"), QString::fromLatin1(LOAD_FILTER),
                         QStringLiteral("bmp"))
    , i_saveFinalDialog(filedialog::save_file, QStringLiteral("Save Final Image"), QString::fromLatin1(SAVE_FILTER),
                        QStringLiteral("bmp"))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vendrix"));
    setWindowIcon(application_icon());
    use_design_font(this);
    // An image file dropped anywhere on the window loads as the source.
    setAcceptDrops(true);
    i_leftBitmap = QImage();
    i_rightBitmap = QImage();
    create_controls();
    create_menus();
    // The grid keeps a pointer, not a copy. run_reduction points it at a local copy for a while
    // and then points it back here.
    i_palettePanelInterface.setShownPalette(&working_palette());
    i_palettePanelInterface.showTransparentEntryOf(&i_transparentEntry);
    hook_events();
    Form1_Load();
    restore_settings();
}

Form1::~Form1() = default;

vendrix::palette& Form1::working_palette()
{
    // The working palette is the final bitmap's own palette, so every palette edit goes into the
    // colors that save_dialog writes out.
    return g_finalBitmap.i_palette;
}

void Form1::create_controls()
{
    i_client = new QWidget(this);
    setCentralWidget(i_client);
    QWidget* w = i_client;

    i_leftBitmapGroupBox = new QGroupBox(QStringLiteral("Source Image"), w);
    i_leftBitmapGroupBox->setGeometry(0, 0, 320, 24);
    i_rightBitmapGroupBox = new QGroupBox(QStringLiteral("Final Image"), w);
    i_rightBitmapGroupBox->setGeometry(328, 0, 320, 24);

    i_leftBitmapPanel = new bitmappanel(w);
    // The views start at y 16 and the caption boxes are 24 high, so the two overlap by 8 pixels.
    i_leftBitmapPanel->setGeometry(0, 16, 320, 544);
    i_rightBitmapPanel = new bitmappanel(w);
    i_rightBitmapPanel->setGeometry(328, 16, 320, 544);
    // The views lie above their caption frames where they overlap.
    i_leftBitmapPanel->raise();
    i_rightBitmapPanel->raise();

    i_toolboxGroupBox = new QGroupBox(QStringLiteral("Toolbox"), w);
    i_toolboxGroupBox->setGeometry(656, 0, 264, 80);
    i_loadButton = new QPushButton(QStringLiteral("Load Source..."), i_toolboxGroupBox);
    i_loadButton->setGeometry(40, 16, 88, 23);
    i_saveButton = new QPushButton(QStringLiteral("Save Final..."), i_toolboxGroupBox);
    i_saveButton->setGeometry(136, 16, 88, 23);
    i_reduceColorsButton = new QPushButton(QStringLiteral("Reduce Colors"), i_toolboxGroupBox);
    i_reduceColorsButton->setGeometry(40, 48, 184, 23);

    i_paletteGroupBox = new QGroupBox(QStringLiteral("Palette"), w);
    i_paletteGroupBox->setGeometry(656, 88, 264, 344);
    i_palettePanel = new panelwidget(i_paletteGroupBox);
    i_palettePanel->setGeometry(8, 16, 248, 248);
    i_palettePanel->set_single_border(true);
    i_markSelectedLabel = new QLabel(QStringLiteral("Mark selected as:"), i_paletteGroupBox);
    i_markSelectedLabel->setGeometry(8, 272, 96, 16);
    i_markUnusableRadio = new QRadioButton(QStringLiteral("Don't Use"), i_paletteGroupBox);
    i_markUnusableRadio->setGeometry(16, 288, 104, 16);
    i_markFixedRadio = new QRadioButton(QStringLiteral("Don't Change"), i_paletteGroupBox);
    i_markFixedRadio->setGeometry(16, 304, 104, 16);
    i_markOpenRadio = new QRadioButton(QStringLiteral("Available"), i_paletteGroupBox);
    i_markOpenRadio->setGeometry(16, 320, 104, 16);
    // The grid sets the three check states itself, including none checked for a mixed selection.
    for (QRadioButton* radio : {i_markUnusableRadio, i_markFixedRadio, i_markOpenRadio})
        radio->setAutoExclusive(false);
    i_paletteMergerButton = new QPushButton(QStringLiteral("Palette Merger..."), i_paletteGroupBox);
    i_paletteMergerButton->setGeometry(160, 312, 96, 23);

    i_colorGroupBox = new QGroupBox(QStringLiteral("Color"), w);
    i_colorGroupBox->setGeometry(656, 440, 264, 120);
    i_colorPreviewPanel = new panelwidget(i_colorGroupBox);
    i_colorPreviewPanel->setGeometry(16, 16, 96, 96);
    i_colorPreviewPanel->set_single_border(true);
    i_colorPreviewPanel->setAutoFillBackground(true);
    i_colorIndexLabel = make_right_label(i_colorGroupBox, QStringLiteral("Index:"), 120, 16);
    i_colorIndexNumber = make_number(i_colorGroupBox, 168, 16);
    i_colorRedLabel = make_right_label(i_colorGroupBox, QStringLiteral("Red:"), 120, 40);
    i_colorRedNumber = make_number(i_colorGroupBox, 168, 40);
    i_colorGreenLabel = make_right_label(i_colorGroupBox, QStringLiteral("Green:"), 120, 64);
    i_colorGreenNumber = make_number(i_colorGroupBox, 168, 64);
    i_colorBlueLabel = make_right_label(i_colorGroupBox, QStringLiteral("Blue:"), 120, 88);
    i_colorBlueNumber = make_number(i_colorGroupBox, 168, 88);
    // One letter per line makes the caption read downward on the tall, narrow button.
    i_pickerButton = new QPushButton(QStringLiteral("P\ni\nc\nk\ne\nr"), i_colorGroupBox);
    i_pickerButton->setGeometry(232, 16, 24, 88);
    i_pickerButton->setCheckable(true);
    i_pickerButton->setChecked(false);

    // Tab order follows the controls' order in the window.
    QWidget::setTabOrder(i_leftBitmapPanel, i_rightBitmapPanel);
    QWidget::setTabOrder(i_rightBitmapPanel, i_loadButton);
    QWidget::setTabOrder(i_loadButton, i_saveButton);
    QWidget::setTabOrder(i_saveButton, i_reduceColorsButton);
    QWidget::setTabOrder(i_reduceColorsButton, i_markUnusableRadio);
    QWidget::setTabOrder(i_markUnusableRadio, i_markFixedRadio);
    QWidget::setTabOrder(i_markFixedRadio, i_markOpenRadio);
    QWidget::setTabOrder(i_markOpenRadio, i_paletteMergerButton);
    QWidget::setTabOrder(i_paletteMergerButton, i_colorIndexNumber);
    QWidget::setTabOrder(i_colorIndexNumber, i_colorRedNumber);
    QWidget::setTabOrder(i_colorRedNumber, i_colorGreenNumber);
    QWidget::setTabOrder(i_colorGreenNumber, i_colorBlueNumber);
    QWidget::setTabOrder(i_colorBlueNumber, i_pickerButton);
}

void Form1::create_menus()
{
    QMenuBar* bar = menuBar();
    i_menuFile = bar->addMenu(QStringLiteral("&File"));
    i_menuFileLoad = i_menuFile->addAction(QStringLiteral("L&oad..."));
    i_menuFileLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    i_menuFileOpenRecent = i_menuFile->addMenu(QStringLiteral("Open &Recent"));
    i_menuFileSave = i_menuFile->addAction(QStringLiteral("&Save..."));
    i_menuFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    i_menuFile->addSeparator();
    i_menuFileExit = i_menuFile->addAction(QStringLiteral("E&xit"));

    i_menuEdit = bar->addMenu(QStringLiteral("&Edit"));
    i_menuEditUndo = i_menuEdit->addAction(QStringLiteral("&Undo"));
    i_menuEditUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    i_menuEditRedo = i_menuEdit->addAction(QStringLiteral("&Redo"));
    i_menuEditRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

    i_menuOptions = bar->addMenu(QStringLiteral("&Options"));
    i_menuOptionsSimultaneousScrolling = i_menuOptions->addAction(QStringLiteral("&Simultaneous Scrolling"));
    i_menuOptionsSimultaneousScrolling->setShortcut(QKeySequence(Qt::Key_F2));
    i_menuOptionsSimultaneousScrolling->setCheckable(true);
    // On by default; bitmap_panel_OnScroll reads this check each time a view scrolls.
    i_menuOptionsSimultaneousScrolling->setChecked(true);
    // Refined reductions are slower: off until chosen, and remembered between runs.
    i_menuOptionsRefineColors = i_menuOptions->addAction(QStringLiteral("&Refine Colors"));
    i_menuOptionsRefineColors->setCheckable(true);
    i_menuOptionsRefineColors->setChecked(settings().refineColors());
    connect(i_menuOptionsRefineColors, &QAction::toggled, this,
            [](bool p_checked) { settings().setRefineColors(p_checked); });
    // Dithering, remembered like Refine Colors: the method as radio items, its strength in a
    // dialog.
    i_menuOptionsDithering = i_menuOptions->addMenu(QStringLiteral("&Dithering"));
    auto* ditheringMethods = new QActionGroup(this);
    // Each item stores its method as int data and starts checked when it matches the stored
    // method; the action group keeps only one checked. Triggering an item rewrites only the method
    // and leaves the rest of the stored dithering options as they were.
    const auto add_method = [&](const QString& p_caption, vendrix::dither_method p_method) {
        QAction* item = i_menuOptionsDithering->addAction(p_caption);
        item->setCheckable(true);
        item->setData(static_cast<int>(p_method));
        item->setChecked(settings().dithering().i_method == p_method);
        ditheringMethods->addAction(item);
        connect(item, &QAction::triggered, this, [p_method] {
            vendrix::dither_options chosen = settings().dithering();
            chosen.i_method = p_method;
            settings().setDithering(chosen);
        });
        return item;
    };
    i_menuOptionsDitheringNone = add_method(QStringLiteral("&None"), vendrix::dither_method::none);
    i_menuOptionsDitheringFloydSteinberg =
        add_method(QStringLiteral("&Floyd\u2013Steinberg"), vendrix::dither_method::floyd_steinberg);
    i_menuOptionsDitheringOrdered = add_method(QStringLiteral("&Ordered"), vendrix::dither_method::ordered);
    i_menuOptionsDitheringStrength = i_menuOptions->addAction(QStringLiteral("Dithering Stre&ngth..."));
    // Refining and matching in Oklab, remembered like Refine Colors.
    i_menuOptionsPerceptualColors = i_menuOptions->addAction(QStringLiteral("&Perceptual Colors"));
    i_menuOptionsPerceptualColors->setCheckable(true);
    i_menuOptionsPerceptualColors->setChecked(settings().perceptualColors());
    connect(i_menuOptionsPerceptualColors, &QAction::toggled, this,
            [](bool p_checked) { settings().setPerceptualColors(p_checked); });
    i_menuOptionsTilePalettes = i_menuOptions->addAction(QStringLiteral("Ti&le Palettes..."));
    i_menuOptions->addSeparator();
    i_menuOptionsZoomIn = i_menuOptions->addAction(QStringLiteral("Zoom &In"));
    // The platform's zoom-in keys, and Ctrl+= for the key that carries "+" with Shift.
    QList<QKeySequence> zoomInKeys = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    // Adds Ctrl+= only when the platform list lacks it, so the same key is not bound twice.
    if (!zoomInKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)))
        zoomInKeys << QKeySequence(Qt::CTRL | Qt::Key_Equal);
    i_menuOptionsZoomIn->setShortcuts(zoomInKeys);
    i_menuOptionsZoomOut = i_menuOptions->addAction(QStringLiteral("Zoom &Out"));
    i_menuOptionsZoomOut->setShortcuts(QKeySequence::ZoomOut);
    i_menuOptionsActualSize = i_menuOptions->addAction(QStringLiteral("&Actual Size"));
    i_menuOptionsActualSize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    i_menuOptions->addSeparator();
    i_menuOptionsTransparentPixels = i_menuOptions->addAction(QStringLiteral("&Transparent Pixels..."));

    i_menuPalette = bar->addMenu(QStringLiteral("&Palette"));
    i_menuPaletteMerger = i_menuPalette->addAction(QStringLiteral("&Merger..."));
    i_menuPaletteMerger->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));

    i_menuActions = bar->addMenu(QStringLiteral("&Actions"));
    i_menuActionsReduceColors = i_menuActions->addAction(QStringLiteral("&Reduce Colors..."));
    i_menuActionsReduceColors->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    i_menuActionsColorPicker = i_menuActions->addAction(QStringLiteral("&Color Picker"));
    i_menuActionsColorPicker->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    i_menuActionsColorPicker->setCheckable(true);
    i_menuActionsColorPicker->setChecked(false);

    i_menuHelp = bar->addMenu(QStringLiteral("&Help"));
    i_menuHelpAbout = i_menuHelp->addAction(QStringLiteral("&About..."));
    i_menuHelpAbout->setShortcut(QKeySequence(Qt::Key_F1));

    create_arrangement_menus();
}

void Form1::hook_events()
{
    // Buttons and menu items share one handler each, so clicking the button and choosing the menu
    // item do the same thing.
    connect(i_loadButton, &QPushButton::clicked, this, [this] { load_dialog(); });
    connect(i_menuFileLoad, &QAction::triggered, this, [this] { load_dialog(); });
    connect(i_saveButton, &QPushButton::clicked, this, [this] { save_dialog(); });
    connect(i_menuFileSave, &QAction::triggered, this, [this] { save_dialog(); });
    connect(i_menuFileExit, &QAction::triggered, this, [this] { close(); });
    connect(i_reduceColorsButton, &QPushButton::clicked, this, [this] { reduce_colors(); });
    connect(i_menuActionsReduceColors, &QAction::triggered, this, [this] { reduce_colors(); });
    connect(i_paletteMergerButton, &QPushButton::clicked, this, [this] { palette_merger_dialag(); });
    connect(i_menuPaletteMerger, &QAction::triggered, this, [this] { palette_merger_dialag(); });
    connect(i_menuHelpAbout, &QAction::triggered, this, [this] { about_dialog(); });
    connect(i_menuEditUndo, &QAction::triggered, this, [this] { undo(); });
    connect(i_menuEditRedo, &QAction::triggered, this, [this] { redo(); });
    connect(i_menuOptionsZoomIn, &QAction::triggered, this, [this] { zoom_in(); });
    connect(i_menuOptionsZoomOut, &QAction::triggered, this, [this] { zoom_out(); });
    connect(i_menuOptionsActualSize, &QAction::triggered, this, [this] { zoom_actual_size(); });
    connect(i_menuOptionsTransparentPixels, &QAction::triggered, this, [this] { transparent_pixels_dialog(); });
    connect(i_menuOptionsDitheringStrength, &QAction::triggered, this, [this] { dithering_strength_dialog(); });
    connect(i_menuOptionsTilePalettes, &QAction::triggered, this, [this] { tile_palettes_dialog(); });

    // Color box.
    connect(i_colorIndexNumber, &QSpinBox::valueChanged, this, [this](int v) { i_colorIndexNumber_ValueChanged(v); });
    // The first argument selects the channel: 0 red, 1 green, 2 blue.
    connect(i_colorRedNumber, &QSpinBox::valueChanged, this, [this](int v) { color_component_changed(0, v); });
    connect(i_colorGreenNumber, &QSpinBox::valueChanged, this, [this](int v) { color_component_changed(1, v); });
    connect(i_colorBlueNumber, &QSpinBox::valueChanged, this, [this](int v) { color_component_changed(2, v); });
    // The filter lets these fields give way to menu shortcuts, select their text on focus, and
    // commit on focus loss.
    for (QSpinBox* number : {i_colorIndexNumber, i_colorRedNumber, i_colorGreenNumber, i_colorBlueNumber})
        number->installEventFilter(this);
    i_colorPreviewPanel->i_onDoubleClick = [this] { color_dialog(); };
    connect(i_pickerButton, &QPushButton::clicked, this, [this](bool p_checked) { set_picker_on(p_checked); });
    connect(i_menuActionsColorPicker, &QAction::triggered, this, [this](bool p_checked) { set_picker_on(p_checked); });

    // Mark buttons.
    connect(i_markOpenRadio, &QRadioButton::clicked, this,
            [this] { mark_selected(&vendrix::palette::set_open, i_markOpenRadio); });
    connect(i_markFixedRadio, &QRadioButton::clicked, this,
            [this] { mark_selected(&vendrix::palette::set_fixed, i_markFixedRadio); });
    connect(i_markUnusableRadio, &QRadioButton::clicked, this,
            [this] { mark_selected(&vendrix::palette::set_unusable, i_markUnusableRadio); });

    // Palette grid.
    i_palettePanel->i_onPaint = [this](QPainter& p_graphics, const QRect& p_clipRect) {
        i_palettePanelInterface.paint(p_graphics, &p_clipRect);
    };
    i_palettePanel->i_onMouseDown = [this](const mouseevent& e) { i_palettePanel_MouseDown(e); };
    i_palettePanel->i_onKeyPress = [this](const QKeyEvent& p_key) { return i_palettePanel_KeyPress(p_key); };
    i_palettePanel->i_onMouseMove = [this](const mouseevent& e) { i_palettePanel_MouseMove(e); };
    i_palettePanel->i_onMouseUp = [this](const mouseevent& e) { i_palettePanel_MouseUp(e); };
    i_palettePanel->i_onDoubleClick = [this] { color_dialog(); };

    // Image views.
    i_leftBitmapPanel->set_image(&i_leftBitmap);
    i_rightBitmapPanel->set_image(&i_rightBitmap);
    i_leftBitmapPanel->setOnScroll([this](bitmappanel* p_sender) { bitmap_panel_OnScroll(p_sender); });
    i_rightBitmapPanel->setOnScroll([this](bitmappanel* p_sender) { bitmap_panel_OnScroll(p_sender); });
    i_leftBitmapPanel->i_onMouseWheel = [this](bitmappanel* p_sender) { bitmap_panel_OnScroll(p_sender); };
    i_rightBitmapPanel->i_onMouseWheel = [this](bitmappanel* p_sender) { bitmap_panel_OnScroll(p_sender); };
    for (bitmappanel* view : {i_leftBitmapPanel, i_rightBitmapPanel}) {
        view->i_onZoomWheel = [this](bitmappanel* p_sender, int p_steps, const QPoint& p_client) {
            zoom_by_wheel(p_sender, p_steps, p_client);
        };
    }
    i_leftBitmapPanel->i_onMouseDown = [this](const mouseevent& e) { pick_color_left_panel(e); };
    i_leftBitmapPanel->i_onMouseMove = [this](const mouseevent& e) { i_leftBitmapPanel_MouseMove(e); };
    i_leftBitmapPanel->i_onMouseUp = [this](const mouseevent& e) { i_leftBitmapPanel_MouseUp(e); };
    i_rightBitmapPanel->i_onMouseDown = [this](const mouseevent& e) { pick_color_right_panel(e); };
    i_rightBitmapPanel->i_onMouseMove = [this](const mouseevent& e) { i_rightBitmapPanel_MouseMove(e); };

    // The client area's Resize events reach eventFilter, which relays the views.
    i_client->installEventFilter(this);
    hook_arrangement_events();
}

void Form1::Form1_Load()
{
    // Views wide enough for 320 image pixels beside a vertical scroll bar.
    const int s = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, i_leftBitmapPanel);
    for (bitmappanel* view : {i_leftBitmapPanel, i_rightBitmapPanel}) {
        const int border = view->frameWidth() * 2;
        view->resize(320 + s + border, view->height());
    }
    i_rightBitmapPanel->move(i_leftBitmapPanel->geometry().x() + i_leftBitmapPanel->width() + 4,
                             i_leftBitmapPanel->y());
    const int captionTop = i_rightBitmapGroupBox->y();
    i_leftBitmapGroupBox->setGeometry(i_leftBitmapPanel->x() + 4, captionTop, i_leftBitmapPanel->width() - 8, 24);
    i_rightBitmapGroupBox->setGeometry(i_rightBitmapPanel->x() + 4, captionTop, i_rightBitmapPanel->width() - 8, 24);
    const int toolLeft = i_rightBitmapPanel->x() + i_rightBitmapPanel->width() + 8;
    i_toolboxGroupBox->move(toolLeft, i_toolboxGroupBox->y());
    i_paletteGroupBox->move(toolLeft, i_paletteGroupBox->y());
    i_colorGroupBox->move(toolLeft, i_colorGroupBox->y());

    // The design size ends 4 pixels past the color box's right and bottom edges, and Form1_Resize
    // measures any extra width against it.
    const int clientWidth = i_colorGroupBox->x() + i_colorGroupBox->width() + 4;
    const int clientHeight = i_colorGroupBox->y() + i_colorGroupBox->height() + 4;
    i_designClientSize = QSize(clientWidth, clientHeight);
    i_designViewWidth = i_leftBitmapPanel->width();
    // The window is never smaller than designed.
    i_client->setMinimumSize(i_designClientSize);
    i_client->resize(clientWidth, clientHeight);
    // The window also needs room for the menu bar and status bar above and below the client area.
    resize(clientWidth, clientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    // Run once here with no extra width, so the layout matches the design before any user resize.
    Form1_Resize();
    update_actions();

    // Every entry starts as available. The color box then shows entry 0, which matches the index
    // field's starting value of 0.
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i)
        working_palette().set_open(i);
    color_value_changed(0, working_palette().i_colors[0]);
}

void Form1::Form1_Resize()
{
    // The two views share what the client area has beyond the design, in width and height; the
    // tool column keeps its size and stays at their right.
    const int extra = std::max(0, i_client->width() - i_designClientSize.width());
    // The extra width is split between the views: 100 extra gives each view 50, and 101 gives the
    // left 50 and the right 51. Height fills from the views' top to the client's bottom.
    const int height = i_client->height() - i_leftBitmapPanel->y();
    bitmappanel* left = i_leftBitmapPanel;
    bitmappanel* right = i_rightBitmapPanel;
    left->resize(i_designViewWidth + extra / 2, height);
    right->setGeometry(left->x() + left->width() + 4, left->y(), i_designViewWidth + extra - extra / 2, height);
    const int captionTop = i_rightBitmapGroupBox->y();
    i_leftBitmapGroupBox->setGeometry(left->x() + 4, captionTop, left->width() - 8, 24);
    i_rightBitmapGroupBox->setGeometry(right->x() + 4, captionTop, right->width() - 8, 24);
    const int toolLeft = right->x() + right->width() + 8;
    for (QGroupBox* tools : {i_toolboxGroupBox, i_paletteGroupBox, i_colorGroupBox})
        tools->move(toolLeft, tools->y());
}

bool Form1::eventFilter(QObject* p_watched, QEvent* p_event)
{
    if (p_event->type() == QEvent::Leave &&
        (p_watched == i_palettePanel || p_watched == i_leftBitmapPanel->viewport() ||
         p_watched == i_rightBitmapPanel->viewport())) {
        // The status line describes what the pointer is over, and it is over none of them now.
        show_status(QString());
        // Returning false lets the watched widget handle the Leave event too.
        return false;
    }
    if (p_watched == i_client) {
        if (p_event->type() == QEvent::Resize)
            Form1_Resize();
        return false;
    }
    if (auto* number = qobject_cast<QSpinBox*>(p_watched)) {
        // Ignoring the ShortcutOverride and filtering it out means the spin box never claims the
        // key, so Qt sends it on to the matching menu action.
        if (p_event->type() == QEvent::ShortcutOverride && is_menu_shortcut(*static_cast<QKeyEvent*>(p_event))) {
            // A number field would take Ctrl+C as Copy; the menu's shortcut wins, as it does for
            // every other key the menus use.
            p_event->ignore();
            return true;
        }
        if (p_event->type() == QEvent::FocusIn) {
            // Select the whole text once the field has taken the focus, so that typing replaces it.
            QTimer::singleShot(0, number, &QSpinBox::selectAll);
        } else if (p_event->type() == QEvent::FocusOut) {
            // Commit a number still being typed.
            number->interpretText();
        }
    }
    return false;
}

bool Form1::is_menu_shortcut(const QKeyEvent& p_key) const
{
    // The key plus its modifiers, compared as a one-key sequence.
    const QKeySequence pressed(p_key.keyCombination());
    for (const QAction* menu : menuBar()->actions()) {
        if (!menu->menu())
            continue;
        // Only items directly in each top-level menu are checked. Items inside submenus such as
        // Dithering belong to the submenu, so their keys are not looked at.
        for (const QAction* item : menu->menu()->actions()) {
            // Every key of an item counts: Ctrl+Shift+Z, the second key of Redo, is also a text
            // field's own redo.
            if (item->shortcuts().contains(pressed))
                return true;
        }
    }
    return false;
}

void Form1::load_dialog()
{
    // A cancelled file dialog changes nothing.
    if (!i_loadSourceDialog.show(this))
        return;
    load_source(i_loadSourceDialog.fileName());
}

Form1::LoadResult Form1::load_source(const QString& p_fileName, bool p_keepSourceOnFailure)
{
    // The image loads beside the current source (on the worker, under a progress window when it
    // takes long) and takes its place only once it has loaded, with its drawable copy made there.
    vendrix::bitmap loaded;
    QImage shown;
    std::optional<vendrix::bitmap::error> failure;
    // Returns false when the user cancels. The callback builds the display image from the loaded
    // bitmap before control returns here.
    const bool finished = run_load_dialog(
        this, String_to_string(p_fileName), loaded,
        [&shown](const vendrix::bitmap& p_loaded) { shown = make_display_image(p_loaded); }, failure, i_sourceLoader);
    // On cancel, the source, the view and the recent state are all left as they were.
    if (!finished)
        return load_cancelled;
    if (failure) {
        show_error_box(this, QStringLiteral("There was a problem loading the image.\n"), failure->i_simpleMessage,
                       failure->i_debugMessage, QStringLiteral("Image Load Error"));
        // A caller that keeps the source on failure gets the error box only; the view, the recent
        // state and the actions are left untouched.
        if (p_keepSourceOnFailure)
            return load_failed;
        // Load Source replaces the source even when the new one fails: none is left.
        g_sourceBitmap.destroy();
        shown = QImage();
    } else {
        // The old source moves into loaded and is destroyed when loaded goes out of scope.
        g_sourceBitmap.swap(loaded);
    }
    i_leftBitmap = std::move(shown);
    // A null image has size 0 x 0, so after a failed load the view has nothing to scroll.
    i_leftBitmapPanel->set_scroll_extent(i_leftBitmap.size());
    i_leftBitmapPanel->repaint_view();
    source_loaded(p_fileName);
    update_actions();
    return failure ? load_failed : load_succeeded;
}

vendrix::bitmap::FileType Form1::save_file_type(const QString& p_fileName, int p_filterIndex)
{
    // The extension typed decides, in any case; the chosen filter only for a name without one of
    // ours (the filter alone once wrote PCX bytes into a file named .png).
    const QString extension = QFileInfo(p_fileName).suffix().toLower();
    if (extension == QLatin1String("bmp"))
        return vendrix::bitmap::bmp_file;
    if (extension == QLatin1String("pcx"))
        return vendrix::bitmap::pcx_file;
    if (extension == QLatin1String("png"))
        return vendrix::bitmap::png_file;
    switch (p_filterIndex) {
    case 2: return vendrix::bitmap::pcx_file;
    case 3: return vendrix::bitmap::png_file;
    default: return vendrix::bitmap::bmp_file;
    }
}

void Form1::save_dialog()
{
    if (!i_saveFinalDialog.show(this))
        return;
    const QString fileName = i_saveFinalDialog.fileName();
    const vendrix::bitmap::FileType fileType = save_file_type(fileName, i_saveFinalDialog.filterIndex());
    // The file holds the colors that the final view shows.
    if (g_finalBitmap.is_created() && g_finalBitmap.bits_per_pixel() == 8) {
        vendrix::RGBQUAD* quads = g_finalBitmap.rgbquad_palette();
        for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i)
            quads[i] = working_palette().i_colors[i].to_rgbquad();
    }
    try {
        g_finalBitmap.save(String_to_string(fileName), fileType);
        // The image is marked saved only when save returns without throwing. After a failure
        // closing still asks.
        set_final_saved();
    } catch (const vendrix::bitmap::error& err) {
        // The reason the system gave (a read-only folder, a full disk) follows the message.
        std::string message = err.i_simpleMessage;
        // A zero i_systemError means there is no system reason, and the message stays as it was.
        if (err.i_systemError != 0)
            message += "\nThe system reported: " + std::generic_category().message(err.i_systemError) + ".";
        show_error_box(this, QStringLiteral("There was a problem saving the image.\n"), message, err.i_debugMessage,
                       QStringLiteral("Image Save Error"));
    }
}

void Form1::reduce_colors()
{
    // A number typed into the color box but not committed yet (no Enter, no Tab) is part of the
    // palette the user asked to reduce with: it goes in first, as its own step.
    commit_color_box();
    if (!transparent_pixels_choice())
        return;
    edit(QStringLiteral("Color Reduction"), edit_pixels, [this] { run_reduction(); });
}

void Form1::commit_color_box()
{
    // Only the field with the focus can hold uncommitted text: leaving a field commits it.
    for (QSpinBox* number : {i_colorRedNumber, i_colorGreenNumber, i_colorBlueNumber, i_colorIndexNumber})
        number->interpretText();
}

bool Form1::transparent_pixels_choice()
{
    // True means go on and false means cancel. There is no question when an entry is already
    // chosen, when No was answered before, or when there is no source.
    if (i_transparentEntry >= 0 || i_opaqueReductionChosen || !g_sourceBitmap.is_created())
        return true;
    // i_sourceTransparency is -1 until checked, then 0 or 1, so the scan of the source's pixels
    // runs only the first time.
    if (i_sourceTransparency < 0)
        i_sourceTransparency = vendrix::tilesetbitmap::has_transparent_pixels(g_sourceBitmap) ? 1 : 0;
    if (i_sourceTransparency == 0)
        return true;
    const QMessageBox::StandardButton answer = dialogs().message_box(
        this,
        QStringLiteral("The source image has transparent pixels, and no palette entry is chosen for them "
                       "(Options > Transparent Pixels). Without one they are reduced by their colors as if "
                       "opaque, and the final image has no transparency.\n\n"
                       "Do you want to choose an entry for the transparent pixels now?"),
        QStringLiteral("Transparent Pixels"), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Question);
    if (answer == QMessageBox::No) {
        // Asked once for this source; the log still notes it at each run.
        i_opaqueReductionChosen = true;
        return true;
    }
    // Cancel, or closing the box, abandons the reduction.
    if (answer != QMessageBox::Yes)
        return false;
    int entry = 0;
    if (!dialogs().transparent_entry_dialog(this, entry))
        return false;
    setTransparentEntry(entry);
    // A negative entry from the dialog counts like answering No, so the question is not asked
    // again.
    i_opaqueReductionChosen = entry < 0;
    return true;
}

void Form1::run_reduction()
{
    // The worker owns the working palette until it has ended, and painting the grid writes its
    // redraw flags: the grid paints from a copy meanwhile, and nothing writes the palette.
    vendrix::palette shownPalette(working_palette());
    i_palettePanelInterface.setShownPalette(&shownPalette);
    i_reductionRunning = true;
    const vendrix::hardware_options tiles = settings().tilePalettes();
    run_reduction_dialog(this, &g_sourceBitmap, &g_finalBitmap,
                         window_reducer(i_transparentEntry, i_sourceFileType == vendrix::bitmap::png_file,
                                        i_menuOptionsRefineColors->isChecked(), chosen_dithering(),
                                        i_menuOptionsPerceptualColors->isChecked() ? vendrix::color_space::oklab
                                                                                   : vendrix::color_space::rgb,
                                        tiles));
    i_reductionRunning = false;
    // Records the tile settings that made the current final image.
    i_finalTiles = tiles;
    i_palettePanelInterface.setShownPalette(&working_palette());
}

void Form1::make_final_view()
{
    // Usage counts belong to the old final image, so they are cleared before the new display image
    // is built.
    i_entryUsage.reset();
    i_rightBitmap = make_display_image(g_finalBitmap);
    i_rightBitmapPanel->set_scroll_extent(i_rightBitmap.size());
    update_right_bitmap_palette();
    show_tile_palettes();
}

// Enables actions from whether the views hold images, not from the global bitmaps, so the enabled
// state follows a failed load's empty view.
void Form1::update_actions()
{
    const bool haveSource = !i_leftBitmap.isNull();
    const bool haveFinal = !i_rightBitmap.isNull();
    i_reduceColorsButton->setEnabled(haveSource);
    i_menuActionsReduceColors->setEnabled(haveSource);
    i_saveButton->setEnabled(haveFinal);
    i_menuFileSave->setEnabled(haveFinal);
    i_menuFileOpenRecent->setEnabled(!i_recentSources.isEmpty());
    // Usage is counted in the final image.
    i_menuPaletteSortByUsage->setEnabled(haveFinal);
    i_menuPaletteSelectUnused->setEnabled(haveFinal);
    i_menuEditUndo->setEnabled(i_history.can_undo());
    i_menuEditUndo->setText(i_history.can_undo() ? QStringLiteral("&Undo ") + i_history.undo_change()
                                                 : QStringLiteral("&Undo"));
    i_menuEditRedo->setEnabled(i_history.can_redo());
    i_menuEditRedo->setText(i_history.can_redo() ? QStringLiteral("&Redo ") + i_history.redo_change()
                                                 : QStringLiteral("&Redo"));
    // Zoom In is enabled below the last of ZOOM_LEVELS, Zoom Out above the first, and Actual Size
    // whenever the zoom is not 1.
    i_menuOptionsZoomIn->setEnabled(zoom() < bitmappanel::ZOOM_LEVELS[std::size(bitmappanel::ZOOM_LEVELS) - 1]);
    i_menuOptionsZoomOut->setEnabled(zoom() > bitmappanel::ZOOM_LEVELS[0]);
    i_menuOptionsActualSize->setEnabled(zoom() != 1);
}

bool Form1::finalNotSaved() const
{
    // Each edit takes a new number from i_lastVersion, so the image counts as saved only while its
    // current version equals the one written. Without a final bitmap there is nothing to lose.
    return g_finalBitmap.is_created() && i_contentVersion != i_savedVersion;
}

void Form1::set_final_saved()
{
    i_savedVersion = i_contentVersion;
    update_actions();
}

void Form1::final_image_edited()
{
    // The pre-increment gives every edit a number that has not been used before.
    i_contentVersion = ++i_lastVersion;
    update_actions();
}

void Form1::refresh_color_box()
{
    // Commit a number still being typed, then show the entry as the palette holds it now.
    i_colorIndexNumber->interpretText();
    // Calls the handler directly, since valueChanged does not fire when the committed value is
    // unchanged.
    i_colorIndexNumber_ValueChanged(i_colorIndexNumber->value());
}

void Form1::palette_merger_dialag()
{
    // The merger starts from a copy of the working palette. When it is cancelled the working
    // palette is untouched; when it is accepted the result is copied back as one edit.
    g_rightPalette = working_palette();
    if (!show_palette_merger())
        return;
    edit(QStringLiteral("Palette Merger"), edit_colors, [this] { working_palette() = g_rightPalette; });
}

bool Form1::show_palette_merger()
{
    palettemerger merger(this);
    return merger.exec() == QDialog::Accepted;
}

void Form1::about_dialog()
{
    aboutwindow about(this);
    about.exec();
}

void Form1::closeEvent(QCloseEvent* p_event)
{
    // The window state is stored only when the window really closes; answering No keeps the window
    // open without storing it.
    if (!finalNotSaved()) {
        p_event->accept();
        store_window_state();
        return;
    }
    // The two spaces after the first sentence belong to the question's text.
    const QMessageBox::StandardButton answer = dialogs().message_box(
        this, QStringLiteral("The final image has not been saved.  Are you sure you want to quit?"),
        QStringLiteral("Closing Vendrix..."), QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    if (answer == QMessageBox::Yes) {
        p_event->accept();
        store_window_state();
    } else {
        p_event->ignore();
    }
}

void Form1::bitmap_panel_OnScroll(bitmappanel* p_sender)
{
    if (!i_menuOptionsSimultaneousScrolling->isChecked())
        return;
    // The other view takes the sender's offset, and only while Simultaneous Scrolling is checked.
    bitmappanel* other = p_sender == i_leftBitmapPanel ? i_rightBitmapPanel : i_leftBitmapPanel;
    other->set_scroll_position(p_sender->scroll_offset());
}

}  // namespace vendrix_win
