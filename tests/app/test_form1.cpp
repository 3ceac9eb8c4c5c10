// The main window: start state and layout, loading (dropped files, long loads under the progress
// window) and saving through the dialog seam, the progress bar of a run, the closing guard,
// command availability, and the about box.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "aboutwindow.h"
#include "app_test_support.h"
#include "applicationicon.h"
#include "bitmappanel.h"
#include "ditheringdialog.h"
#include "form1.h"
#include "globals.h"
#include "panelwidget.h"
#include "progresswindow.h"
#include "replacing_file.h"
#include "scripteddialogs.h"
#include "settings.h"
#include "tilepalettesdialog.h"

using namespace vendrix_win;
using vendrix_app_test::when_modal;
using namespace vendrix_app_test;

namespace {

QColor gradient(int x, int y)
{
    return QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256);
}

// Every entry fixed, with distinct colors, so a source painted in those colors reduces to known
// indices.
void fix_palette()
{
    for (int i = 0; i < 256; ++i) {
        g_finalBitmap.i_palette.i_colors[i] =
            vendrix::color(std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2));
        g_finalBitmap.i_palette.set_fixed(i);
    }
}

// Passes everything on to the window's monitor, and holds the load at the first report that
// moves the progress bar until the test lets it go on or the user cancels.
class heldmonitor : public vendrix::progressmonitor {
public:
    heldmonitor(vendrix::progressmonitor& p_out, std::atomic<bool>& p_released) : i_out(p_out), i_released(p_released)
    {
    }
    void set_progress(int p_current, int p_total) override
    {
        i_out.set_progress(p_current, p_total);
        if (i_held || std::int64_t(p_current) * 256 < p_total)
            return;
        i_held = true;
        // Not timed: the loop ends when the test or the user says so.
        while (!i_released.load() && !i_out.cancel())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void add_message(const std::string& p_message) override { i_out.add_message(p_message); }
    bool cancel() const override { return i_out.cancel(); }
    int progress_interval(int p_total) const override { return i_out.progress_interval(p_total); }

private:
    vendrix::progressmonitor& i_out;
    std::atomic<bool>& i_released;
    bool i_held = false;
};

// Calls p_action once with the first progress window that is shown with its bar moved.
void watch_for_visible_progress(QObject* p_context, std::function<void(progresswindow&)> p_action)
{
    auto* timer = new QTimer(p_context);
    QObject::connect(timer, &QTimer::timeout, p_context, [timer, p_action] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<progresswindow*>(widget);
            if (window == nullptr || !window->isVisible() || window->i_progressBar->value() <= 0)
                continue;
            timer->stop();
            timer->deleteLater();
            p_action(*window);
            return;
        }
    });
    timer->start(10);
}

// Runs Reduce Colors in p_window and gives the log of its progress window, closed when finished.
QString reduction_log(Form1& p_window)
{
    QString log;
    watch_for_finished_progress_window(&p_window, [&log](progresswindow& p_progress) {
        log = p_progress.log_text();
        p_progress.i_closeButton->click();
    });
    p_window.reduce_colors();
    return log;
}

// Records the progress bar of every progress window that shows while it lives: its value and
// maximum at each change of the value, from before its worker starts.
class barrecorder : public QObject {
public:
    barrecorder() { qApp->installEventFilter(this); }
    ~barrecorder() override { qApp->removeEventFilter(this); }
    std::vector<std::pair<int, int>> i_values;

protected:
    bool eventFilter(QObject* p_watched, QEvent* p_event) override
    {
        auto* window = qobject_cast<progresswindow*>(p_watched);
        if (p_event->type() == QEvent::Show && window != nullptr && !i_watched.contains(window)) {
            i_watched << window;
            QProgressBar* bar = window->i_progressBar;
            connect(bar, &QProgressBar::valueChanged, this,
                    [this, bar](int p_value) { i_values.emplace_back(p_value, bar->maximum()); });
        }
        return false;
    }

private:
    QList<progresswindow*> i_watched;
};

}  // namespace

class test_form1 : public QObject {
    Q_OBJECT
private slots:
    // The window's remembered options are kept in a scratch folder, not in the user's settings.
    void initTestCase() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, i_settings.path()); }
    void init() { reset_globals(); }

    void start_state()
    {
        Form1 window;
        for (int i = 0; i < 256; ++i)
            QVERIFY(g_finalBitmap.i_palette.is_open(i));
        QCOMPARE(window.i_colorIndexNumber->value(), 0);
        QCOMPARE(window.i_colorRedNumber->value(), 0);
        QVERIFY(!window.i_reduceColorsButton->isEnabled());
        QVERIFY(!window.i_menuActionsReduceColors->isEnabled());
        QVERIFY(!window.i_saveButton->isEnabled());
        QVERIFY(!window.i_menuFileSave->isEnabled());
        QVERIFY(window.i_menuOptionsSimultaneousScrolling->isChecked());
        QVERIFY(!window.i_pickerButton->isChecked());
        QVERIFY(!window.i_menuActionsColorPicker->isChecked());
        QVERIFY(window.i_paletteMergerButton->isEnabled());
        QCOMPARE(window.windowTitle(), QStringLiteral("Vendrix"));
        QVERIFY(!window.finalNotSaved());
    }

    void layout_rule()
    {
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bitmappanel* left = window.i_leftBitmapPanel;
        bitmappanel* right = window.i_rightBitmapPanel;
        // Room for 320 image pixels beside a vertical scroll bar: without bars the client is wider.
        QVERIFY(left->client_size().width() > 320);
        QCOMPARE(right->x(), left->x() + left->width() + 4);
        QCOMPARE(window.i_leftBitmapGroupBox->geometry(), QRect(left->x() + 4, 0, left->width() - 8, 24));
        QCOMPARE(window.i_rightBitmapGroupBox->geometry(), QRect(right->x() + 4, 0, right->width() - 8, 24));
        const int toolLeft = right->x() + right->width() + 8;
        QCOMPARE(window.i_toolboxGroupBox->geometry(), QRect(toolLeft, 0, 264, 80));
        QCOMPARE(window.i_paletteGroupBox->geometry(), QRect(toolLeft, 88, 264, 344));
        QCOMPARE(window.i_colorGroupBox->geometry(), QRect(toolLeft, 440, 264, 120));
        QCOMPARE(window.client()->size(), QSize(toolLeft + 264 + 4, 440 + 120 + 4));
        QCOMPARE(left->geometry().top(), 16);
        QCOMPARE(left->height(), window.client()->height() - 16);
        QCOMPARE(right->height(), window.client()->height() - 16);
        QCOMPARE(window.i_palettePanel->geometry(), QRect(8, 16, 248, 248));
        QCOMPARE(window.i_palettePanel->client_size(), QSize(246, 246));
        QCOMPARE(window.i_pickerButton->geometry(), QRect(232, 16, 24, 88));

        // The designed size is the smallest: a shorter or narrower window keeps the whole layout.
        const QRect toolbox = window.i_toolboxGroupBox->geometry();
        const QSize design = window.client()->size();
        const int width = left->width();
        window.resize(600, 300);
        QCoreApplication::processEvents();
        QCOMPARE(window.client()->size(), design);
        QCOMPARE(left->height(), window.client()->height() - 16);
        QCOMPARE(left->width(), width);
        QCOMPARE(window.i_toolboxGroupBox->geometry(), toolbox);
        QCOMPARE(window.i_colorGroupBox->geometry().top(), 440);
    }

    // The two views share what the window has beyond its designed size, in width and in height;
    // the tool column keeps its size at the right edge.
    void views_share_the_extra_size_data()
    {
        QTest::addColumn<QSize>("extra");
        QTest::newRow("design") << QSize(0, 0);
        QTest::newRow("wider and taller") << QSize(601, 300);
        QTest::newRow("screen") << QSize(1600 - 928, 1000 - 600);
    }
    void views_share_the_extra_size()
    {
        QFETCH(QSize, extra);
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize design = window.client()->size();
        const int viewWidth = window.i_leftBitmapPanel->width();
        const QSize tools = window.i_paletteGroupBox->size();
        window.resize(window.size() + extra);
        QTRY_COMPARE(window.client()->size(), design + extra);

        bitmappanel* left = window.i_leftBitmapPanel;
        bitmappanel* right = window.i_rightBitmapPanel;
        QCOMPARE(left->geometry(), QRect(0, 16, viewWidth + extra.width() / 2, design.height() + extra.height() - 16));
        QCOMPARE(right->geometry(), QRect(left->x() + left->width() + 4, 16,
                                          viewWidth + extra.width() - extra.width() / 2, left->height()));
        QCOMPARE(window.i_leftBitmapGroupBox->geometry(), QRect(left->x() + 4, 0, left->width() - 8, 24));
        QCOMPARE(window.i_rightBitmapGroupBox->geometry(), QRect(right->x() + 4, 0, right->width() - 8, 24));
        const int toolLeft = window.client()->width() - 4 - 264;
        QCOMPARE(window.i_toolboxGroupBox->geometry(), QRect(toolLeft, 0, 264, 80));
        QCOMPARE(window.i_paletteGroupBox->geometry(), QRect(QPoint(toolLeft, 88), tools));
        QCOMPARE(window.i_colorGroupBox->geometry(), QRect(toolLeft, 440, 264, 120));
        QCOMPARE(right->x() + right->width() + 8, toolLeft);
    }

    void load_through_the_dialog()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.bmp"));
        write_bmp24(good, 30, 20, gradient);
        const QString bad = dir.filePath(QStringLiteral("bad.bmp"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image at all");
        file.close();

        Form1 window;
        scripteddialogs answers;
        scopeddialogs installed(answers);

        answers.accept_file(good, 1);
        window.load_dialog();
        QCOMPARE(answers.i_fileRequests.size(), std::size_t(1));
        QCOMPARE(answers.i_fileRequests[0].i_kind, filedialog::open_file);
        QCOMPARE(answers.i_fileRequests[0].i_title, QStringLiteral("Load Source Image"));
        QCOMPARE(answers.i_fileRequests[0].i_filter,
                 QStringLiteral("Known files (*.bmp; *.pcx; *.png)|*.bmp;*.pcx;*.png|Bitmap files (*.bmp)|*.bmp|"
                                "PCX files (*.pcx)|*.pcx|PNG files (*.png)|*.png|All files (*.*)|*.*"));
        QCOMPARE(answers.i_fileRequests[0].i_defaultExtension, QStringLiteral("bmp"));
        QVERIFY(g_sourceBitmap.is_created());
        QCOMPARE(window.i_leftBitmap.size(), QSize(30, 20));
        QCOMPARE(QColor(window.i_leftBitmap.pixel(3, 4)), gradient(3, 4));
        QCOMPARE(window.i_leftBitmapPanel->scroll_extent(), QSize(30, 20));
        QVERIFY(window.i_reduceColorsButton->isEnabled());
        QVERIFY(window.i_menuActionsReduceColors->isEnabled());
        QVERIFY(!window.i_saveButton->isEnabled());
        QVERIFY(answers.i_messageBoxes.empty());

        // A cancelled dialog changes nothing; the next opening starts from the last name.
        answers.cancel_file();
        window.load_dialog();
        QCOMPARE(answers.i_fileRequests.back().i_fileName, good);
        QVERIFY(g_sourceBitmap.is_created());
        QCOMPARE(window.i_leftBitmap.size(), QSize(30, 20));

        // A failed load leaves no source, an empty view and Reduce Colors disabled.
        answers.accept_file(bad, 4);
        window.load_dialog();
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        const scripteddialogs::messagebox& box = answers.i_messageBoxes[0];
        QCOMPARE(box.i_caption, QStringLiteral("Image Load Error"));
        QVERIFY(box.i_text.startsWith(QStringLiteral("There was a problem loading the image.\n")));
        QVERIFY(box.i_text.contains(QStringLiteral("\n\nDebug:\n")));
        QCOMPARE(box.i_buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.i_icon, QMessageBox::Critical);
        QVERIFY(!g_sourceBitmap.is_created());
        QVERIFY(window.i_leftBitmap.isNull());
        QCOMPARE(window.i_leftBitmapPanel->scroll_extent(), QSize(0, 0));
        QVERIFY(!window.i_reduceColorsButton->isEnabled());
        QVERIFY(!window.i_menuActionsReduceColors->isEnabled());
        QCOMPARE(answers.i_fileRequests.back().i_filterIndex, 1);
        QVERIFY(!window.finalNotSaved());
    }

    void reduce_then_load_keeps_the_final_image()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(path, 16, 16, [](int x, int y) { return QColor(x + 16 * y, 255 - x - 16 * y, (x + 16 * y) / 2); });
        fix_palette();
        Form1 window;
        for (int i = 0; i < 256; ++i)
            g_finalBitmap.i_palette.set_fixed(i);
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(path);
        window.load_dialog();
        vendrix_app_test::close_progress_window_when_done(&window);
        window.i_reduceColorsButton->click();
        QVERIFY(g_finalBitmap.is_created());
        QVERIFY(window.finalNotSaved());
        QVERIFY(window.i_saveButton->isEnabled());
        QVERIFY(window.i_menuFileSave->isEnabled());
        QCOMPARE(window.i_rightBitmap.size(), QSize(16, 16));
        QCOMPARE(window.i_rightBitmap.format(), QImage::Format_Indexed8);
        QCOMPARE(window.i_rightBitmap.pixelIndex(5, 2), 37);
        QCOMPARE(window.i_rightBitmapPanel->scroll_extent(), QSize(16, 16));

        // A failing second load keeps the final image, its view and Save.
        answers.accept_file(dir.filePath(QStringLiteral("missing.bmp")));
        window.load_dialog();
        QVERIFY(g_finalBitmap.is_created());
        QCOMPARE(window.i_rightBitmap.size(), QSize(16, 16));
        QVERIFY(window.i_saveButton->isEnabled());
        QVERIFY(!window.i_reduceColorsButton->isEnabled());
    }

    void refine_colors_is_remembered_and_refines()
    {
        {
            Form1 window;
            const QList<QAction*> options = window.i_menuOptions->actions();
            QCOMPARE(options.indexOf(window.i_menuOptionsRefineColors),
                     options.indexOf(window.i_menuOptionsSimultaneousScrolling) + 1);
            QCOMPARE(window.i_menuOptionsRefineColors->text(), QStringLiteral("&Refine Colors"));
            QVERIFY(window.i_menuOptionsRefineColors->isCheckable());
            QVERIFY(!window.i_menuOptionsRefineColors->isChecked());
            window.i_menuOptionsRefineColors->trigger();
            QVERIFY(window.i_menuOptionsRefineColors->isChecked());
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(path, 40, 30, gradient);
        Form1 window;  // a later run remembers the choice
        QVERIFY(window.i_menuOptionsRefineColors->isChecked());
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(path);
        window.load_dialog();
        for (const bool refine : {true, false}) {
            window.i_menuOptionsRefineColors->setChecked(refine);
            const QString log = reduction_log(window);
            QVERIFY(log.contains(QStringLiteral("Color reduction complete.\r\n")));
            QCOMPARE(log.contains(QStringLiteral("\r\nBeginning color refinement...\r\n")), refine);
        }
        QVERIFY(!Form1().i_menuOptionsRefineColors->isChecked());
    }

    // Options > Perceptual Colors: a checkable item after Dithering Strength, off until chosen
    // and remembered; a refined run with it measures its error in Oklab and says so in its log.
    void perceptual_colors_is_remembered_and_refines_in_oklab()
    {
        {
            Form1 window;
            const QList<QAction*> options = window.i_menuOptions->actions();
            QCOMPARE(options.indexOf(window.i_menuOptionsPerceptualColors),
                     options.indexOf(window.i_menuOptionsDitheringStrength) + 1);
            QCOMPARE(window.i_menuOptionsPerceptualColors->text(), QStringLiteral("&Perceptual Colors"));
            QVERIFY(window.i_menuOptionsPerceptualColors->isCheckable());
            QVERIFY(!window.i_menuOptionsPerceptualColors->isChecked());
            window.i_menuOptionsPerceptualColors->trigger();
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(path, 40, 30, gradient);
        Form1 window;  // a later run remembers the choice
        QVERIFY(window.i_menuOptionsPerceptualColors->isChecked());
        window.i_menuOptionsRefineColors->setChecked(true);
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(path);
        window.load_dialog();
        for (const bool perceptual : {true, false}) {
            window.i_menuOptionsPerceptualColors->setChecked(perceptual);
            const QString log = reduction_log(window);
            QVERIFY(log.contains(QStringLiteral("Color reduction complete.\r\n")));
            QCOMPARE(log.contains(QStringLiteral("Mean squared Oklab error: ")), perceptual);
        }
        window.i_menuOptionsRefineColors->setChecked(false);
        QVERIFY(!Form1().i_menuOptionsPerceptualColors->isChecked());
    }

    // Options > Dithering: three radio items after Refine Colors, and a dialog for the strength;
    // both are remembered, and a run dithers as chosen and says so in its log.
    void dithering_is_chosen_remembered_and_logged()
    {
        {
            Form1 window;
            const QList<QAction*> options = window.i_menuOptions->actions();
            QCOMPARE(options.indexOf(window.i_menuOptionsDithering->menuAction()),
                     options.indexOf(window.i_menuOptionsRefineColors) + 1);
            QCOMPARE(options.indexOf(window.i_menuOptionsDitheringStrength),
                     options.indexOf(window.i_menuOptionsRefineColors) + 2);
            QCOMPARE(window.i_menuOptionsDithering->title(), QStringLiteral("&Dithering"));
            QCOMPARE(window.i_menuOptionsDitheringStrength->text(), QStringLiteral("Dithering Stre&ngth..."));
            QStringList captions;
            for (const QAction* item : window.i_menuOptionsDithering->actions()) {
                captions << item->text();
                QVERIFY(item->isCheckable());
                QCOMPARE(item->actionGroup()->isExclusive(), true);
            }
            QCOMPARE(captions, (QStringList{QStringLiteral("&None"), QStringLiteral("&Floyd\u2013Steinberg"),
                                            QStringLiteral("&Ordered")}));
            QVERIFY(window.i_menuOptionsDitheringNone->isChecked());
            window.i_menuOptionsDitheringOrdered->trigger();
            QVERIFY(!window.i_menuOptionsDitheringNone->isChecked());

            // The real dialog: its values start as remembered, and OK keeps the new ones.
            int shownLevel = -1;
            int shownSize = -1;
            when_modal<ditheringdialog>(&window, [&](ditheringdialog& p_dialog) {
                QCOMPARE(p_dialog.windowTitle(), QStringLiteral("Dithering Strength"));
                shownLevel = p_dialog.level();
                shownSize = p_dialog.matrixSize();
                p_dialog.i_levelNumber->setValue(60);
                p_dialog.i_matrixChoice->setCurrentIndex(1);
                p_dialog.i_okButton->click();
            });
            window.i_menuOptionsDitheringStrength->trigger();
            QCOMPARE(shownLevel, 100);
            QCOMPARE(shownSize, 8);
            when_modal<ditheringdialog>(&window, [&](ditheringdialog& p_dialog) {
                p_dialog.i_levelNumber->setValue(5);
                p_dialog.i_cancelButton->click();
            });
            window.i_menuOptionsDitheringStrength->trigger();
        }
        Form1 window;  // a later run remembers the choice
        QVERIFY(window.i_menuOptionsDitheringOrdered->isChecked());
        const vendrix::dither_options remembered = window.chosen_dithering();
        QCOMPARE(remembered.i_method, vendrix::dither_method::ordered);
        QCOMPARE(remembered.i_level, 60);
        QCOMPARE(remembered.i_matrixSize, 4);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(path, 40, 30, gradient);
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(path);
        window.load_dialog();
        for (int k = 0; k < 256; ++k)
            if (k >= 8)
                g_finalBitmap.i_palette.set_unusable(k);
        struct run {
            QAction* item;
            QString logged;
        };
        std::vector<std::vector<std::uint8_t>> results;
        for (const run& each :
             {run{window.i_menuOptionsDitheringNone, QString()},
              run{window.i_menuOptionsDitheringFloydSteinberg,
                  QStringLiteral("Dithering (Floyd-Steinberg, 60 %)...done.\r\n")},
              run{window.i_menuOptionsDitheringOrdered, QStringLiteral("Dithering (ordered 4x4, 60 %)...done.\r\n")}}) {
            each.item->trigger();
            const QString log = reduction_log(window);
            if (each.logged.isEmpty())
                QVERIFY(!log.contains(QStringLiteral("Dithering")));
            else
                QVERIFY2(log.contains(QStringLiteral("Color reduction complete.\r\n") + each.logged), qPrintable(log));
            const std::uint8_t* pixels = g_finalBitmap.pixel_bytes();
            results.emplace_back(pixels, pixels + static_cast<std::size_t>(g_finalBitmap.stride()) * 30);
        }
        QVERIFY(results[1] != results[0]);
        QVERIFY(results[2] != results[0]);
        QVERIFY(results[2] != results[1]);
    }

    // Options > Tile Palettes: off at first, remembered once chosen; a run then gives every tile
    // one sub-palette, and at zoom 4 the tile under the pointer is outlined and its sub-palette
    // highlighted in the grid.
    void tile_palettes_are_chosen_remembered_and_shown()
    {
        {
            Form1 window;
            QCOMPARE(window.i_menuOptionsTilePalettes->text(), QStringLiteral("Ti&le Palettes..."));
            bool shownOff = false;
            when_modal<tilepalettesdialog>(&window, [&](tilepalettesdialog& p_dialog) {
                shownOff = !p_dialog.i_onBox->isChecked();
                p_dialog.i_onBox->setChecked(true);
                p_dialog.i_countNumber->setValue(4);
                p_dialog.i_sizeNumber->setValue(8);
                p_dialog.i_tileWidthNumber->setValue(10);
                p_dialog.i_tileHeightNumber->setValue(5);
                p_dialog.i_okButton->click();
            });
            window.i_menuOptionsTilePalettes->trigger();
            QVERIFY(shownOff);
        }
        Form1 window;  // a later run remembers the choice
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(path, 40, 30, gradient);
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(path);
        window.load_dialog();
        watch_for_finished_progress_window(&window,
                                           [](progresswindow& p_progress) { p_progress.i_closeButton->click(); });
        window.reduce_colors();
        QVERIFY(g_finalBitmap.is_created());
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                QVERIFY(g_finalBitmap.index_at(x, y) < 32);
                QCOMPARE(g_finalBitmap.index_at(x, y) / 8, g_finalBitmap.index_at(x / 10 * 10, y / 5 * 5) / 8);
            }
        window.mark_tile_under_pointer(true, 23, 12);
        QCOMPARE(window.i_rightBitmapPanel->marked_tile(), QRect());  // only at zoom 4 or more
        window.i_rightBitmapPanel->setZoom(4, QPoint());
        window.mark_tile_under_pointer(true, 23, 12);
        QCOMPARE(window.i_rightBitmapPanel->marked_tile(), QRect(20, 10, 10, 5));
        QCOMPARE(window.i_palettePanelInterface.markedSubPalette(), g_finalBitmap.index_at(23, 12) / 8);
        window.mark_tile_under_pointer(false, 0, 0);
        QCOMPARE(window.i_palettePanelInterface.markedSubPalette(), -1);
        settings().setTilePalettes(vendrix::hardware_options());
    }

    // Default and refined runs move one progress bar once from start to end: it never goes back
    // and its range stays the same.
    void a_run_fills_one_progress_bar()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(path, 300, 200, gradient);
        Form1 window;
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(path);
        window.load_dialog();
        int results = 0;
        for (const bool refine : {false, true, false}) {
            window.i_menuOptionsRefineColors->setChecked(refine);
            // The third run dithers, a step after the reduction.
            if (results++ == 2)
                window.i_menuOptionsDitheringFloydSteinberg->trigger();
            barrecorder bar;
            vendrix_app_test::reduce_colors(window);
            QVERIFY(g_finalBitmap.is_created());
            QVERIFY(bar.i_values.size() > 10);
            for (std::size_t k = 1; k < bar.i_values.size(); ++k) {
                QVERIFY2(bar.i_values[k].first >= bar.i_values[k - 1].first,
                         qPrintable(QStringLiteral("step %1: %2 after %3")
                                        .arg(k)
                                        .arg(bar.i_values[k].first)
                                        .arg(bar.i_values[k - 1].first)));
                QCOMPARE(bar.i_values[k].second, bar.i_values[0].second);
            }
            QCOMPARE(bar.i_values.back().first, bar.i_values.back().second);
        }
    }

    // A load that takes long runs on the worker under its progress window: the bar shows the rows
    // read, and Cancel ends the load at once and keeps the source there is. The real reader
    // loads, held after its first rows (as by a slow disk) until the user has answered.
    void a_long_load_shows_its_progress_and_can_be_cancelled()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.bmp"));
        write_bmp24(first, 6, 4, gradient);
        const QString large = dir.filePath(QStringLiteral("large.png"));
        write_image(large, 64, 600, gradient, vendrix::bitmap::png_file);
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        scripteddialogs answers;
        scopeddialogs installed(answers);
        QCOMPARE(window.load_source(first), Form1::load_succeeded);

        std::atomic<bool> released{false};
        window.i_sourceLoader = [&released](vendrix::bitmap& p_target, const std::string& p_fileName,
                                            vendrix::progressmonitor* p_monitor) {
            heldmonitor held(*p_monitor, released);
            p_target.create_load(p_fileName, &held);
        };
        QString title, log;
        int shownValue = -1;
        watch_for_visible_progress(&window, [&](progresswindow& p_progress) {
            title = p_progress.windowTitle();
            shownValue = p_progress.i_progressBar->value();
            log = p_progress.log_text();
            QCOMPARE(p_progress.i_closeButton->text(), QStringLiteral("Cancel"));
            p_progress.i_closeButton->click();
        });
        QCOMPARE(window.load_source(large), Form1::load_cancelled);
        QCOMPARE(title, QStringLiteral("Loading Source Image"));
        QVERIFY(shownValue > 0);
        QCOMPARE(log, QStringLiteral("Loading ") + large + QStringLiteral("...\r\n"));
        QVERIFY(answers.i_messageBoxes.empty());
        QCOMPARE(g_sourceBitmap.width(), 6);
        QCOMPARE(window.i_leftBitmap.size(), QSize(6, 4));
        QCOMPARE(window.recentSources(), QStringList{first});
        QVERIFY(window.i_reduceColorsButton->isEnabled());

        // Let go, the same load completes.
        released = true;
        QCOMPARE(window.load_source(large), Form1::load_succeeded);
        QCOMPARE(window.i_leftBitmap.size(), QSize(64, 600));
        QCOMPARE(QColor(window.i_leftBitmap.pixel(20, 500)), gradient(20, 500));
        QCOMPARE(window.recentSources().first(), large);
    }

    void reduction_without_source_is_logged()
    {
        Form1 window;
        scripteddialogs answers;
        scopeddialogs installed(answers);
        // No source: the worker says so in the progress log; nothing is shown in a box.
        const QString log = reduction_log(window);
        QVERIFY(answers.i_messageBoxes.empty());
        QVERIFY(log.contains(QStringLiteral("There is no source bitmap.\r\n")));
        QVERIFY(!g_finalBitmap.is_created());
        QVERIFY(!window.i_saveButton->isEnabled());
        QVERIFY(!window.finalNotSaved());
    }

    void save_by_filter_and_name_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pcx");
        // A typed extension of ours decides, in any case; the filter decides for any other name.
        QTest::newRow("bitmap choice, .pcx name") << 1 << "out.pcx" << true;
        QTest::newRow("pcx choice, .bmp name") << 2 << "out.bmp" << false;
        QTest::newRow("pcx choice, .Bmp name") << 2 << "out.Bmp" << false;
        QTest::newRow("pcx choice, other name") << 2 << "out.img" << true;
        QTest::newRow("bitmap choice, no ending") << 1 << "out" << false;
        QTest::newRow("all files, .pcx") << 4 << "out.pcx" << true;
        QTest::newRow("all files, .bmp") << 4 << "out.bmp" << false;
        QTest::newRow("all files, .PCX upper case") << 4 << "out.PCX" << true;
        QTest::newRow("all files, no ending") << 4 << "out.img" << false;
    }

    void save_by_filter_and_name()
    {
        QFETCH(int, filter);
        QFETCH(QString, name);
        QFETCH(bool, pcx);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(source, 8, 4, [](int x, int y) { return QColor(x + 8 * y, 255 - x - 8 * y, (x + 8 * y) / 2); });
        fix_palette();
        Form1 window;
        for (int i = 0; i < 256; ++i)
            g_finalBitmap.i_palette.set_fixed(i);
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(source);
        window.load_dialog();
        vendrix_app_test::reduce_colors(window);
        QVERIFY(window.finalNotSaved());

        // A color changed after the reduction goes into the file's color table.
        window.i_colorIndexNumber->setValue(3);
        window.i_colorRedNumber->setValue(200);

        const QString target = dir.filePath(name);
        answers.accept_file(target, filter);
        window.save_dialog();
        QVERIFY(answers.i_messageBoxes.empty());
        QCOMPARE(answers.i_fileRequests.back().i_title, QStringLiteral("Save Final Image"));
        QCOMPARE(answers.i_fileRequests.back().i_kind, filedialog::save_file);
        QCOMPARE(answers.i_fileRequests.back().i_filter,
                 QStringLiteral("Bitmap files (*.bmp)|*.bmp|PCX files (*.pcx)|*.pcx|PNG files (*.png)|*.png|"
                                "All files (*.*)|*.*"));
        QCOMPARE(answers.i_fileRequests.back().i_defaultExtension, QStringLiteral("bmp"));
        QVERIFY(!window.finalNotSaved());
        const QByteArray bytes = read_file(target);
        QVERIFY(bytes.size() > 100);
        if (pcx) {
            QCOMPARE(quint8(bytes[0]), quint8(0x0A));
            // The 256-color trailer: 0x0C and 768 bytes; entry 3 follows as red, green, blue.
            const qsizetype trailer = bytes.size() - 769;
            QCOMPARE(quint8(bytes[trailer]), quint8(0x0C));
            QCOMPARE(quint8(bytes[trailer + 1 + 9]), quint8(200));
        } else {
            QCOMPARE(bytes.left(2), QByteArray("BM"));
            // Color table after the 14 + 40 header bytes; entry 3 is blue, green, red, 0.
            QCOMPARE(quint8(bytes[54 + 12 + 2]), quint8(200));
            QCOMPARE(quint8(bytes[54 + 12 + 1]), quint8(252));
        }

        // The next opening starts from the last name and choice.
        answers.cancel_file();
        window.save_dialog();
        QCOMPARE(answers.i_fileRequests.back().i_fileName, target);
        QCOMPARE(answers.i_fileRequests.back().i_filterIndex, filter);
    }

    // A failed save says why, in the words of the system, and keeps the file it was to replace
    // and the flag.
    void failed_save_says_why_and_keeps_the_file_and_the_flag()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(source, 4, 4, gradient);
        Form1 window;
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(source);
        window.load_dialog();
        vendrix_app_test::reduce_colors(window);
        QVERIFY(window.finalNotSaved());
        const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/out.bmp"));
        answers.accept_file(nowhere, 1);
        window.save_dialog();
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        QCOMPARE(answers.i_messageBoxes[0].i_caption, QStringLiteral("Image Save Error"));
        QCOMPARE(answers.i_messageBoxes[0].i_text.section(QStringLiteral("\n\nDebug:\n"), 0, 0),
                 QStringLiteral("There was a problem saving the image.\nFailed to write to the file ") + nowhere +
                     QStringLiteral(".\nThe system reported: No such file or directory."));
        QCOMPARE(answers.i_messageBoxes[0].i_icon, QMessageBox::Critical);
        QVERIFY(window.finalNotSaved());

        // A full disk, met when the file is synced: the earlier file stays as it was.
        const QString earlier = dir.filePath(QStringLiteral("earlier.bmp"));
        write_bmp24(earlier, 2, 2, gradient);
        const QByteArray before = read_file(earlier);
        vendrix::g_replacingFileCalls.i_fdatasync = [](int) {
            errno = ENOSPC;
            return -1;
        };
        answers.accept_file(earlier, 1);
        window.save_dialog();
        vendrix::g_replacingFileCalls = vendrix::system_replacing_file_calls();
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(2));
        QVERIFY(answers.i_messageBoxes[1].i_text.contains(
            QStringLiteral(".\nThe system reported: No space left on device.\n\nDebug:\n")));
        QCOMPARE(read_file(earlier), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"earlier.bmp", "source.bmp"}));
        QVERIFY(window.finalNotSaved());
    }

    void closing_guard()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(source, 4, 4, gradient);
        scripteddialogs answers;
        scopeddialogs installed(answers);

        {
            // Editing a color before any reduction never makes the close ask.
            Form1 window;
            window.show();
            window.i_colorRedNumber->setValue(77);
            QVERIFY(window.close());
            QVERIFY(answers.i_messageBoxes.empty());
        }

        Form1 window;
        window.show();
        answers.accept_file(source);
        window.load_dialog();
        vendrix_app_test::reduce_colors(window);
        answers.answer_message(QMessageBox::No);
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        const scripteddialogs::messagebox& box = answers.i_messageBoxes[0];
        QCOMPARE(box.i_text, QStringLiteral("The final image has not been saved.  Are you sure you want to quit?"));
        QCOMPARE(box.i_caption, QStringLiteral("Closing Vendrix..."));
        QCOMPARE(box.i_buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.i_icon, QMessageBox::Question);

        // File > Exit goes through the same guard.
        answers.answer_message(QMessageBox::No);
        window.i_menuFileExit->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(2));

        // After a successful save the window closes without asking.
        answers.accept_file(dir.filePath(QStringLiteral("out.bmp")), 1);
        window.save_dialog();
        QVERIFY(window.close());
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(2));

        // Yes lets it close.
        Form1 again;
        again.show();
        // A color edit makes the final image unsaved for this window.
        again.i_colorRedNumber->setValue((again.i_colorRedNumber->value() + 1) % 256);
        QVERIFY(again.finalNotSaved());
        answers.answer_message(QMessageBox::Yes);
        QVERIFY(again.close());
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(3));
    }

    // Save Final opens on the source's own format and a name beside it that is never the source.
    void save_dialog_suggests_a_name_beside_the_source_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<int>("choice");
        QTest::newRow("bitmap") << "tiles.bmp" << int(vendrix::bitmap::bmp_file) << "tiles_indexed.bmp" << 1;
        QTest::newRow("pcx") << "tiles.pcx" << int(vendrix::bitmap::pcx_file) << "tiles_indexed.pcx" << 2;
        QTest::newRow("png") << "sheet.v2.png" << int(vendrix::bitmap::png_file) << "sheet.v2_indexed.png" << 3;
        // The format is told from the content, as the loader tells it.
        QTest::newRow("pcx named .bmp") << "odd.bmp" << int(vendrix::bitmap::pcx_file) << "odd_indexed.pcx" << 2;
        QTest::newRow("no extension") << "plain" << int(vendrix::bitmap::png_file) << "plain_indexed.png" << 3;
    }

    void save_dialog_suggests_a_name_beside_the_source()
    {
        QFETCH(QString, source);
        QFETCH(int, fileType);
        QFETCH(QString, suggested);
        QFETCH(int, choice);
        QTemporaryDir dir;
        const QString path = dir.filePath(source);
        write_image(path, 6, 5, gradient, fileType);
        Form1 window;
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(path);
        window.load_dialog();
        QVERIFY(answers.i_messageBoxes.empty());
        reduce_colors(window);
        answers.cancel_file();
        window.save_dialog();
        QCOMPARE(answers.i_fileRequests.back().i_fileName, dir.filePath(suggested));
        QCOMPARE(answers.i_fileRequests.back().i_filterIndex, choice);

        // Once the user has chosen, the dialog keeps that answer until the next source.
        const QString elsewhere = dir.filePath(QStringLiteral("mine.bmp"));
        answers.accept_file(elsewhere, 1);
        window.save_dialog();
        answers.cancel_file();
        window.save_dialog();
        QCOMPARE(answers.i_fileRequests.back().i_fileName, elsewhere);
        QCOMPARE(answers.i_fileRequests.back().i_filterIndex, 1);
        answers.accept_file(path);
        window.load_dialog();
        answers.cancel_file();
        window.save_dialog();
        QCOMPARE(answers.i_fileRequests.back().i_fileName, dir.filePath(suggested));
    }

    // A file dropped on the window loads as the source, with Load Source's error box. What cannot
    // be an image (a folder, a file that starts as none of ours) is refused as the drag enters,
    // and a drop that fails to load keeps the source there is.
    void dropped_file_loads_as_the_source()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("dropped.png"));
        write_image(good, 7, 9, gradient, vendrix::bitmap::png_file);
        const QString bad = dir.filePath(QStringLiteral("bad.png"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        file.close();
        // A bitmap's first bytes, and nothing after them.
        const QString broken = dir.filePath(QStringLiteral("broken.bmp"));
        QFile brokenFile(broken);
        QVERIFY(brokenFile.open(QIODevice::WriteOnly));
        brokenFile.write("BM\x01\x02", 4);
        brokenFile.close();
        const QString folder = dir.filePath(QStringLiteral("folder.png"));
        QVERIFY(QDir().mkdir(folder));
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        scripteddialogs answers;
        scopeddialogs installed(answers);

        auto drop = [&window](const QList<QUrl>& p_urls) {
            QMimeData data;
            data.setUrls(p_urls);
            const QPoint at = window.i_leftBitmapPanel->geometry().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &dropped);
            QCoreApplication::processEvents();
            return dropped.isAccepted();
        };

        // Nothing to load: no local file among the urls.
        QVERIFY(!drop({}));
        QVERIFY(!drop({QUrl(QStringLiteral("https://example.org/a.png"))}));
        QVERIFY(!g_sourceBitmap.is_created());

        QVERIFY(drop({QUrl::fromLocalFile(good)}));
        QVERIFY(g_sourceBitmap.is_created());
        QCOMPARE(window.i_leftBitmap.size(), QSize(7, 9));
        QCOMPARE(QColor(window.i_leftBitmap.pixel(3, 4)), gradient(3, 4));
        QVERIFY(window.i_reduceColorsButton->isEnabled());
        QCOMPARE(window.i_loadSourceDialog.fileName(), good);
        QCOMPARE(window.recentSources().first(), good);
        QVERIFY(answers.i_messageBoxes.empty());

        // Refused as they enter: nothing asked, the source kept.
        for (const QString& refused : {bad, folder, dir.filePath(QStringLiteral("missing.png"))})
            QVERIFY2(!drop({QUrl::fromLocalFile(refused)}), qPrintable(refused));
        QVERIFY(answers.i_messageBoxes.empty());
        QCOMPARE(window.i_leftBitmap.size(), QSize(7, 9));

        // Among several files, the first that can be an image is the one loaded.
        const QString other = dir.filePath(QStringLiteral("other.bmp"));
        write_bmp24(other, 5, 3, gradient);
        QVERIFY(drop({QUrl::fromLocalFile(bad), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(other)}));
        QCOMPARE(window.i_leftBitmap.size(), QSize(5, 3));
        QVERIFY(answers.i_messageBoxes.empty());

        // A file that starts as an image but does not load: the load error box, and the source
        // that was there stays.
        QVERIFY(drop({QUrl::fromLocalFile(broken)}));
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        QCOMPARE(answers.i_messageBoxes[0].i_caption, QStringLiteral("Image Load Error"));
        QVERIFY(
            answers.i_messageBoxes[0].i_text.startsWith(QStringLiteral("There was a problem loading the image.\n")));
        QVERIFY(g_sourceBitmap.is_created());
        QCOMPARE(g_sourceBitmap.width(), 5);
        QCOMPARE(window.i_leftBitmap.size(), QSize(5, 3));
        QVERIFY(window.i_reduceColorsButton->isEnabled());
        QCOMPARE(window.recentSources().first(), other);
        QVERIFY(!window.finalNotSaved());
    }

    void file_filters_for_qt()
    {
        Form1 window;
        QCOMPARE(
            window.i_loadSourceDialog.qt_name_filters(),
            QStringList({QStringLiteral("Known files (*.bmp; *.pcx; *.png) (*.bmp *.pcx *.png)"),
                         QStringLiteral("Bitmap files (*.bmp) (*.bmp)"), QStringLiteral("PCX files (*.pcx) (*.pcx)"),
                         QStringLiteral("PNG files (*.png) (*.png)"), QStringLiteral("All files (*.*) (*)")}));
        QCOMPARE(window.i_saveFinalDialog.qt_name_filters().size(), 4);
        QCOMPARE(window.i_saveFinalDialog.filterIndex(), 1);
    }

    void about_box()
    {
        aboutwindow about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About Vendrix"));
        QCOMPARE(about.size(), QSize(242, 174));
        QCOMPARE(about.i_versionLabel->text(), QStringLiteral("Version: 1.1"));
        QVERIFY(QRegularExpression(QStringLiteral("^Build: 1\\.1\\.\\d+\\.\\d+$"))
                    .match(about.i_buildLabel->text())
                    .hasMatch());
        QCOMPARE(about.i_iconImage.size(), QSize(48, 48));
        QCOMPARE(about.i_closeButton->text(), QStringLiteral("OK"));
        // The design font, in which every caption fits its label.
        QCOMPARE(about.font().pixelSize(), 11);
        for (QLabel* label :
             {about.i_versionLabel, about.i_buildLabel, about.i_copywriteLabel, about.i_urlLabel, about.i_emailLabel})
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(label->text()));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTRY_VERIFY(about.i_closeButton->hasFocus());
        about.i_closeButton->click();
        QVERIFY(!about.isVisible());

        // The embedded icon holds the three sizes.
        QCOMPARE(application_icon_image(16).size(), QSize(16, 16));
        QCOMPARE(application_icon_image(32).size(), QSize(32, 32));
        QCOMPARE(application_icon_image(44).size(), QSize(48, 48));
    }

private:
    QTemporaryDir i_settings;
};

QTEST_MAIN(test_form1)
#include "test_form1.moc"
