// The Qt file dialogs themselves: a real non-native QFileDialog opened by the Qt provider, answered
// from a timer, for both save dialogs and every filter choice, and the files that the window and
// the merger write through it.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app_test_support.h"
#include "form1.h"
#include "globals.h"
#include "palettemerger.h"
#include "scripteddialogs.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

namespace {

// Acts on the next QFileDialog that opens modally, from inside its exec(). The dialog is rejected
// afterwards when the action left it open.
class onfiledialog {
public:
    explicit onfiledialog(std::function<void(QFileDialog&)> p_action)
    {
        QObject::connect(&i_timer, &QTimer::timeout, [this, p_action] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || i_ran)
                return;
            i_ran = true;
            i_timer.stop();
            p_action(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        i_timer.start(10);
    }
    bool ran() const { return i_ran; }

private:
    QTimer i_timer;
    bool i_ran = false;
};

// In a shown dialog: chooses p_filter, types p_path into the name field and presses Save.
void choose(QFileDialog& p_shown, const QString& p_filter, const QString& p_path)
{
    p_shown.selectNameFilter(p_filter);
    auto* name = p_shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name != nullptr);
    name->setText(p_path);
    static_cast<QDialog&>(p_shown).accept();
}

// Shows p_dialog through the Qt provider and answers it with filter p_choice (1-based) and p_path.
void answer(filedialog& p_dialog, int p_choice, const QString& p_path)
{
    const QStringList filters = p_dialog.qt_name_filters();
    onfiledialog action([&](QFileDialog& p_shown) { choose(p_shown, filters[p_choice - 1], p_path); });
    qtdialogprovider provider;
    QVERIFY(provider.file_dialog(nullptr, p_dialog));
    QVERIFY(action.ran());
}

QByteArray head(const QString& p_path, int p_bytes)
{
    return read_file(p_path).left(p_bytes);
}

}  // namespace

class test_filedialogs : public QObject {
    Q_OBJECT
private slots:
    void init() { reset_globals(); }

    // Every filter of both save dialogs comes back as its own choice, and the dialog opens again
    // on the last choice and name.
    void each_filter_is_its_choice()
    {
        QTemporaryDir dir;
        Form1 window;
        palettemerger merger;
        for (filedialog* dialog : {&window.i_saveFinalDialog, &merger.i_savePaletteDialog}) {
            const int count = int(dialog->qt_name_filters().size());
            for (int choice = 1; choice <= count; ++choice) {
                const QString path = dir.filePath(QStringLiteral("out%1.x").arg(choice));
                answer(*dialog, choice, path);
                QCOMPARE(dialog->filterIndex(), choice);
                QCOMPARE(dialog->fileName(), path);

                QString reopenedFilter;
                QStringList reopenedFiles;
                onfiledialog look([&](QFileDialog& p_shown) {
                    reopenedFilter = p_shown.selectedNameFilter();
                    reopenedFiles = p_shown.selectedFiles();
                });
                qtdialogprovider provider;
                QVERIFY(!provider.file_dialog(nullptr, *dialog));
                QVERIFY(look.ran());
                QCOMPARE(name_filter_choice(dialog->qt_name_filters(), reopenedFilter), choice);
                QCOMPARE(reopenedFiles, QStringList{path});
                // A cancelled dialog keeps the last answer.
                QCOMPARE(dialog->filterIndex(), choice);
            }
        }
    }

    // Save Final writes the format of a typed extension of ours (.bmp, .pcx, .png, in any case);
    // the chosen filter decides for any other name, and "All files" for those writes BMP.
    void save_final_writes_the_chosen_format_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("bitmap") << 1 << "a.bmp" << QByteArray("BM");
        QTest::newRow("pcx") << 2 << "a.pcx" << QByteArray("\x0a\x05", 2);
        QTest::newRow("pcx filter, other name") << 2 << "a.img" << QByteArray("\x0a\x05", 2);
        QTest::newRow("pcx filter, png name") << 2 << "a.png" << QByteArray("\x89PNG");
        QTest::newRow("pcx filter, PNG name") << 2 << "d.PNG" << QByteArray("\x89PNG");
        QTest::newRow("png") << 3 << "a.png" << QByteArray("\x89PNG");
        QTest::newRow("png filter, bmp name") << 3 << "c.bmp" << QByteArray("BM");
        QTest::newRow("all files, pcx name") << 4 << "b.pcx" << QByteArray("\x0a\x05", 2);
        QTest::newRow("all files, bmp name") << 4 << "b.bmp" << QByteArray("BM");
        QTest::newRow("all files, png name") << 4 << "b.png" << QByteArray("\x89PNG");
    }

    void save_final_writes_the_chosen_format()
    {
        QFETCH(int, choice);
        QFETCH(QString, name);
        QFETCH(QByteArray, signature);
        QTemporaryDir dir;
        Form1 window;
        g_finalBitmap.create(4, 4, 8);
        const QString path = dir.filePath(name);
        const QStringList filters = window.i_saveFinalDialog.qt_name_filters();
        onfiledialog action([&](QFileDialog& p_shown) { choose(p_shown, filters[choice - 1], path); });
        window.save_dialog();
        QVERIFY(action.ran());
        QCOMPARE(head(path, signature.size()), signature);
    }

    // The merger writes each palette format by its filter.
    void save_palette_writes_the_chosen_format_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<qint64>("size");
        QTest::newRow("jasc") << 1 << "p.pal" << QByteArray("JASC-PAL") << qint64(-1);
        QTest::newRow("riff") << 2 << "p.pal" << QByteArray("RIFF") << qint64(1048);
        QTest::newRow("act") << 3 << "p.act" << QByteArray() << qint64(768);
        QTest::newRow("bitmap") << 4 << "p.bmp" << QByteArray("BM") << qint64(-1);
        QTest::newRow("pcx") << 5 << "p.pcx" << QByteArray("\x0a\x05", 2) << qint64(-1);
        QTest::newRow("png") << 6 << "p.png" << QByteArray("\x89PNG") << qint64(-1);
        QTest::newRow("gimp") << 7 << "p.gpl" << QByteArray("GIMP Palette\n") << qint64(-1);
        // 256 lines of six hex digits; the palette is black.
        QTest::newRow("hex") << 8 << "p.hex" << QByteArray("000000\n000000\n") << qint64(256 * 7);
        QTest::newRow("paint.net") << 9 << "p.txt" << QByteArray("; Paint.NET palette") << qint64(-1);
        QTest::newRow("all files, act name") << 10 << "q.act" << QByteArray() << qint64(768);
        QTest::newRow("all files, gpl name") << 10 << "q.gpl" << QByteArray("GIMP Palette\n") << qint64(-1);
    }

    void save_palette_writes_the_chosen_format()
    {
        QFETCH(int, choice);
        QFETCH(QString, name);
        QFETCH(QByteArray, signature);
        QFETCH(qint64, size);
        QTemporaryDir dir;
        palettemerger merger;
        const QString path = dir.filePath(name);
        const QStringList filters = merger.i_savePaletteDialog.qt_name_filters();
        onfiledialog action([&](QFileDialog& p_shown) { choose(p_shown, filters[choice - 1], path); });
        merger.save_palette();
        QVERIFY(action.ran());
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(head(path, signature.size()), signature);
        if (size >= 0)
            QCOMPARE(QFileInfo(path).size(), size);
        // An ACT file holds 768 color bytes and nothing else: no text, no header.
        if (name.endsWith(QLatin1String(".act")))
            QVERIFY(!read_file(path).startsWith("JASC"));
    }

    // A name typed without an extension takes the extension of the chosen file type, or the
    // dialog's default under "All files"; the file holds the chosen format.
    void a_name_without_extension_takes_the_chosen_type_data()
    {
        QTest::addColumn<bool>("merger");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("final, bitmap") << false << 1 << "out.bmp" << QByteArray("BM");
        QTest::newRow("final, pcx") << false << 2 << "out.pcx" << QByteArray("\x0a\x05", 2);
        QTest::newRow("final, png") << false << 3 << "out.png" << QByteArray("\x89PNG");
        QTest::newRow("final, all files") << false << 4 << "out.bmp" << QByteArray("BM");
        QTest::newRow("palette, jasc") << true << 1 << "out.pal" << QByteArray("JASC-PAL");
        QTest::newRow("palette, riff") << true << 2 << "out.pal" << QByteArray("RIFF");
        QTest::newRow("palette, act") << true << 3 << "out.act" << QByteArray();
        QTest::newRow("palette, bitmap") << true << 4 << "out.bmp" << QByteArray("BM");
        QTest::newRow("palette, pcx") << true << 5 << "out.pcx" << QByteArray("\x0a\x05", 2);
        QTest::newRow("palette, png") << true << 6 << "out.png" << QByteArray("\x89PNG");
        QTest::newRow("palette, gimp") << true << 7 << "out.gpl" << QByteArray("GIMP Palette\n");
        QTest::newRow("palette, hex") << true << 8 << "out.hex" << QByteArray("000000\n");
        QTest::newRow("palette, paint.net") << true << 9 << "out.txt" << QByteArray("; Paint.NET palette");
        QTest::newRow("palette, all files") << true << 10 << "out.pal" << QByteArray("JASC-PAL");
    }

    void a_name_without_extension_takes_the_chosen_type()
    {
        QFETCH(bool, merger);
        QFETCH(int, choice);
        QFETCH(QString, written);
        QFETCH(QByteArray, signature);
        QTemporaryDir dir;
        Form1 window;
        palettemerger paletteMerger;
        g_finalBitmap.create(4, 4, 8);
        filedialog& dialog = merger ? paletteMerger.i_savePaletteDialog : window.i_saveFinalDialog;
        const QStringList filters = dialog.qt_name_filters();
        onfiledialog action(
            [&](QFileDialog& p_shown) { choose(p_shown, filters[choice - 1], dir.filePath(QStringLiteral("out"))); });
        if (merger)
            paletteMerger.save_palette();
        else
            window.save_dialog();
        QVERIFY(action.ran());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        QCOMPARE(head(dir.filePath(written), signature.size()), signature);
    }

    // After a PNG source, the real save dialog shows the PNG filter and the suggested name beside
    // the source; a dialog without a name opens in its remembered folder.
    void save_dialog_opens_on_the_suggestion()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("sheet.png"));
        write_image(
            source, 4, 4, [](int x, int y) { return QColor(x * 60, y * 60, 9); }, vendrix::bitmap::png_file);
        Form1 window;
        {
            scripteddialogs answers;
            scopeddialogs installed(answers);
            answers.accept_file(source);
            window.load_dialog();
        }
        QString filter, name, folder;
        onfiledialog look([&](QFileDialog& p_shown) {
            filter = p_shown.selectedNameFilter();
            name = p_shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            folder = p_shown.directory().absolutePath();
        });
        window.save_dialog();
        QVERIFY(look.ran());
        QCOMPARE(name_filter_choice(window.i_saveFinalDialog.qt_name_filters(), filter), 3);
        QCOMPARE(name, QStringLiteral("sheet_indexed.png"));
        QCOMPARE(folder, QDir(dir.path()).absolutePath());

        palettemerger merger;
        merger.i_loadPaletteDialog.setFolder(dir.path());
        onfiledialog lookAgain([&](QFileDialog& p_shown) { folder = p_shown.directory().absolutePath(); });
        merger.load_palette();
        QVERIFY(lookAgain.ran());
        QCOMPARE(folder, QDir(dir.path()).absolutePath());
    }

    void shown_filter_names_map_back()
    {
        const QStringList filters{QStringLiteral("Bitmap files (*.bmp) (*.bmp)"),
                                  QStringLiteral("PCX files (*.pcx) (*.pcx)"), QStringLiteral("All files (*)")};
        QCOMPARE(name_filter_choice(filters, filters[1]), 2);
        QCOMPARE(name_filter_choice(filters, QStringLiteral("PCX files (*.pcx)")), 2);
        QCOMPARE(name_filter_choice(filters, QStringLiteral("All files")), 3);
        QCOMPARE(name_filter_choice(filters, QStringLiteral("Other")), 0);
    }
};

QTEST_MAIN(test_filedialogs)
#include "test_filedialogs.moc"
