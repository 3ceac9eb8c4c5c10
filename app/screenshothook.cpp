/*
 * Replays a command file, named by an environment variable, against the main window as clicks,
 * synthetic mouse drags and scroll-bar actions once the event loop runs. run_screenshot_script
 * only schedules run_commands, which reads the file line by line, dispatches on the first word and
 * silently skips unknown commands or ones with the wrong number of arguments. Once every line has
 * run, the path from the last "ready" line gets a marker file after a delay, so an outside
 * screenshot tool can wait for the repaint. "reduce-and-hold" stops reading and hands its own
 * marker path to the progress-window watcher instead.
 */
#include "screenshothook.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextStream>
#include <QTimer>

#include "bitmappanel.h"
#include "form1.h"
#include "panelwidget.h"
#include "progresswindow.h"
#include "scripteddialogs.h"

namespace vendrix_win {

namespace {

QPoint cell_center(int p_index)
{
    // Entries are laid out 16 to a row, 15 pixels apart, starting 11 pixels in: entry 17 gives (15
    // * 1 + 11, 15 * 1 + 11) = (26, 26), and entry 0 gives (11, 11).
    return QPoint(15 * (p_index % 16) + 11, 15 * (p_index / 16) + 11);
}

void send_mouse(QWidget* p_widget, QEvent::Type p_type, const QPoint& p_clientPos, Qt::MouseButton p_button,
                Qt::MouseButtons p_buttons)
{
    const QPoint pos = p_clientPos + QPoint(1, 1);  // inside the one-pixel border
    // sendEvent delivers the event synchronously, so the widget has handled the press, move or
    // release before the next command is read.
    QMouseEvent event(p_type, pos, p_widget->mapToGlobal(pos), p_button, p_buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(p_widget, &event);
}

// Once the progress window of a reduction reads "Done", either clicks its button or, when
// p_readyFile is given, leaves it open and writes p_readyFile after it has been drawn.
void finish_progress_window(Form1& p_window, const QString& p_readyFile)
{
    // The path is captured by value because the callback runs after this function has returned. An
    // empty path means click the close button; any other path means leave the window open.
    watch_for_finished_progress_window(&p_window, [p_readyFile](progresswindow& p_progress) {
        if (p_readyFile.isEmpty()) {
            p_progress.i_closeButton->click();
            return;
        }
        // The progress window is the timer's context, so if it is destroyed within the 500 ms the
        // marker is never written.
        QTimer::singleShot(500, &p_progress, [p_readyFile] {
            QFile ready(p_readyFile);
            // If the file cannot be opened, nothing is written and no error is reported.
            if (ready.open(QIODevice::WriteOnly))
                ready.write("ready\n");
        });
    });
}

void run_commands(Form1& p_window, const QString& p_fileName)
{
    QFile file(p_fileName);
    // An unreadable command file makes the whole hook do nothing.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    QString readyFile;
    while (!in.atEnd()) {
        // Trimming first lets indented comments and blank lines with spaces be skipped too.
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        // rest keeps its inner spaces so paths with spaces work for load, reduce-and-hold and
        // ready. args drops empty parts, so "select  3   7" gives ["3", "7"].
        const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
        const QStringList args = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (command == QLatin1String("load")) {
            scripteddialogs answers;
            // The answer is queued and installed is in scope before load_dialog runs, and both
            // live only until the end of this branch.
            answers.accept_file(rest, 1);
            scopeddialogs installed(answers);
            p_window.load_dialog();
        } else if (command == QLatin1String("reduce")) {
            // Reduce Colors opens the modal progress window; close it once the run is done.
            finish_progress_window(p_window, QString());
            // The watcher is registered before the click because the progress window is modal, so
            // the click may not return until that window closes.
            p_window.i_reduceColorsButton->click();
        } else if (command == QLatin1String("reduce-and-hold") && !rest.isEmpty()) {
            // Leaves the finished progress window open and reports ready for a screenshot of it.
            finish_progress_window(p_window, rest);
            p_window.i_reduceColorsButton->click();
            // Returning here skips every later line, and also any path set earlier by "ready";
            // only the marker from this command is written.
            return;
        } else if (command == QLatin1String("select") && args.size() == 2) {
            QWidget* grid = p_window.i_palettePanel;
            // A non-numeric argument converts to 0 and selects from entry 0.
            const QPoint from = cell_center(args[0].toInt());
            const QPoint to = cell_center(args[1].toInt());
            // Press at the first cell, one move with the left button still held, then release at
            // the last cell, as a drag would.
            send_mouse(grid, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            send_mouse(grid, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            send_mouse(grid, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        } else if (command == QLatin1String("mark") && args.size() == 1) {
            if (args[0] == QLatin1String("open"))
                p_window.i_markOpenRadio->click();
            else if (args[0] == QLatin1String("fixed"))
                p_window.i_markFixedRadio->click();
            else if (args[0] == QLatin1String("unusable"))
                p_window.i_markUnusableRadio->click();
        } else if (command == QLatin1String("picker") && args.size() == 1) {
            // click() toggles the checkable button, so it is clicked only when the state differs.
            // Any word but "on" means off: checked with "off" gives true != false, so one click.
            if (p_window.i_pickerButton->isChecked() != (args[0] == QLatin1String("on")))
                p_window.i_pickerButton->click();
        } else if (command == QLatin1String("scroll") && args.size() == 2) {
            // As the user would: an action on the scroll bars of the source view.
            QScrollBar* h = p_window.i_leftBitmapPanel->horizontalScrollBar();
            QScrollBar* v = p_window.i_leftBitmapPanel->verticalScrollBar();
            h->setSliderPosition(args[0].toInt());
            // SliderMove applies the slider position and emits actionTriggered, so code that
            // reacts only to user actions on the bar, such as keeping the final view in step, sees
            // it.
            h->triggerAction(QAbstractSlider::SliderMove);
            v->setSliderPosition(args[1].toInt());
            v->triggerAction(QAbstractSlider::SliderMove);
        } else if (command == QLatin1String("ready") && !rest.isEmpty()) {
            // Only the last "ready" line counts.
            readyFile = rest;
        }
    }
    if (!readyFile.isEmpty()) {
        // Give the window time to repaint before the screenshot is taken.
        QTimer::singleShot(500, &p_window, [readyFile] {
            QFile ready(readyFile);
            if (ready.open(QIODevice::WriteOnly))
                ready.write("ready\n");
        });
    }
}

}  // namespace

void run_screenshot_script(Form1& p_window)
{
    // An unset or empty variable leaves the application untouched.
    const QString fileName = qEnvironmentVariable("VENDRIX_SCREENSHOT_SCRIPT");
    if (fileName.isEmpty())
        return;
    // The window is the timer's context, so the capture of p_window by reference is never used
    // after the window is gone.
    QTimer::singleShot(300, &p_window, [&p_window, fileName] { run_commands(p_window, fileName); });
}

}  // namespace vendrix_win
