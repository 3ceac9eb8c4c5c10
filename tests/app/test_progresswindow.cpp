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
    // Sets the flag under the mutex so a waiter sees it on its next check, then wakes every waiter
    // after the lock is released. The flag is never reset, so a gate opens once.
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(i_mutex);
            i_open = true;
        }
        i_condition.notify_all();
    }
    // Waits until the gate opens or the monitor asks to stop; true when it opened.
    bool wait(progressmonitor* p_monitor)
    {
        // A waiter that finds both the gate open and a cancel pending reports the gate as open,
        // because i_open is tested first.
        std::unique_lock<std::mutex> lock(i_mutex);
        while (!i_open) {
            if (p_monitor->cancel()) {
                return false;
            }
            // The 1 ms timeout lets the loop notice a cancel. The monitor never notifies this
            // condition, so an untimed wait would sleep on until open() even after a cancel.
            i_condition.wait_for(lock, std::chrono::milliseconds(1));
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
    // The gate and the flag are captured by reference, so the test must keep both alive until the
    // worker has ended. Every test here waits for the worker or deletes the window first.
    return [&p_gate, &p_ended, p_lateMessages](tilesetbitmap& p_final, const bitmap&, progressmonitor* p_monitor) {
        p_monitor->add_message("Indexing each pixel...");
        // The window scales these steps to its own bar: 500 of 1000 shows as 128 of 256, as the
        // checks in cancel_by_button_mid_run expect.
        p_monitor->set_progress(0, 1000);
        p_monitor->set_progress(500, 1000);
        if (p_gate.wait(p_monitor)) {
            p_monitor->set_progress(1000, 1000);
            // Messages end in a bare LF, yet the expected logs hold CR LF, so the window rewrites
            // line ends as it records text.
            p_monitor->add_message("done.\n");
            p_monitor->add_message("Color reduction complete.\n");
        } else {
            for (int i = 0; i < p_lateMessages; ++i) {
                p_monitor->add_message("late text\n");
            }
            // Something for the caller to find only after the worker has ended.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Written after the sleep, this value can only be seen once the worker has truly
            // finished. A test that finds it after wait_for_worker or after the dialog returns
            // proves those calls joined the thread.
            p_final.i_palette.i_colors[0] = vendrix::color(1, 2, 3);
        }
        // Set last, so a true value means every earlier step of the reducer has run.
        p_ended = true;
    };
}

// A 1 x 1 source of color (10, 20, 30) at 24 bits per pixel.
void make_source(bitmap& p_source)
{
    // The bytes go in as 30, 20, 10, yet the finished runs expect color(10, 20, 30), so the pixel
    // bytes hold blue first and red last.
    p_source.create(1, 1, 24);
    p_source.pixel_bytes()[0] = 30;
    p_source.pixel_bytes()[1] = 20;
    p_source.pixel_bytes()[2] = 10;
}

// Gives the text the box shows, which has plain line breaks, unlike log_text(), which keeps the CR
// LF pairs.
QString displayed(const progresswindow& p_window)
{
    return p_window.i_textBox->toPlainText();
}

// The exact log of a full default reduction of make_source's single pixel with one open entry.
// That gives 1 pixel, 1 unique color, 1 open color and 0 colors unused.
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

// Each slot builds its own window, source and final image, so no run leaks into the next.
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
    void a_step_posted_just_after_a_delivery_shows_while_the_worker_stalls();
};

void test_progresswindow::window_layout_and_texts()
{
    progresswindow window;
    QCOMPARE(window.objectName(), QStringLiteral("progresswindow"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Color Reduction Progress"));
    QCOMPARE(window.size(), QSize(290, 246));
    // Equal minimum and maximum sizes keep the window at its fixed 290 x 246.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(window.i_textBox->geometry(), QRect(8, 8, 272, 176));
    QVERIFY(window.i_textBox->isReadOnly());
    QCOMPARE(window.i_textBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(window.i_progressBar->geometry(), QRect(8, 192, 272, 16));
    QCOMPARE(window.i_progressBar->minimum(), 0);
    QCOMPARE(window.i_closeButton->geometry(), QRect(104, 216, 75, 23));
    QCOMPARE(window.i_closeButton->text(), QStringLiteral("Cancel"));
}

// No reducer is set, so the window runs its built-in reduction.
void test_progresswindow::complete_run_log_and_done_button()
{
    scripteddialogs answers;
    scopeddialogs installed(answers);
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    // One open entry gives the reduction a slot to fill, which is where RUN_LOG's "1 open colors"
    // comes from.
    final.i_palette.set_open(0);

    progresswindow window;
    window.setSourceBitmap(&source);
    window.setFinalBitmap(&final);
    // Showing the window is the only call in this test that precedes the worker's log, so it
    // starts the run.
    window.show();
    // QTRY keeps processing events while polling, which is how the worker's posted updates reach
    // the widgets.
    QTRY_COMPARE_WITH_TIMEOUT(window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
    QCOMPARE(window.log_text(), RUN_LOG);
    // The box shows a line break at every CR LF and nothing else.
    QString lines = RUN_LOG;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(displayed(window), lines);
    // characterCount counts the final paragraph separator, so the last cursor position is one
    // less. The box keeps its cursor at the end of the text.
    QCOMPARE(window.i_textBox->textCursor().position(), window.i_textBox->document()->characterCount() - 1);
    // The last progress was indexing's (1, 1).
    QCOMPARE(window.i_progressBar->maximum(), 1);
    QCOMPARE(window.i_progressBar->value(), 1);

    // One click closes the window; nothing is asked.
    QTest::mouseClick(window.i_closeButton, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QVERIFY(answers.i_messageBoxes.empty());
    // The worker writes into final, so it must be joined before the palette is read.
    window.wait_for_worker();
    QCOMPARE(final.i_palette.i_colors[0], vendrix::color(10, 20, 30));
}

void test_progresswindow::cancel_by_button_mid_run()
{
    scripteddialogs answers;
    scopeddialogs installed(answers);
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    gate gate;
    std::atomic<bool> ended{false};

    progresswindow window;
    window.setSourceBitmap(&source);
    window.setFinalBitmap(&final);
    window.setReducer(blocking_reducer(gate, ended));
    window.show();
    // Waiting for this text means the worker has reached the gate and stays there until a cancel.
    QTRY_VERIFY_WITH_TIMEOUT(window.log_text().endsWith(QStringLiteral("Indexing each pixel...")), PATIENCE_MS);
    // 500 of 1000 maps to 128 on a bar of 256.
    QTRY_COMPARE_WITH_TIMEOUT(window.i_progressBar->value(), 128, PATIENCE_MS);
    QCOMPARE(window.i_progressBar->maximum(), 256);

    // A click during a run cancels without asking, and the window stays open to show the outcome.
    QTest::mouseClick(window.i_closeButton, Qt::LeftButton);
    QVERIFY(window.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
    // The cancel adds "Canceled." right after the pending step's text. No completion text appears
    // because the gate never opened.
    QCOMPARE(window.log_text(), QStringLiteral("Worker thread started.\r\n"
                                               "Starting color reduction...\r\n"
                                               "Indexing each pixel...Canceled.\r\n"
                                               "Worker thread done."));
    QVERIFY(window.isVisible());
    // Once the button reads Done, the same click closes the window.
    QTest::mouseClick(window.i_closeButton, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QVERIFY(answers.i_messageBoxes.empty());
    window.wait_for_worker();
    QVERIFY(ended.load());
}

void test_progresswindow::close_box_no_keeps_the_run_going()
{
    scripteddialogs answers;
    scopeddialogs installed(answers);
    // The scripted answer for the single question the close box will ask.
    answers.answer_message(QMessageBox::No);
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    gate gate;
    std::atomic<bool> ended{false};

    progresswindow window;
    window.setSourceBitmap(&source);
    window.setFinalBitmap(&final);
    window.setReducer(blocking_reducer(gate, ended));
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.log_text().endsWith(QStringLiteral("Indexing each pixel...")), PATIENCE_MS);

    // Escape neither closes nor asks.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    QVERIFY(answers.i_messageBoxes.empty());

    // close() takes the close box path, so it asks. The No answer keeps the window open and leaves
    // the run uncancelled.
    window.close();
    QVERIFY(window.isVisible());
    QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
    const scripteddialogs::messagebox& box = answers.i_messageBoxes[0];
    QCOMPARE(box.i_text, QStringLiteral("Do you want to cancel the color reduction process?"));
    QCOMPARE(box.i_caption, QStringLiteral("Color Reduction Progress"));
    QCOMPARE(box.i_buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.i_icon, QMessageBox::Warning);

    // The run goes on to its end, uncancelled.
    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
    QCOMPARE(window.log_text(), QStringLiteral("Worker thread started.\r\n"
                                               "Starting color reduction...\r\n"
                                               "Indexing each pixel...done.\r\n"
                                               "Color reduction complete.\r\n"
                                               "Worker thread done."));
    // Once the worker is done the close box asks nothing.
    window.close();
    QVERIFY(!window.isVisible());
    // The count stays at 1, so the second close asked nothing.
    QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
    window.wait_for_worker();
}

void test_progresswindow::close_box_yes_closes_at_once_and_drops_the_workers_texts()
{
    scripteddialogs answers;
    scopeddialogs installed(answers);
    answers.answer_message(QMessageBox::Yes);
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    gate gate;
    std::atomic<bool> ended{false};

    progresswindow window;
    window.setSourceBitmap(&source);
    window.setFinalBitmap(&final);
    // After the cancel the worker keeps sending texts that nobody will apply.
    window.setReducer(blocking_reducer(gate, ended, 100));
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.log_text().endsWith(QStringLiteral("Indexing each pixel...")), PATIENCE_MS);

    // The Yes answer hides the window at once, without waiting for the worker to end.
    window.close();
    QVERIFY(!window.isVisible());
    QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
    // The user-interface thread applies nothing more, yet the worker must not wait for it.
    window.wait_for_worker();
    QVERIFY(ended.load());
    // This value, written only after the 50 ms sleep, shows that wait_for_worker returned after
    // the worker's end.
    QCOMPARE(final.i_palette.i_colors[0], vendrix::color(1, 2, 3));
    // Any texts still queued would be applied here. The unchanged log shows they are dropped.
    QCoreApplication::processEvents();
    QCOMPARE(window.log_text(), QStringLiteral("Worker thread started.\r\n"
                                               "Starting color reduction...\r\n"
                                               "Indexing each pixel..."));
    // The switch to Done is dropped along with the texts.
    QCOMPARE(window.i_closeButton->text(), QStringLiteral("Cancel"));
}

void test_progresswindow::reduce_dialog_joins_the_worker_before_returning()
{
    scripteddialogs answers;
    scopeddialogs installed(answers);
    answers.answer_message(QMessageBox::Yes);
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    gate gate;
    std::atomic<bool> ended{false};

    // Plays the user while the modal window runs: once the reduction is under way, close the
    // window with the close box (answered Yes).
    bool closed = false;
    QTimer user;
    connect(&user, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<progresswindow*>(widget);
            if (window != nullptr && !closed && window->isVisible() &&
                window->log_text().endsWith(QStringLiteral("Indexing each pixel..."))) {
                closed = true;
                window->close();
            }
        }
    });
    user.start(5);
    // run_reduction_dialog blocks until the window closes. The timer fires inside the event loop
    // it runs.
    run_reduction_dialog(nullptr, &source, &final, blocking_reducer(gate, ended, 100));
    user.stop();

    QVERIFY(closed);
    // The worker had ended, with its last write done, before the dialog returned.
    QVERIFY(ended.load());
    // Seen right after the return, so the dialog joined the worker before it returned.
    QCOMPARE(final.i_palette.i_colors[0], vendrix::color(1, 2, 3));
}

void test_progresswindow::reduce_dialog_complete_run_leaves_the_final_image()
{
    scripteddialogs answers;
    scopeddialogs installed(answers);
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    final.i_palette.set_open(0);

    QString log;
    QTimer user;
    connect(&user, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<progresswindow*>(widget);
            // Takes the log only once the run is Done, then clicks to close. The click ends the
            // modal dialog.
            if (window != nullptr && window->isVisible() && window->i_closeButton->text() == QStringLiteral("Done")) {
                log = window->log_text();
                QTest::mouseClick(window->i_closeButton, Qt::LeftButton);
            }
        }
    });
    user.start(5);
    // No reducer is passed, so the built-in reduction runs.
    run_reduction_dialog(nullptr, &source, &final);
    user.stop();

    QCOMPARE(log, RUN_LOG);
    QVERIFY(answers.i_messageBoxes.empty());
    QVERIFY(final.is_created());
    // The single pixel maps to entry 0, the one open entry, which now holds the source's color.
    QCOMPARE(final.index_at(0, 0), 0);
    QCOMPARE(final.i_palette.i_colors[0], vendrix::color(10, 20, 30));
}

void test_progresswindow::failures_are_shown_in_the_log()
{
    struct failurecase {
        const char* i_name;
        int i_bitsPerPixel;
        colorreductionthread::reducer i_reducer;
        QString i_logged;
    };
    // The first case gives an empty reducer, and its expected log is the built-in reduction's
    // depth error at 4 bits per pixel. The second throws bad_alloc right after a message that has
    // no line break.
    const std::vector<failurecase> cases = {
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
             // The expected log shows the error text following this message on the same line.
             throw std::bad_alloc();
         },
         QStringLiteral("Counting all the colors in the source bitmap..."
                        "Color reduction failed due to an error:\r\n"
                        "Not enough memory to complete the color reduction.\r\n")},
    };
    for (const failurecase& c : cases) {
        scripteddialogs answers;
        scopeddialogs installed(answers);
        bitmap source;
        // A 2 x 2 source at the case's depth. Its pixel values play no part in either case.
        source.create(2, 2, c.i_bitsPerPixel);
        tilesetbitmap final;
        progresswindow window;
        window.setSourceBitmap(&source);
        window.setFinalBitmap(&final);
        window.setReducer(c.i_reducer);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
        // Each failure sits between the usual opening lines and "Worker thread done."
        QCOMPARE(window.log_text(), QStringLiteral("Worker thread started.\r\n"
                                                   "Starting color reduction...\r\n") +
                                        c.i_logged + QStringLiteral("Worker thread done."));
        // Still closable, without a question.
        QTest::mouseClick(window.i_closeButton, Qt::LeftButton);
        QVERIFY2(!window.isVisible(), c.i_name);
        QVERIFY(answers.i_messageBoxes.empty());
        window.wait_for_worker();
        // A failed run leaves the final image uncreated.
        QVERIFY(!final.is_created());
    }
}

void test_progresswindow::missing_source_ends_early()
{
    scripteddialogs answers;
    scopeddialogs installed(answers);
    // Never created, so the window finds no source.
    bitmap source;
    tilesetbitmap final;
    progresswindow window;
    window.setSourceBitmap(&source);
    window.setFinalBitmap(&final);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
    // The log stops after the missing-source line, with neither "Starting color reduction..." nor
    // "Worker thread done.".
    QCOMPARE(window.log_text(), QStringLiteral("Worker thread started.\r\nThere is no source bitmap.\r\n"));
    window.close();
    QVERIFY(!window.isVisible());
    QVERIFY(answers.i_messageBoxes.empty());
}

void test_progresswindow::destroying_the_window_mid_run_stops_the_worker()
{
    // No scripted dialogs are installed, so this run must end without asking any question.
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    gate gate;
    std::atomic<bool> ended{false};
    auto* window = new progresswindow;
    window->setSourceBitmap(&source);
    window->setFinalBitmap(&final);
    window->setReducer(blocking_reducer(gate, ended, 100));
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(window->log_text().endsWith(QStringLiteral("Indexing each pixel...")), PATIENCE_MS);
    // The destructor cancels and joins the worker, since ended is already true on the next line.
    delete window;
    QVERIFY(ended.load());
}

// The worker posts a step right after a delivery (a log text it waited for), then stalls as on a
// slow disk: that step wakes nobody, and must still reach the bar.
void test_progresswindow::a_step_posted_just_after_a_delivery_shows_while_the_worker_stalls()
{
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    gate gate;
    progresswindow window;
    window.setSourceBitmap(&source);
    window.setFinalBitmap(&final);
    // Unlike blocking_reducer, the 500 step comes after the message, and the result of the wait is
    // ignored.
    window.setReducer([&gate](tilesetbitmap&, const bitmap&, progressmonitor* p_monitor) {
        p_monitor->set_progress(0, 1000);
        p_monitor->add_message("Indexing each pixel...");
        p_monitor->set_progress(500, 1000);
        gate.wait(p_monitor);
    });
    window.show();
    // The bar must show 128 while the worker is still held at the gate, before any later message
    // could wake the window.
    QTRY_COMPARE_WITH_TIMEOUT(window.i_progressBar->value(), 128, PATIENCE_MS);
    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(window.i_closeButton->text(), QStringLiteral("Done"), PATIENCE_MS);
}

// Creates the application object and runs each private slot in turn.
QTEST_MAIN(test_progresswindow)
#include "test_progresswindow.moc"
