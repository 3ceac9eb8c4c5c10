// What the window remembers between runs, read back by a new window: the folder of each file
// dialog, the transparent entry, the working palette with its marks, the window's geometry and
// File > Open Recent. The settings live
// in the test program's scratch folder, never in the user's own.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

#include "app_test_support.h"
#include "bitmappanel.h"
#include "form1.h"
#include "globals.h"
#include "palettemerger.h"
#include "scripteddialogs.h"
#include "settings.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

namespace {

// Colors each pixel from its position: pixel (3, 2) is (30, 20, 100), so the 4 x 3 source has 12
// distinct colors.
QColor gray(int x, int y)
{
    return QColor(x * 10, y * 10, 100);
}

// Makes any parent folders first, so names such as "sources/a.bmp" can be used, then writes a 4 x
// 3 BMP.
QString make_source(const QTemporaryDir& p_dir, const QString& p_name)
{
    const QString path = p_dir.filePath(p_name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    write_bmp24(path, 4, 3, gray);
    return path;
}

}  // namespace

class test_settings : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function, so each starts from the state reset_globals leaves.
    void init() { reset_globals(); }

    void settings_stay_in_the_scratch_folder()
    {
        const QString file = settings_file();
        QVERIFY(!file.startsWith(QDir::homePath() + QStringLiteral("/.config")));
        // A single write is enough to create the file.
        settings().setTransparentEntry(3);
        QVERIFY(QFileInfo::exists(file));
        // Read with a plain INI QSettings, so the key's group and name are part of the stored
        // format.
        QSettings read(file, QSettings::IniFormat);
        QCOMPARE(read.value(QStringLiteral("reduction/transparentEntry")).toInt(), 3);
    }

    void dialog_folders_are_remembered()
    {
        QTemporaryDir dir;
        const QString source = make_source(dir, QStringLiteral("sources/a.bmp"));
        scripteddialogs answers;
        scopeddialogs installed(answers);
        {
            Form1 window;
            // A window with no stored settings has no folder for this dialog.
            QCOMPARE(window.i_loadSourceDialog.folder(), QString());
            answers.accept_file(source);
            window.load_dialog();
            reduce_colors(window);
            answers.accept_file(dir.filePath(QStringLiteral("out/final.bmp")), 1);
            // The folder is made before save_dialog writes into it.
            QDir().mkpath(dir.filePath(QStringLiteral("out")));
            window.save_dialog();
            window.set_final_saved();

            palettemerger merger;
            answers.accept_file(dir.filePath(QStringLiteral("palettes/p.pal")), 1);
            QDir().mkpath(dir.filePath(QStringLiteral("palettes")));
            merger.save_palette();
            answers.accept_file(dir.filePath(QStringLiteral("palettes/p.pal")), 1);
            merger.load_palette();
        }
        // Built after the first window and merger are gone, so every folder checked below came
        // from the stored settings.
        Form1 again;
        QCOMPARE(again.i_loadSourceDialog.folder(), dir.filePath(QStringLiteral("sources")));
        QCOMPARE(again.i_saveFinalDialog.folder(), dir.filePath(QStringLiteral("out")));
        palettemerger merger;
        QCOMPARE(merger.i_loadPaletteDialog.folder(), dir.filePath(QStringLiteral("palettes")));
        QCOMPARE(merger.i_savePaletteDialog.folder(), dir.filePath(QStringLiteral("palettes")));
        // The dialog opens there while it has no name of its own.
        answers.cancel_file();
        again.load_dialog();
        // The cancelled request shows what the dialog was opened with: no file name, and the
        // remembered folder.
        QCOMPARE(answers.i_fileRequests.back().i_fileName, QString());
        QCOMPARE(answers.i_fileRequests.back().i_folder, dir.filePath(QStringLiteral("sources")));
        QVERIFY(answers.i_messageBoxes.empty());
    }

    void transparent_entry_is_read_back()
    {
        {
            Form1 window;
            QCOMPARE(window.transparentEntry(), -1);
            window.setTransparentEntry(200);
        }
        {
            Form1 window;
            QCOMPARE(window.transparentEntry(), 200);
            QCOMPARE(window.i_palettePanelInterface.transparentEntry(), 200);
            // Clearing to -1 is stored as well, as the next window shows.
            window.setTransparentEntry(-1);
        }
        Form1 window;
        QCOMPARE(window.transparentEntry(), -1);
        // A stored value that is no entry means none.
        for (const QVariant& bad : {QVariant(256), QVariant(QStringLiteral("five")), QVariant(-7)}) {
            // Writes straight into the file, past the settings object. Each value, 256 past the
            // last entry, text, or a negative number, must read back as -1.
            QSettings(settings_file(), QSettings::IniFormat)
                .setValue(QStringLiteral("reduction/transparentEntry"), bad);
            QCOMPARE(settings().transparentEntry(), -1);
        }
    }

    void working_palette_and_marks_are_read_back()
    {
        vendrix::palette& working = g_finalBitmap.i_palette;
        {
            Form1 window;
            window.i_colorIndexNumber->setValue(17);
            window.i_colorRedNumber->setValue(171);
            for (int i = 30; i < 40; ++i)
                working.set_fixed(i);
            working.set_unusable(255);
            // The palette and marks below come back in the next window only because closing stores
            // them.
            QVERIFY(window.close());
        }
        // What the next start finds, with the process-wide palette's colors back at black.
        working = vendrix::palette();
        Form1 window;
        // The index and red spin boxes edited entry 17's red.
        QCOMPARE(int(working.i_colors[17].i_red), 171);
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(working.is_fixed(i), i >= 30 && i < 40);
            QCOMPARE(working.is_unusable(i), i == 255);
        }
        // The spin boxes show the restored entry's red.
        QCOMPARE(window.i_colorRedNumber->value(), int(working.i_colors[window.i_colorIndexNumber->value()].i_red));
        // A stored palette that is not whole, or not readable, leaves the palette of the start.
        for (const QString& bad : {QStringLiteral("ff0000a"), QString(QStringLiteral("ff0000a ")).repeated(256),
                                   QString(QStringLiteral("zz0000a ")).repeated(255) + QStringLiteral("000000a"),
                                   QString(QStringLiteral("ff0000x ")).repeated(255) + QStringLiteral("000000a")}) {
            QSettings(settings_file(), QSettings::IniFormat).setValue(QStringLiteral("palette/entries"), bad);
            vendrix::palette untouched;
            untouched.set_fixed(3);
            QVERIFY(!settings().workingPalette(untouched));
            QVERIFY(untouched.is_fixed(3) && untouched.i_colors[3] == vendrix::color());
        }
    }

    void window_geometry_is_read_back()
    {
        QRect placed;
        {
            Form1 window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.setGeometry(QRect(30, 40, 1000, 620));
            // QTRY waits, since the window system may apply the new geometry after the call
            // returns.
            QTRY_COMPARE(window.size(), QSize(1000, 620));
            placed = window.geometry();
            QVERIFY(window.close());
        }
        Form1 window;
        // The size is restored before showing. The position is checked after showing, once the
        // window is placed.
        QCOMPARE(window.size(), placed.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.geometry(), placed);
        // The views still reach the bottom of the taller window.
        QCOMPARE(window.i_leftBitmapPanel->height(), window.client()->height() - 16);
    }

    void open_recent_lists_the_last_8_sources()
    {
        QTemporaryDir dir;
        QStringList sources;
        for (int i = 0; i < 10; ++i)
            sources << make_source(dir, QStringLiteral("s%1.bmp").arg(i));
        scripteddialogs answers;
        scopeddialogs installed(answers);
        {
            Form1 window;
            // The submenu is disabled while the list is empty.
            QVERIFY(!window.i_menuFileOpenRecent->isEnabled());
            for (const QString& source : sources) {
                answers.accept_file(source);
                window.load_dialog();
            }
            // Loading one again puts it first without a second mention.
            answers.accept_file(sources[5]);
            window.load_dialog();
            // A load that fails is not listed.
            answers.accept_file(dir.filePath(QStringLiteral("missing.bmp")));
            window.load_dialog();
            // The one box comes from the missing file. That failed load does not enter the list.
            QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        }
        // Ten loads keep sources 9 down to 2, newest first. Reloading 5 moves it to the front, and
        // 0 and 1 have already fallen off.
        const QStringList expected{sources[5], sources[9], sources[8], sources[7],
                                   sources[6], sources[4], sources[3], sources[2]};
        Form1 window;
        QCOMPARE(window.recentSources(), expected);
        QVERIFY(window.i_menuFileOpenRecent->isEnabled());
        const QList<QAction*> items = window.i_menuFileOpenRecent->actions();
        QCOMPARE(items.size(), 8);
        // Items are numbered from 1 with an ampersand mnemonic and show native path separators.
        QCOMPARE(items[0]->text(), QStringLiteral("&1 ") + QDir::toNativeSeparators(sources[5]));
        QCOMPARE(items[7]->text(), QStringLiteral("&8 ") + QDir::toNativeSeparators(sources[2]));
        // Under File, right after Load.
        const QList<QAction*> file = window.i_menuFile->actions();
        QCOMPARE(file.indexOf(window.i_menuFileOpenRecent->menuAction()), file.indexOf(window.i_menuFileLoad) + 1);

        // An item loads its source like Load Source and moves it first.
        items[3]->trigger();
        QVERIFY(g_sourceBitmap.is_created());
        QCOMPARE(window.i_leftBitmap.size(), QSize(4, 3));
        QCOMPARE(window.recentSources().first(), sources[7]);
        QCOMPARE(window.i_loadSourceDialog.fileName(), sources[7]);

        // A source that no longer loads shows the load error and leaves the list.
        QVERIFY(QFile::remove(sources[8]));
        const QList<QAction*> now = window.i_menuFileOpenRecent->actions();
        QCOMPARE(now[3]->text(), QStringLiteral("&4 ") + QDir::toNativeSeparators(sources[8]));
        const std::size_t boxes = answers.i_messageBoxes.size();
        now[3]->trigger();
        QCOMPARE(answers.i_messageBoxes.size(), boxes + 1);
        QCOMPARE(answers.i_messageBoxes.back().i_caption, QStringLiteral("Image Load Error"));
        QVERIFY(!window.recentSources().contains(sources[8]));
        // The failed entry is dropped from both the menu and the stored list, leaving 7.
        QCOMPARE(window.i_menuFileOpenRecent->actions().size(), 7);
        QCOMPARE(settings().recentSources().size(), 7);
    }

    void recent_list_rule()
    {
        QStringList list;
        for (int i = 0; i < 12; ++i)
            list = settings::with_recent_source(list, QString::number(i));
        QCOMPARE(list, QStringList({"11", "10", "9", "8", "7", "6", "5", "4"}));
        // A name already listed moves to the front, its old place is closed up, and the length
        // stays 8.
        QCOMPARE(settings::with_recent_source(list, QStringLiteral("8")),
                 QStringList({"8", "11", "10", "9", "7", "6", "5", "4"}));
    }
};

// Creates the application object and runs each private slot, each preceded by init().
QTEST_MAIN(test_settings)
#include "test_settings.moc"
