#pragma once
// The modal progress window of a color reduction (or of the loading of a large source): a log of
// the worker's messages, a progress bar and a button that cancels the run and, once the worker has
// finished, reads "Done" and closes. The window starts one worker thread when it first shows (or
// earlier, through start_worker) and owns it until it has been joined.
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "bitmap.h"
#include "reductionworker/colorreductionthread.h"
#include "reductionworker/sourceloadthread.h"
#include "reductionworker/workerhandoff.h"
#include "reductionworker/workerjob.h"
#include "tilesetbitmap.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class QTimer;

namespace vendrix_win {

class progresswindow : public QDialog, private workerhandoff::receiver {
    Q_OBJECT
public:
    explicit progresswindow(QWidget* p_owner = nullptr);
    // Drops the worker's remaining notifications, asks it to stop and joins it.
    ~progresswindow() override;

    // The bitmaps of the run, set before the window opens. The worker owns them from the moment
    // the window shows until wait_for_worker() has returned.
    const vendrix::bitmap* sourceBitmap() const { return i_sourceBitmap; }
    void setSourceBitmap(const vendrix::bitmap* p_sourceBitmap) { i_sourceBitmap = p_sourceBitmap; }
    vendrix::tilesetbitmap* finalBitmap() const { return i_finalBitmap; }
    void setFinalBitmap(vendrix::tilesetbitmap* p_finalBitmap) { i_finalBitmap = p_finalBitmap; }
    // The reduction the worker runs; create_indexed unless set (tests put a controllable one here).
    void setReducer(colorreductionthread::reducer p_reducer) { i_reducer = std::move(p_reducer); }
    // Another kind of work than the reduction of the two bitmaps: p_makeJob makes it, on the
    // window's hand-off, when the worker starts.
    using jobmaker = std::function<std::unique_ptr<workerjob>(workerhandoff& p_parentForm)>;
    void setJob(jobmaker p_makeJob) { i_makeJob = std::move(p_makeJob); }
    // The question the close box asks while the worker runs.
    void setCancelQuestion(const QString& p_question) { i_cancelQuestion = p_question; }
    // Close the window by itself once the worker is done (for work whose outcome the owner shows).
    void setClosesWhenDone(bool p_closes) { i_closesWhenDone = p_closes; }

    // Starts the worker now, before the window shows; it starts once.
    void start_worker();

    // True from the worker's start until it has reported that it is done (or its thread ended).
    bool worker_running() const;
    // Drops the worker's remaining notifications without waiting for them and returns when the
    // worker thread has ended. Call it after the window has closed, before looking at the final
    // bitmap.
    void wait_for_worker();
    // The whole log, line ends as carriage return + line feed.
    const QString& log_text() const { return i_log; }
    // The worker's work, once started.
    workerjob* job() const { return i_worker.get(); }

signals:
    // The worker has reported that it is done.
    void workerDone();

public:
    QPlainTextEdit* i_textBox;
    QProgressBar* i_progressBar;
    QPushButton* i_closeButton;

protected:
    void showEvent(QShowEvent* p_event) override;
    void closeEvent(QCloseEvent* p_event) override;
    void keyPressEvent(QKeyEvent* p_event) override;

private:
    void progresswindow_Load();
    void i_closeButton_Click();
    // True when the window may close; asks the user while the worker runs.
    bool progresswindow_Closing();

    // Applies what the worker has handed over; after progress, again one wake gap later.
    void deliver_pending();

    void i_workerthread_progress(int p_current, int p_total) override;
    void i_workerthread_add_message(const std::string& p_message) override;
    void i_workerthread_done() override;

    const vendrix::bitmap* i_sourceBitmap = nullptr;
    vendrix::tilesetbitmap* i_finalBitmap = nullptr;
    colorreductionthread::reducer i_reducer;
    jobmaker i_makeJob;
    QString i_cancelQuestion;
    bool i_closesWhenDone = false;
    workerhandoff i_handoff;
    QTimer* i_trailingDelivery = nullptr;
    std::unique_ptr<workerjob> i_worker;
    std::thread i_workerThread;
    std::function<void()> i_thread_cancel;
    bool i_loaded = false;
    bool i_workerDone = false;
    std::atomic<bool> i_workerEnded{false};
    QString i_log;
};

// Runs one color reduction of p_source into p_final under a modal progress window owned by
// p_owner (steps 1 and 2 of the main window's Reduce Colors): returns once the window has closed
// and the worker thread has ended, so that p_final may be looked at. While it runs, the caller
// must not read or write p_final (its palette included) or change p_source.
void run_reduction_dialog(QWidget* p_owner, const vendrix::bitmap* p_source, vendrix::tilesetbitmap* p_final,
                          colorreductionthread::reducer p_reducer = colorreductionthread::reducer());

// Loads p_fileName into p_target (not created) on a worker thread, as Load Source does for the
// main window p_owner. A load that ends within a moment shows nothing and takes no input
// meanwhile; a longer one shows a modal progress window whose Cancel stops it. p_afterLoad runs on
// the worker after a successful load. Returns false when the user cancelled (p_target is then not
// created); otherwise true, with the load's error in p_failure when it failed. p_loader replaces
// create_load for tests.
bool run_load_dialog(QWidget* p_owner, const std::string& p_fileName, vendrix::bitmap& p_target,
                     const sourceloadthread::finisher& p_afterLoad, std::optional<vendrix::bitmap::error>& p_failure,
                     const sourceloadthread::loader& p_loader = sourceloadthread::loader());

// How long a load runs before its progress window shows.
constexpr int LOAD_WINDOW_DELAY_MS = 400;

// Polls for a visible progress window whose run has finished (its button reads "Done") and calls
// p_whenDone once with it. For scripted runs (screenshots, tests) that must get past the modal
// window; the watch ends with p_context.
void watch_for_finished_progress_window(QObject* p_context, std::function<void(progresswindow&)> p_whenDone);

}  // namespace vendrix_win
