// The progress window of a color reduction and its worker: the log of a run word for word, the
// button turning to "Done", cancelling by the button and by the close box, closing mid-run
// without a deadlock, and failures shown in the log.
#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "bitmap.h"
#include "progresswindow.h"
#include "scripteddialogs.h"
#include "tilesetbitmap.h"

using namespace vendrix_win;
using vendrix::bitmap;
using vendrix::progressmonitor;
using vendrix::tilesetbitmap;

namespace {

// Waiting for the worker is not timed: the limit only stops a hung test.
constexpr int PATIENCE_MS = 60000;

// A latch the test opens to let a blocked reduction go on.
class gate {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> l_lock(i_mutex);
            i_open = true;
        }
        i_condition.notify_all();
    }
    // Waits until the gate opens or the monitor asks to stop; true when it opened.
    bool wait(progressmonitor* p_monitor)
    {
        std::unique_lock<std::mutex> l_lock(i_mutex);
        while (!i_open) {
            if (p_monitor->cancel()) {
                return false;
            }
            i_condition.wait_for(l_lock, std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    std::mutex i_mutex;
    std::condition_variable i_condition;
    bool i_open = false;
};

// A reduction that reports its first steps, then waits at the gate: on open it completes, on a
// cancel it returns as the real one does. After a cancel it keeps sending p_lateMessages texts,
// which reach a window only while it is open, and sets p_ended last.
colorreductionthread::reducer blocking_reducer(gate& p_gate, std::atomic<bool>& p_ended, int p_lateMessages = 0)
{
    return [&p_gate, &p_ended, p_lateMessages](tilesetbitmap& p_final, const bitmap&, progressmonitor* p_monitor) {
        p_monitor->add_message("Indexing each pixel...");
        p_monitor->set_progress(0, 1000);
        p_monitor->set_progress(500, 1000);
        if (p_gate.wait(p_monitor)) {
            p_monitor->set_progress(1000, 1000);
            p_monitor->add_message("done.\n");
            p_monitor->add_message("Color reduction complete.\n");
        } else {
            for (int i = 0; i < p_lateMessages; ++i) {
                p_monitor->add_message("late text\n");
            }
            // Something for the caller to find only after the worker has ended.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            p_final.i_palette.i_colors[0] = vendrix::color(1, 2, 3);
        }
        p_ended = true;
    };
}

// A 1 x 1 source of color (10, 20, 30) at 24 bits per pixel.
void make_source(bitmap& p_source)
{
    p_source.create(1, 1, 24);
    p_source.pixel_bytes()[0] = 30;
    p_source.pixel_bytes()[1] = 20;
    p_source.pixel_bytes()[2] = 10;
}

QString displayed(const progresswindow& p_window)
{
    return p_window.i_textBox->toPlainText();
}

const QString RUN_LOG = QStringLiteral(
    "Worker thread started.\r\n"
    "Starting color reduction...\r\n"
    "Looking at the given palette...done.\r\n"
    "    0 fixed colors.\r\n"
    "    1 open colors.\r\n"
    "    1 pixels in bitmap.\r\n"
    "Counting all the colors in the source bitmap...done.\r\n"
    "    1 unique colors found.\r\n"
    "Beginning color subdivision...\r\n"
    "Color subdivision complete.\r\n"
    "    0 colors unused.\r\n"
    "Arranging the final palette colors...done.\r\n"
    "Filling in the palette...done\r\n"
    "Indexing each pixel...done.\r\n"
    "Color reduction complete.\r\n"
    "Worker thread done.");

}  // namespace

class test_progresswindow : public QObject {
    Q_OBJECT

private slots:
    void window_layout_and_texts();
    void complete_run_log_and_done_button();
    void cancel_by_button_mid_run();
    void close_box_no_keeps_the_run_going();
    void close_box_yes_closes_at_once_and_drops_the_workers_texts();
    void reduce_dialog_joins_the_worker_before_returning();
    void reduce_dialog_complete_run_leaves_the_final_image();
    void failures_are_shown_in_the_log();
    void missing_source_ends_early();
    void destroying_the_window_mid_run_stops_the_worker();
};

void test_progresswindow::window_layout_and_texts()
{
    progresswindow l_window;
    QCOMPARE(l_window.objectName(), QStringLiteral("progresswindow"));
    QCOMPARE(l_window.windowTitle(), QStringLiteral("Color Reduction Progress"));
    QCOMPARE(l_window.size(), QSize(290, 246));
    QCOMPARE(l_window.minimumSize(), l_window.maximumSize());
    QVERIFY(!(l_window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(l_window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(l_window.i_textBox->geometry(), QRect(8, 8, 272, 176));
    QVERIFY(l_window.i_textBox->isReadOnly());
    QCOMPARE(l_window.i_textBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(l_window.i_progressBar->geometry(), QRect(8, 192, 272, 16));
    QCOMPARE(l_window.i_progressBar->minimum(), 0);
    QCOMPARE(l_window.i_closeButton->geometry(), QRect(104, 216, 75, 23));
    QCOMPARE(l_window.i_closeButton->text(), QStringLiteral("Cancel"));
}

void test_progresswindow::complete_run_log_and_done_button()
{
    scripteddialogs l_answers;
    scopeddialogs l_installed(l_answers);
    bitmap l_source;
    make_source(l_source);
    tilesetbitmap l_final;
    l_final.i_palette.set_open(0);

    progresswindow l_window;
    l_window.setSourceBitmap(&l_source);
    l_window.setFinalBitmap(&l_final);
    l_window.show();
    QTRY_COMPARE_WITH_TIMEOUT(l_window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
    QCOMPARE(l_window.log_text(), RUN_LOG);
    // The box shows a line break at every CR LF and nothing else.
    QString l_lines = RUN_LOG;
    l_lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(displayed(l_window), l_lines);
    QCOMPARE(l_window.i_textBox->textCursor().position(), l_window.i_textBox->document()->characterCount() - 1);
    // The last progress was indexing's (1, 1).
    QCOMPARE(l_window.i_progressBar->maximum(), 1);
    QCOMPARE(l_window.i_progressBar->value(), 1);

    // One click closes the window; nothing is asked.
    QTest::mouseClick(l_window.i_closeButton, Qt::LeftButton);
    QVERIFY(!l_window.isVisible());
    QVERIFY(l_answers.i_messageBoxes.empty());
    l_window.wait_for_worker();
    QCOMPARE(l_final.i_palette.i_colors[0], vendrix::color(10, 20, 30));
}

void test_progresswindow::cancel_by_button_mid_run()
{
    scripteddialogs l_answers;
    scopeddialogs l_installed(l_answers);
    bitmap l_source;
    make_source(l_source);
    tilesetbitmap l_final;
    gate l_gate;
    std::atomic<bool> l_ended{false};

    progresswindow l_window;
    l_window.setSourceBitmap(&l_source);
    l_window.setFinalBitmap(&l_final);
    l_window.setReducer(blocking_reducer(l_gate, l_ended));
    l_window.show();
    QTRY_VERIFY_WITH_TIMEOUT(l_window.log_text().endsWith(QStringLiteral("Indexing each pixel...")), PATIENCE_MS);
    QTRY_COMPARE_WITH_TIMEOUT(l_window.i_progressBar->value(), 128, PATIENCE_MS);
    QCOMPARE(l_window.i_progressBar->maximum(), 256);

    QTest::mouseClick(l_window.i_closeButton, Qt::LeftButton);
    QVERIFY(l_window.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(l_window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
    QCOMPARE(l_window.log_text(), QStringLiteral("Worker thread started.\r\n"
                                                 "Starting color reduction...\r\n"
                                                 "Indexing each pixel...Canceled.\r\n"
                                                 "Worker thread done."));
    QVERIFY(l_window.isVisible());
    QTest::mouseClick(l_window.i_closeButton, Qt::LeftButton);
    QVERIFY(!l_window.isVisible());
    QVERIFY(l_answers.i_messageBoxes.empty());
    l_window.wait_for_worker();
    QVERIFY(l_ended.load());
}

void test_progresswindow::close_box_no_keeps_the_run_going()
{
    scripteddialogs l_answers;
    scopeddialogs l_installed(l_answers);
    l_answers.answer_message(QMessageBox::No);
    bitmap l_source;
    make_source(l_source);
    tilesetbitmap l_final;
    gate l_gate;
    std::atomic<bool> l_ended{false};

    progresswindow l_window;
    l_window.setSourceBitmap(&l_source);
    l_window.setFinalBitmap(&l_final);
    l_window.setReducer(blocking_reducer(l_gate, l_ended));
    l_window.show();
    QTRY_VERIFY_WITH_TIMEOUT(l_window.log_text().endsWith(QStringLiteral("Indexing each pixel...")), PATIENCE_MS);

    // Escape neither closes nor asks.
    QTest::keyClick(&l_window, Qt::Key_Escape);
    QVERIFY(l_window.isVisible());
    QVERIFY(l_answers.i_messageBoxes.empty());

    l_window.close();
    QVERIFY(l_window.isVisible());
    QCOMPARE(l_answers.i_messageBoxes.size(), std::size_t(1));
    const scripteddialogs::messagebox& l_box = l_answers.i_messageBoxes[0];
    QCOMPARE(l_box.i_text, QStringLiteral("Do you want to cancel the color reduction process?"));
    QCOMPARE(l_box.i_caption, QStringLiteral("Color Reduction Progress"));
    QCOMPARE(l_box.i_buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(l_box.i_icon, QMessageBox::Warning);

    // The run goes on to its end, uncancelled.
    l_gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(l_window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
    QCOMPARE(l_window.log_text(), QStringLiteral("Worker thread started.\r\n"
                                                 "Starting color reduction...\r\n"
                                                 "Indexing each pixel...done.\r\n"
                                                 "Color reduction complete.\r\n"
                                                 "Worker thread done."));
    // Once the worker is done the close box asks nothing.
    l_window.close();
    QVERIFY(!l_window.isVisible());
    QCOMPARE(l_answers.i_messageBoxes.size(), std::size_t(1));
    l_window.wait_for_worker();
}

void test_progresswindow::close_box_yes_closes_at_once_and_drops_the_workers_texts()
{
    scripteddialogs l_answers;
    scopeddialogs l_installed(l_answers);
    l_answers.answer_message(QMessageBox::Yes);
    bitmap l_source;
    make_source(l_source);
    tilesetbitmap l_final;
    gate l_gate;
    std::atomic<bool> l_ended{false};

    progresswindow l_window;
    l_window.setSourceBitmap(&l_source);
    l_window.setFinalBitmap(&l_final);
    // After the cancel the worker keeps sending texts that nobody will apply.
    l_window.setReducer(blocking_reducer(l_gate, l_ended, 100));
    l_window.show();
    QTRY_VERIFY_WITH_TIMEOUT(l_window.log_text().endsWith(QStringLiteral("Indexing each pixel...")), PATIENCE_MS);

    l_window.close();
    QVERIFY(!l_window.isVisible());
    QCOMPARE(l_answers.i_messageBoxes.size(), std::size_t(1));
    // The user-interface thread applies nothing more, yet the worker must not wait for it.
    l_window.wait_for_worker();
    QVERIFY(l_ended.load());
    QCOMPARE(l_final.i_palette.i_colors[0], vendrix::color(1, 2, 3));
    QCoreApplication::processEvents();
    QCOMPARE(l_window.log_text(), QStringLiteral("Worker thread started.\r\n"
                                                 "Starting color reduction...\r\n"
                                                 "Indexing each pixel..."));
    QCOMPARE(l_window.i_closeButton->text(), QStringLiteral("Cancel"));
}

void test_progresswindow::reduce_dialog_joins_the_worker_before_returning()
{
    scripteddialogs l_answers;
    scopeddialogs l_installed(l_answers);
    l_answers.answer_message(QMessageBox::Yes);
    bitmap l_source;
    make_source(l_source);
    tilesetbitmap l_final;
    gate l_gate;
    std::atomic<bool> l_ended{false};

    // Plays the user while the modal window runs: once the reduction is under way, close the
    // window with the close box (answered Yes).
    bool l_closed = false;
    QTimer l_user;
    connect(&l_user, &QTimer::timeout, [&] {
        for (QWidget* l_widget : QApplication::topLevelWidgets()) {
            auto* l_window = qobject_cast<progresswindow*>(l_widget);
            if (l_window != nullptr && !l_closed && l_window->isVisible() &&
                l_window->log_text().endsWith(QStringLiteral("Indexing each pixel..."))) {
                l_closed = true;
                l_window->close();
            }
        }
    });
    l_user.start(5);
    run_reduction_dialog(nullptr, &l_source, &l_final, blocking_reducer(l_gate, l_ended, 100));
    l_user.stop();

    QVERIFY(l_closed);
    // The worker had ended, with its last write done, before the dialog returned.
    QVERIFY(l_ended.load());
    QCOMPARE(l_final.i_palette.i_colors[0], vendrix::color(1, 2, 3));
}

void test_progresswindow::reduce_dialog_complete_run_leaves_the_final_image()
{
    scripteddialogs l_answers;
    scopeddialogs l_installed(l_answers);
    bitmap l_source;
    make_source(l_source);
    tilesetbitmap l_final;
    l_final.i_palette.set_open(0);

    QString l_log;
    QTimer l_user;
    connect(&l_user, &QTimer::timeout, [&] {
        for (QWidget* l_widget : QApplication::topLevelWidgets()) {
            auto* l_window = qobject_cast<progresswindow*>(l_widget);
            if (l_window != nullptr && l_window->isVisible() &&
                l_window->i_closeButton->text() == QStringLiteral("Done")) {
                l_log = l_window->log_text();
                QTest::mouseClick(l_window->i_closeButton, Qt::LeftButton);
            }
        }
    });
    l_user.start(5);
    run_reduction_dialog(nullptr, &l_source, &l_final);
    l_user.stop();

    QCOMPARE(l_log, RUN_LOG);
    QVERIFY(l_answers.i_messageBoxes.empty());
    QVERIFY(l_final.is_created());
    QCOMPARE(l_final.index_at(0, 0), 0);
    QCOMPARE(l_final.i_palette.i_colors[0], vendrix::color(10, 20, 30));
}

void test_progresswindow::failures_are_shown_in_the_log()
{
    struct failurecase {
        const char* i_name;
        int i_bitsPerPixel;
        colorreductionthread::reducer i_reducer;
        QString i_logged;
    };
    const std::vector<failurecase> l_cases = {
        {"depth error from the reduction",
         4,
         {},
         QStringLiteral("Color reduction failed due to an error:\r\n"
                        "Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel.\r\n"
                        "\r\n"
                        "Debug:\r\n"
                        "tilesetbitmap::create_indexed\tSource bitmap bits per pixel is unsupported.\r\n"
                        "\tSource bitmap must be at either 32, 24, 16, or 8 bits per pixel.\r\n"
                        "\tSource bits per pixel: 4\r\n"
                        "\tUnable to create.\r\n")},
        {"out of memory", 24,
         [](tilesetbitmap&, const bitmap&, progressmonitor* p_monitor) {
             p_monitor->add_message("Counting all the colors in the source bitmap...");
             throw std::bad_alloc();
         },
         QStringLiteral("Counting all the colors in the source bitmap..."
                        "Color reduction failed due to an error:\r\n"
                        "Not enough memory to complete the color reduction.\r\n")},
    };
    for (const failurecase& l_case : l_cases) {
        scripteddialogs l_answers;
        scopeddialogs l_installed(l_answers);
        bitmap l_source;
        l_source.create(2, 2, l_case.i_bitsPerPixel);
        tilesetbitmap l_final;
        progresswindow l_window;
        l_window.setSourceBitmap(&l_source);
        l_window.setFinalBitmap(&l_final);
        l_window.setReducer(l_case.i_reducer);
        l_window.show();
        QTRY_COMPARE_WITH_TIMEOUT(l_window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
        QCOMPARE(l_window.log_text(), QStringLiteral("Worker thread started.\r\n"
                                                     "Starting color reduction...\r\n") +
                                          l_case.i_logged + QStringLiteral("Worker thread done."));
        // Still closable, without a question.
        QTest::mouseClick(l_window.i_closeButton, Qt::LeftButton);
        QVERIFY2(!l_window.isVisible(), l_case.i_name);
        QVERIFY(l_answers.i_messageBoxes.empty());
        l_window.wait_for_worker();
        QVERIFY(!l_final.is_created());
    }
}

void test_progresswindow::missing_source_ends_early()
{
    scripteddialogs l_answers;
    scopeddialogs l_installed(l_answers);
    bitmap l_source;
    tilesetbitmap l_final;
    progresswindow l_window;
    l_window.setSourceBitmap(&l_source);
    l_window.setFinalBitmap(&l_final);
    l_window.show();
    QTRY_COMPARE_WITH_TIMEOUT(l_window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
    QCOMPARE(l_window.log_text(), QStringLiteral("Worker thread started.\r\nThere is no source bitmap.\r\n"));
    l_window.close();
    QVERIFY(!l_window.isVisible());
    QVERIFY(l_answers.i_messageBoxes.empty());
}

void test_progresswindow::destroying_the_window_mid_run_stops_the_worker()
{
    bitmap l_source;
    make_source(l_source);
    tilesetbitmap l_final;
    gate l_gate;
    std::atomic<bool> l_ended{false};
    auto* l_window = new progresswindow;
    l_window->setSourceBitmap(&l_source);
    l_window->setFinalBitmap(&l_final);
    l_window->setReducer(blocking_reducer(l_gate, l_ended, 100));
    l_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(l_window->log_text().endsWith(QStringLiteral("Indexing each pixel...")), PATIENCE_MS);
    delete l_window;
    QVERIFY(l_ended.load());
}

QTEST_MAIN(test_progresswindow)
#include "test_progresswindow.moc"
