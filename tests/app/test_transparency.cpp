// Transparent source pixels: the checkerboard in the views, the choice of their entry (through the
// seam and the real dialog), its mark in the palette grid, the reduction under the rules of
// vendrix-reduce, and the transparent entry of a PNG result.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include "app_test_support.h"
#include "bitmap.h"
#include "bitmappanel.h"
#include "form1.h"
#include "globals.h"
#include "panelwidget.h"
#include "progresswindow.h"
#include "reductionrules.h"
#include "scripteddialogs.h"
#include "settings.h"
#include "transparentdialog.h"

using namespace vendrix_win;
using vendrix_app_test::when_modal;
using namespace vendrix_app_test;

namespace {

const QColor WHITE(255, 255, 255);
const QColor LIGHT_GRAY(204, 204, 204);

// An 8 x 8 picture: the left half transparent red (alpha 0 and, in row 1, 127), the right half
// opaque blue (and, in row 1, alpha 128: just opaque).
QColor half_transparent(int x, int y)
{
    if (x < 4)
        return QColor(250, 0, 0, y == 1 ? 127 : 0);
    return QColor(0, 0, 250, y == 1 ? 128 : 255);
}

void load(Form1& p_window, const QString& p_path)
{
    scripteddialogs answers;
    scopeddialogs installed(answers);
    answers.accept_file(p_path);
    p_window.load_dialog();
    QVERIFY(answers.i_messageBoxes.empty());
}

// Reduces and returns the progress log.
QString reduce_and_log(Form1& p_window)
{
    QString log;
    watch_for_finished_progress_window(&p_window, [&log](progresswindow& p_progress) {
        log = p_progress.log_text();
        p_progress.i_closeButton->click();
    });
    p_window.reduce_colors();
    return log;
}

// Runs p_action on the next transparentdialog that shows, from inside its exec().
void on_dialog(const std::function<void(transparentdialog&)>& p_action)
{
    QTimer::singleShot(0, [p_action] {
        if (auto* dialog = qobject_cast<transparentdialog*>(QApplication::activeModalWidget()))
            p_action(*dialog);
    });
}

}  // namespace

class test_transparency : public QObject {
    Q_OBJECT
private slots:
    void init() { reset_globals(); }

    void transparent_pixels_show_a_checkerboard()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alpha.png"));
        write_image(path, 8, 8, half_transparent, vendrix::bitmap::png_file, true);
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        load(window, path);
        QVERIFY(g_sourceBitmap.has_alpha());
        QVERIFY(window.i_leftBitmap.hasAlphaChannel());
        // Alpha below 128 is transparent, 128 and above opaque, as the reduction counts them.
        QCOMPARE(qAlpha(window.i_leftBitmap.pixel(0, 1)), 0);
        QCOMPARE(qAlpha(window.i_leftBitmap.pixel(5, 1)), 255);

        // At zoom 4 the picture is 32 x 32 screen pixels; the checkerboard's squares are 8.
        for (int i = 0; i < 3; ++i)
            window.zoom_in();
        QCoreApplication::processEvents();
        const QImage shown = window.i_leftBitmapPanel->viewport()->grab().toImage();
        QCOMPARE(QColor(shown.pixel(0, 0)), WHITE);
        QCOMPARE(QColor(shown.pixel(8, 0)), LIGHT_GRAY);
        QCOMPARE(QColor(shown.pixel(0, 8)), LIGHT_GRAY);
        QCOMPARE(QColor(shown.pixel(15, 15)), WHITE);
        QCOMPARE(QColor(shown.pixel(3, 5)), WHITE);  // row 1, alpha 127
        QCOMPARE(QColor(shown.pixel(16, 0)), QColor(0, 0, 250));
        QCOMPARE(QColor(shown.pixel(20, 5)), QColor(0, 0, 250));  // row 1, alpha 128
        // Beyond the image: the background, no checkerboard.
        const bitmappanel* view = window.i_leftBitmapPanel;
        QCOMPARE(shown.pixel(40, 40), view->viewport()->palette().color(view->viewport()->backgroundRole()).rgb());

        // An opaque source has no checkerboard.
        const QString opaque = dir.filePath(QStringLiteral("opaque.png"));
        write_image(
            opaque, 8, 8, [](int, int) { return QColor(0, 0, 250); }, vendrix::bitmap::png_file, true);
        load(window, opaque);
        QCoreApplication::processEvents();
        QCOMPARE(QColor(window.i_leftBitmapPanel->viewport()->grab().toImage().pixel(0, 0)), QColor(0, 0, 250));
    }

    void entry_is_chosen_marked_and_used()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alpha.png"));
        write_image(path, 8, 8, half_transparent, vendrix::bitmap::png_file, true);
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        scripteddialogs answers;
        scopeddialogs installed(answers);
        QCOMPARE(window.i_menuOptionsTransparentPixels->text(), QStringLiteral("&Transparent Pixels..."));

        // Cancel keeps none; OK with 5 chooses entry 5 and remembers it.
        answers.cancel_transparent_entry();
        window.i_menuOptionsTransparentPixels->trigger();
        QCOMPARE(window.transparentEntry(), -1);
        answers.accept_transparent_entry(5);
        window.i_menuOptionsTransparentPixels->trigger();
        QCOMPARE(answers.i_entryRequests, std::vector<int>({-1, -1}));
        QCOMPARE(window.transparentEntry(), 5);
        QCOMPARE(settings().transparentEntry(), 5);

        // The grid shows a checkered corner on entry 5 only: cell (x, y) spans x + 1 .. x + 10.
        const QImage grid = window.i_palettePanel->grab().toImage();
        const QPoint border = window.i_palettePanel->contentsRect().topLeft();
        auto at = [&](int p_entry, int p_dx, int p_dy) {
            const QPoint origin(15 * (p_entry % 16) + 5, 15 * (p_entry / 16) + 5);
            return QColor(grid.pixel(border + origin + QPoint(p_dx, p_dy)));
        };
        QCOMPARE(at(5, 8, 10), LIGHT_GRAY);
        QCOMPARE(at(5, 10, 10), WHITE);
        QCOMPARE(at(5, 10, 8), LIGHT_GRAY);
        QCOMPARE(at(5, 1, 1), QColor(0, 0, 0));
        QCOMPARE(at(6, 10, 10), QColor(0, 0, 0));

        // The reduction: transparent pixels become entry 5, which no opaque pixel uses.
        load(window, path);
        const QString log = reduce_and_log(window);
        QVERIFY(!log.contains(QStringLiteral("as if opaque")));
        QCOMPARE(g_finalBitmap.transparent_index(), 5);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(g_finalBitmap.index_at(x, y) == 5, x < 4);
        // The final view shows entry 5 over the checkerboard too.
        QCOMPARE(qAlpha(window.i_rightBitmap.color(5)), 0);
        QCoreApplication::processEvents();
        QCOMPARE(QColor(window.i_rightBitmapPanel->viewport()->grab().toImage().pixel(0, 0)), WHITE);

        // Saved as PNG, entry 5 is transparent in the file; as BMP it is an entry like the others.
        const QString png = dir.filePath(QStringLiteral("final.png"));
        answers.accept_file(png, 3);
        window.save_dialog();
        QVERIFY(answers.i_messageBoxes.empty());
        const QImage written(png);
        QCOMPARE(written.size(), QSize(8, 8));
        QCOMPARE(qAlpha(written.pixel(1, 1)), 0);
        QCOMPARE(qAlpha(written.pixel(6, 1)), 255);
        QCOMPARE(QColor(written.pixel(6, 6)).rgb(), QColor(0, 0, 250).rgb());
    }

    // Without an entry, and once the user has chosen so, the reduction takes the pixels' colors,
    // and the log says so.
    void without_an_entry_the_log_tells()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alpha.png"));
        write_image(path, 8, 8, half_transparent, vendrix::bitmap::png_file, true);
        Form1 window;
        load(window, path);
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.answer_message(QMessageBox::No);
        const QString log = reduce_and_log(window);
        QVERIFY(log.contains(
            QString::fromLatin1(OPAQUE_TRANSPARENCY_NOTE).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))));
        QCOMPARE(g_finalBitmap.transparent_index(), -1);
        QCOMPARE(QColor(window.i_rightBitmap.color(g_finalBitmap.index_at(0, 0))), QColor(250, 0, 0));

        // An opaque source reduces without the note.
        const QString opaque = dir.filePath(QStringLiteral("opaque.bmp"));
        write_bmp24(opaque, 4, 4, [](int, int) { return QColor(1, 2, 3); });
        load(window, opaque);
        QVERIFY(!reduce_and_log(window).contains(QStringLiteral("as if opaque")));
    }

    // A source with transparent pixels and no entry for them: before the run a question offers
    // the choice of an entry. Yes chooses one (and remembers it), No reduces as if opaque and is
    // not asked again for this source, Cancel reduces nothing.
    void transparent_pixels_without_an_entry_are_asked_about_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("entry");  // the entry dialog's answer; -2 cancels it
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<int>("transparentEntry");
        QTest::newRow("yes, entry 9") << int(QMessageBox::Yes) << 9 << true << 9;
        QTest::newRow("yes, then none") << int(QMessageBox::Yes) << -1 << true << -1;
        QTest::newRow("yes, then cancel") << int(QMessageBox::Yes) << -2 << false << -1;
        QTest::newRow("no") << int(QMessageBox::No) << 0 << true << -1;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << 0 << false << -1;
    }

    void transparent_pixels_without_an_entry_are_asked_about()
    {
        QFETCH(int, answer);
        QFETCH(int, entry);
        QFETCH(bool, reduced);
        QFETCH(int, transparentEntry);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alpha.png"));
        write_image(path, 8, 8, half_transparent, vendrix::bitmap::png_file, true);
        Form1 window;
        load(window, path);
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.answer_message(QMessageBox::StandardButton(answer));
        if (entry == -2)
            answers.cancel_transparent_entry();
        else
            answers.accept_transparent_entry(entry);
        close_progress_window_when_done(&window);
        window.i_reduceColorsButton->click();

        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        const scripteddialogs::messagebox& question = answers.i_messageBoxes[0];
        QCOMPARE(question.i_caption, QStringLiteral("Transparent Pixels"));
        QVERIFY(question.i_text.startsWith(QStringLiteral("The source image has transparent pixels")));
        QCOMPARE(question.i_buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(question.i_icon, QMessageBox::Question);
        QCOMPARE(answers.i_entryRequests.size(), std::size_t(answer == QMessageBox::Yes ? 1 : 0));
        QCOMPARE(g_finalBitmap.is_created(), reduced);
        QCOMPARE(window.transparentEntry(), transparentEntry);
        if (reduced) {
            QCOMPARE(g_finalBitmap.transparent_index(), transparentEntry);
            // The answer holds for this source: the next run asks nothing.
            close_progress_window_when_done(&window);
            window.i_reduceColorsButton->click();
            QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        }
        // An opaque source is reduced without a question.
        const QString opaque = dir.filePath(QStringLiteral("opaque.png"));
        write_image(
            opaque, 8, 8, [](int, int) { return QColor(0, 0, 250); }, vendrix::bitmap::png_file, true);
        load(window, opaque);
        window.setTransparentEntry(-1);
        close_progress_window_when_done(&window);
        window.i_reduceColorsButton->click();
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        QVERIFY(g_finalBitmap.is_created());
    }

    // The same question and the entry dialog, as the user sees them.
    void the_question_itself()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alpha.png"));
        write_image(path, 8, 8, half_transparent, vendrix::bitmap::png_file, true);
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        load(window, path);
        QString shownText;
        QString shownTitle;
        bool entryChecked = false;
        when_modal<QMessageBox>(&window, [&](QMessageBox& p_box) {
            shownText = p_box.text();
            shownTitle = p_box.windowTitle();
            p_box.button(QMessageBox::Yes)->click();
        });
        when_modal<transparentdialog>(&window, [&](transparentdialog& p_dialog) {
            entryChecked = p_dialog.i_useEntryCheck->isChecked();
            p_dialog.i_entryNumber->setValue(3);
            p_dialog.i_okButton->click();
        });
        close_progress_window_when_done(&window);
        window.reduce_colors();
        QCOMPARE(shownTitle, QStringLiteral("Transparent Pixels"));
        QVERIFY(entryChecked);
        QVERIFY(shownText.contains(QStringLiteral("Do you want to choose an entry for the transparent pixels now?")));
        QCOMPARE(window.transparentEntry(), 3);
        QCOMPARE(g_finalBitmap.transparent_index(), 3);
        QCOMPARE(g_finalBitmap.index_at(0, 0), 3);
    }

    // An opaque tileset keyed by magenta, with entry 0 remembered as the transparent entry (from
    // an earlier start of the window) and holding the key color as "Don't Change": entry 0 takes
    // the key pixels as usual, keeps its color and mark, and no entry is transparent, in the
    // window and in a PNG saved from it.
    void a_remembered_entry_leaves_an_opaque_key_color_sheet_alone()
    {
        QTemporaryDir dir;
        const QColor MAGENTA(255, 0, 255);
        const auto sheet = [&MAGENTA](int x, int y) {
            return (x + y) % 3 == 0 ? MAGENTA : QColor(40 * (x % 4), 60 * (y % 4), 90, 255);
        };
        const QString path = dir.filePath(QStringLiteral("keyed.png"));
        write_image(path, 12, 8, sheet, vendrix::bitmap::png_file, true);
        {
            Form1 earlier;
            earlier.setTransparentEntry(0);
        }
        Form1 window;
        QCOMPARE(window.transparentEntry(), 0);
        g_finalBitmap.i_palette.i_colors[0] = vendrix::color(255, 0, 255);
        g_finalBitmap.i_palette.set_fixed(0);
        scripteddialogs answers;
        scopeddialogs installed(answers);
        load(window, path);
        const QString log = reduce_and_log(window);
        QVERIFY(answers.i_messageBoxes.empty());
        QVERIFY(!log.contains(QStringLiteral("as if opaque")));
        QCOMPARE(g_finalBitmap.transparent_index(), -1);
        QVERIFY(g_finalBitmap.i_palette.is_fixed(0));
        QVERIFY(g_finalBitmap.i_palette.i_colors[0] == vendrix::color(255, 0, 255));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x)
                QCOMPARE(g_finalBitmap.index_at(x, y) == 0, sheet(x, y) == MAGENTA);
        QCOMPARE(qAlpha(window.i_rightBitmap.color(0)), 255);

        const QString png = dir.filePath(QStringLiteral("final.png"));
        answers.accept_file(png, 3);
        window.save_dialog();
        QVERIFY(answers.i_messageBoxes.empty());
        QVERIFY(!read_file(png).contains("tRNS"));
        const QImage written(png);
        QVERIFY(!written.hasAlphaChannel());
        QCOMPARE(QColor(written.pixel(0, 0)), MAGENTA);
    }

    // A PNG of 1 or 4 bits reduces as its 8-bit equivalent, as vendrix-reduce reads it.
    void a_four_bit_png_reduces()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("four.png"));
        vendrix::bitmap image;
        image.create(6, 2, 4);
        for (int i = 0; i < 16; ++i)
            image.rgbquad_palette()[i] = vendrix::RGBQUAD{std::uint8_t(16 * i), std::uint8_t(i), 7, 0};
        // Rows of six 4-bit pixels: indices 0..5 in the top row, 15..10 in the bottom one.
        for (int x = 0; x < 6; ++x) {
            std::uint8_t* bottom = image.pixel_bytes();
            std::uint8_t* top = image.pixel_bytes() + image.stride();
            const int shift = x % 2 ? 0 : 4;
            top[x / 2] = std::uint8_t(top[x / 2] | (x << shift));
            bottom[x / 2] = std::uint8_t(bottom[x / 2] | ((15 - x) << shift));
        }
        image.save(path.toStdString(), vendrix::bitmap::png_file);
        Form1 window;
        load(window, path);
        QCOMPARE(g_sourceBitmap.bits_per_pixel(), 4);
        const QString log = reduce_and_log(window);
        QVERIFY2(!log.contains(QStringLiteral("failed")), qPrintable(log));
        QVERIFY(g_finalBitmap.is_created());
        const vendrix::color right = g_finalBitmap.i_palette.i_colors[g_finalBitmap.index_at(2, 1)];
        QVERIFY(right == vendrix::color(7, 13, 16 * 13));
    }

    // The real dialog: it opens on the current entry and answers a number or none.
    void the_dialog_itself()
    {
        qtdialogprovider provider;
        int entry = 17;
        bool opened = false;
        on_dialog([&opened](transparentdialog& p_dialog) {
            opened = true;
            QCOMPARE(p_dialog.windowTitle(), QStringLiteral("Transparent Pixels"));
            QVERIFY(p_dialog.i_useEntryCheck->isChecked());
            QCOMPARE(p_dialog.i_entryNumber->value(), 17);
            p_dialog.i_entryNumber->setValue(255);
            p_dialog.i_okButton->click();
        });
        QVERIFY(provider.transparent_entry_dialog(nullptr, entry));
        QVERIFY(opened);
        QCOMPARE(entry, 255);

        on_dialog([](transparentdialog& p_dialog) {
            QVERIFY(p_dialog.i_entryNumber->isEnabled());
            p_dialog.i_useEntryCheck->click();
            QVERIFY(!p_dialog.i_entryNumber->isEnabled());
            p_dialog.i_okButton->click();
        });
        QVERIFY(provider.transparent_entry_dialog(nullptr, entry));
        QCOMPARE(entry, -1);

        on_dialog([](transparentdialog& p_dialog) {
            QVERIFY(!p_dialog.i_useEntryCheck->isChecked());
            p_dialog.i_useEntryCheck->click();
            p_dialog.i_cancelButton->click();
        });
        QVERIFY(!provider.transparent_entry_dialog(nullptr, entry));
        QCOMPARE(entry, -1);
    }
};

QTEST_MAIN(test_transparency)
#include "test_transparency.moc"
