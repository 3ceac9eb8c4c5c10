// The vendrix command line: what it asks for, and the image it names loaded as Load Source loads.
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "aboutwindow.h"
#include "app_test_support.h"
#include "bitmappanel.h"
#include "commandline.h"
#include "form1.h"
#include "globals.h"
#include "scripteddialogs.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

class test_commandline : public QObject {
    Q_OBJECT
private slots:
    // The command-line tests also load images into the shared globals, so they are cleared before
    // each test.
    void init() { reset_globals(); }

    // Each row gives an argument list and the expected help flag, version flag, file name and
    // mistake text; an empty string means no file or no mistake.
    void arguments_give_help_version_file_or_a_mistake_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mistake");
        // A null QString is used for "no file" and "no mistake".
        const QString none;
        QTest::newRow("nothing") << QStringList() << false << false << none << none;
        QTest::newRow("a file") << QStringList{"tiles.png"} << false << false << "tiles.png" << none;
        QTest::newRow("--help") << QStringList{"--help"} << true << false << none << none;
        QTest::newRow("-h") << QStringList{"-h"} << true << false << none << none;
        QTest::newRow("--version") << QStringList{"--version"} << false << true << none << none;
        // Help is still honoured when a file is given beside it, and the file is kept.
        QTest::newRow("help beside a file")
            << QStringList{"tiles.png", "--help"} << true << false << "tiles.png" << none;
        // Before Qt has taken its options out they look like mistakes; help and version still stand.
        QTest::newRow("help beside an option of Qt")
            << QStringList{"-platform", "offscreen", "--help"} << true << false << "offscreen"
            << "unknown option '-platform'";
        // An unknown option is reported, yet the name that follows it is still taken as the file.
        QTest::newRow("unknown option") << QStringList{"--bogus", "tiles.png"} << false << false << "tiles.png"
                                        << "unknown option '--bogus'";
        // With several names the first is kept, and the mistake names only the first two.
        QTest::newRow("two files") << QStringList{"a.bmp", "b.bmp", "c.bmp"} << false << false << "a.bmp"
                                   << "one FILE at most: 'a.bmp' and 'b.bmp' were given";
        // After "--" every argument is a name, even one that looks like an option.
        QTest::newRow("after --, names only") << QStringList{"--", "--help"} << false << false << "--help" << none;
        QTest::newRow("a lone dash is a name") << QStringList{"-"} << false << false << "-" << none;
    }

    void arguments_give_help_version_file_or_a_mistake()
    {
        QFETCH(QStringList, arguments);
        // Parses the list directly, without the program name in front of it.
        const commandline line = parse_command_line(arguments);
        // QTEST compares each field with the data column of that name for the current row.
        QTEST(line.i_help, "help");
        QTEST(line.i_version, "version");
        QTEST(line.i_fileName, "fileName");
        QTEST(line.i_mistake, "mistake");
    }

    void version_names_the_project_version_and_the_about_box_build()
    {
        // Expects exactly "vendrix X.Y.Z (build B)" and a newline, capturing B.
        const QRegularExpression shape(QStringLiteral("^vendrix \\d+\\.\\d+\\.\\d+ \\(build (\\S+)\\)\\n$"));
        const QRegularExpressionMatch match = shape.match(version_text());
        QVERIFY2(match.hasMatch(), qPrintable(version_text()));
        // The build in the version text must be the same text the About box shows.
        QCOMPARE(match.captured(1), aboutwindow::version_text());
    }

    // The texts name every format the window reads and writes.
    void texts_name_png()
    {
        QVERIFY(help_text().contains(QStringLiteral("save the result as BMP, PCX or PNG.\n")));
        QTemporaryDir dir;
        const QString text = dir.filePath(QStringLiteral("notes.txt"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain words");
        file.close();
        Form1 window;
        scripteddialogs answers;
        scopeddialogs installed(answers);
        // Loading a text file by name fails, and the only trace it leaves is a message box
        // captured by the scripted dialogs.
        window.load_source(text);
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        QVERIFY(answers.i_messageBoxes[0].i_text.contains(
            QStringLiteral("\nKnown file types are Bitmap, PCX and PNG.\nUnable to load this file.\n")));
    }

    void named_file_loads_as_the_source_without_a_dialog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("start.bmp"));
        // Pixel (3, 2) gets (60, 50, 7), which is checked after the load.
        write_bmp24(path, 12, 9, [](int x, int y) { return QColor(x * 20, y * 25, 7); });
        Form1 window;
        scripteddialogs answers;
        scopeddialogs installed(answers);

        window.load_source(path);
        QVERIFY(g_sourceBitmap.is_created());
        QCOMPARE(window.i_leftBitmap.size(), QSize(12, 9));
        QCOMPARE(QColor(window.i_leftBitmap.pixel(3, 2)), QColor(60, 50, 7));
        QCOMPARE(window.i_leftBitmapPanel->scroll_extent(), QSize(12, 9));
        QVERIFY(window.i_reduceColorsButton->isEnabled());
        // Loading by name asks for no file dialog and shows no message.
        QVERIFY(answers.i_fileRequests.empty());
        QVERIFY(answers.i_messageBoxes.empty());
    }

    void unloadable_file_shows_the_error_box_of_load_source()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.bmp"));
        write_bmp24(good, 4, 4, [](int, int) { return QColor(1, 2, 3); });
        // One path that does not exist and one file that is not an image.
        const QStringList bad{dir.filePath(QStringLiteral("missing.bmp")), dir.filePath(QStringLiteral("text.bmp"))};
        QFile text(bad[1]);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an image at all");
        text.close();

        for (const QString& path : bad) {
            // A fresh window and fresh scripted answers for each bad path.
            Form1 window;
            scripteddialogs answers;
            scopeddialogs installed(answers);
            // The same file through the dialog, then by name after a good load: the same box, and
            // neither leaves a source.
            answers.accept_file(path);
            window.load_dialog();
            // A good load between the two failures shows that the failure by name also removes a
            // source that is already loaded.
            window.load_source(good);
            QVERIFY(g_sourceBitmap.is_created());
            window.load_source(path);
            // Both failures show a box, and the box shown by name matches the dialog's in text,
            // icon and buttons.
            QCOMPARE(answers.i_messageBoxes.size(), std::size_t(2));
            const scripteddialogs::messagebox& viaDialog = answers.i_messageBoxes[0];
            const scripteddialogs::messagebox& byName = answers.i_messageBoxes[1];
            QCOMPARE(byName.i_caption, QStringLiteral("Image Load Error"));
            QVERIFY(byName.i_text.startsWith(QStringLiteral("There was a problem loading the image.\n")));
            QCOMPARE(byName.i_text, viaDialog.i_text);
            QCOMPARE(byName.i_icon, viaDialog.i_icon);
            QCOMPARE(byName.i_buttons, viaDialog.i_buttons);
            QVERIFY(!g_sourceBitmap.is_created());
            QVERIFY(window.i_leftBitmap.isNull());
            QVERIFY(!window.i_reduceColorsButton->isEnabled());
        }
    }
};

QTEST_MAIN(test_commandline)
#include "test_commandline.moc"
