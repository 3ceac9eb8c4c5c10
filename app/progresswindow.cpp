// The progress window of a color reduction.
#include "progresswindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "dialogs.h"

namespace vendrix_win {

namespace {

// The log breaks lines at carriage return + line feed; the reduction ends its lines with a line
// feed alone. A line feed already preceded by a carriage return stays as it is.
QString with_crlf(const std::string& p_message)
{
    const QString text = QString::fromUtf8(p_message.data(), static_cast<qsizetype>(p_message.size()));
    QString result;
    result.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r'))) {
            result += QLatin1Char('\r');
        }
        result += text[i];
    }
    return result;
}

}  // namespace

// The hand-off's notifier runs on the worker thread with the hand-off locked: it queues a delivery
// on the user-interface thread, at most 60 a second for progress alone. The hand-off never calls
// it after release(), which comes before this window goes.
progresswindow::progresswindow(QWidget* p_owner)
    : QDialog(p_owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , i_handoff([this] {
        QMetaObject::invokeMethod(
            this, [this] { deliver_pending(); }, Qt::QueuedConnection);
    })
{
    setObjectName(QStringLiteral("progresswindow"));
    setWindowTitle(QStringLiteral("Color Reduction Progress"));
    i_cancelQuestion = QStringLiteral("Do you want to cancel the color reduction process?");
    setFixedSize(290, 246);

    i_textBox = new QPlainTextEdit(this);
    i_textBox->setObjectName(QStringLiteral("i_textBox"));
    i_textBox->setGeometry(8, 8, 272, 176);
    i_textBox->setReadOnly(true);
    i_textBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    i_progressBar = new QProgressBar(this);
    i_progressBar->setObjectName(QStringLiteral("i_progressBar"));
    i_progressBar->setGeometry(8, 192, 272, 16);
    i_progressBar->setRange(0, 100);
    i_progressBar->setValue(0);
    i_progressBar->setTextVisible(false);

    i_closeButton = new QPushButton(QStringLiteral("Cancel"), this);
    i_closeButton->setObjectName(QStringLiteral("i_closeButton"));
    i_closeButton->setGeometry(104, 216, 75, 23);
    connect(i_closeButton, &QPushButton::clicked, this, [this] { i_closeButton_Click(); });

    // A step posted soon after a delivery waits without a wake: this delivery fetches it.
    i_trailingDelivery = new QTimer(this);
    i_trailingDelivery->setSingleShot(true);
    i_trailingDelivery->setInterval(std::chrono::ceil<std::chrono::milliseconds>(workerhandoff::PROGRESS_WAKE_GAP));
    connect(i_trailingDelivery, &QTimer::timeout, this, [this] { deliver_pending(); });
}

void progresswindow::deliver_pending()
{
    // The bar is painted once for all the steps of a delivery, not once a step.
    i_progressBar->setUpdatesEnabled(false);
    const bool appliedProgress = i_handoff.deliver(*this);
    i_progressBar->setUpdatesEnabled(true);
    if (appliedProgress && !i_trailingDelivery->isActive())
        i_trailingDelivery->start();
}

progresswindow::~progresswindow()
{
    // No worker outlives its window: stop it and wait for it.
    i_handoff.release();
    if (i_worker) {
        i_worker->cancel();
    }
    wait_for_worker();
}

void progresswindow::showEvent(QShowEvent* p_event)
{
    start_worker();
    QDialog::showEvent(p_event);
}

void progresswindow::start_worker()
{
    if (!i_loaded) {
        i_loaded = true;
        progresswindow_Load();
    }
}

void progresswindow::progresswindow_Load()
{
    if (i_makeJob)
        i_worker = i_makeJob(i_handoff);
    else
        i_worker = std::make_unique<colorreductionthread>(i_handoff, i_sourceBitmap, i_finalBitmap, i_reducer);
    try {
        i_workerThread = std::thread([this] {
            i_worker->thread_proc();
            i_workerEnded.store(true);
        });
    } catch (const std::system_error&) {
        i_workerthread_add_message("Unable to start the worker thread.\r\n");
        i_workerthread_done();
        i_workerEnded.store(true);
        return;
    }
    workerjob* worker = i_worker.get();
    i_thread_cancel = [worker] { worker->cancel(); };
}

bool progresswindow::worker_running() const
{
    return i_loaded && !i_workerDone && !i_workerEnded.load();
}

void progresswindow::wait_for_worker()
{
    i_handoff.release();
    if (i_workerThread.joinable()) {
        i_workerThread.join();
    }
}

void progresswindow::i_workerthread_progress(int p_current, int p_total)
{
    // A maximum of 0 would turn the bar into a busy indicator.
    i_progressBar->setMaximum(std::max(p_total, 1));
    i_progressBar->setValue(p_current);
}

void progresswindow::i_workerthread_add_message(const std::string& p_message)
{
    const QString text = with_crlf(p_message);
    i_log += text;
    QTextCursor cursor = i_textBox->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    i_textBox->setTextCursor(cursor);
    i_textBox->ensureCursorVisible();
}

void progresswindow::i_workerthread_done()
{
    i_workerDone = true;
    i_closeButton->setText(QStringLiteral("Done"));
    emit workerDone();
    if (i_closesWhenDone && isVisible())
        close();
}

void progresswindow::i_closeButton_Click()
{
    if (worker_running()) {
        // The worker stops at the reduction's next check and then reports "Canceled.".
        i_thread_cancel();
    } else {
        close();
    }
}

bool progresswindow::progresswindow_Closing()
{
    if (!worker_running()) {
        return true;
    }
    const QMessageBox::StandardButton answer = dialogs().message_box(
        this, i_cancelQuestion, windowTitle(), QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning);
    if (answer != QMessageBox::Yes) {
        return false;
    }
    if (i_thread_cancel) {
        i_thread_cancel();
    }
    // The window goes while the worker may still run: its remaining texts are dropped unread.
    i_handoff.release();
    return true;
}

void progresswindow::closeEvent(QCloseEvent* p_event)
{
    if (!progresswindow_Closing()) {
        p_event->ignore();
        return;
    }
    QDialog::closeEvent(p_event);
}

void progresswindow::keyPressEvent(QKeyEvent* p_event)
{
    // Escape does not close this window; only the button and the close box do.
    if (p_event->key() == Qt::Key_Escape && p_event->modifiers() == Qt::NoModifier) {
        p_event->accept();
        return;
    }
    QDialog::keyPressEvent(p_event);
}

void run_reduction_dialog(QWidget* p_owner, const vendrix::bitmap* p_source, vendrix::tilesetbitmap* p_final,
                          colorreductionthread::reducer p_reducer)
{
    progresswindow window(p_owner);
    window.setSourceBitmap(p_source);
    window.setFinalBitmap(p_final);
    window.setReducer(std::move(p_reducer));
    window.exec();
    window.wait_for_worker();
}

bool run_load_dialog(QWidget* p_owner, const std::string& p_fileName, vendrix::bitmap& p_target,
                     const sourceloadthread::finisher& p_afterLoad, std::optional<vendrix::bitmap::error>& p_failure,
                     const sourceloadthread::loader& p_loader)
{
    progresswindow window(p_owner);
    window.setWindowTitle(QStringLiteral("Loading Source Image"));
    window.setCancelQuestion(QStringLiteral("Do you want to cancel loading the image?"));
    window.setClosesWhenDone(true);
    window.setJob([&](workerhandoff& p_parentForm) {
        return std::make_unique<sourceloadthread>(p_parentForm, p_fileName, &p_target, p_afterLoad, p_loader);
    });
    window.start_worker();
    if (window.worker_running()) {
        // Most loads are over within a moment: the window shows only for a longer one. Meanwhile
        // the worker's notifications are applied, and the user's input waits, as during a load
        // on this thread.
        QEventLoop waiting;
        QObject::connect(&window, &progresswindow::workerDone, &waiting, &QEventLoop::quit);
        QTimer::singleShot(LOAD_WINDOW_DELAY_MS, &waiting, &QEventLoop::quit);
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (window.worker_running())
        window.exec();
    window.wait_for_worker();
    const auto* load = static_cast<const sourceloadthread*>(window.job());
    if (load != nullptr && load->cancelled())
        return false;
    if (load != nullptr && load->failure())
        p_failure = load->failure();
    else if (!p_target.is_created())
        p_failure = vendrix::bitmap::error(vendrix::bitmap::error::failed, "Unable to start the worker thread.",
                                           "run_load_dialog\n\tThe worker thread could not be started.\n");
    return true;
}

void watch_for_finished_progress_window(QObject* p_context, std::function<void(progresswindow&)> p_whenDone)
{
    auto* timer = new QTimer(p_context);
    QObject::connect(timer, &QTimer::timeout, p_context, [timer, whenDone = std::move(p_whenDone)] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<progresswindow*>(widget);
            if (window == nullptr || !window->isVisible() || window->i_closeButton->text() != QLatin1String("Done"))
                continue;
            timer->stop();
            timer->deleteLater();
            whenDone(*window);
            return;
        }
    });
    timer->start(20);
}

}  // namespace vendrix_win
