// Drives the main window from a command file, for screenshots.
#include "screenshotscript.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>

#include "bitmappanel.h"
#include "dialogs.h"
#include "form1.h"
#include "palettemerger.h"
#include "panelwidget.h"
#include "progresswindow.h"
#include "scripteddialogs.h"

namespace vendrix_win {

namespace {

// Drags over a 16 x 16 palette grid from cell p_first to cell p_last with the left button.
void drag_over_grid(panelwidget* p_grid, int p_first, int p_last)
{
    auto send = [p_grid](QEvent::Type p_type, int p_index, Qt::MouseButton p_button, Qt::MouseButtons p_buttons) {
        // Cells are 15 pixels apart and each point is 11 pixels in. Index 17 gives column 1, row
        // 1, so client (26, 26), which is then shifted by the contents rectangle.
        const QPoint client(15 * (p_index % 16) + 11, 15 * (p_index / 16) + 11);
        const QPoint pos = client + p_grid->contentsRect().topLeft();
        QMouseEvent event(p_type, pos, p_grid->mapToGlobal(pos), p_button, p_buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(p_grid, &event);
    };
    // Press on the first cell, move with the left button held to the last, then release. The
    // events go out synchronously, so the grid sees a complete drag before this returns.
    send(QEvent::MouseButtonPress, p_first, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, p_last, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, p_last, Qt::LeftButton, Qt::NoButton);
}

palettemerger* open_merger()
{
    // The merger is found as the active modal widget. This is null when no modal widget is open or
    // another one is.
    return qobject_cast<palettemerger*>(QApplication::activeModalWidget());
}

}  // namespace

// The window is the parent, so the script is deleted with it. Blank lines and lines starting with
// # are skipped. A file that cannot be opened leaves no commands.
screenshotscript::screenshotscript(Form1& p_window, const QString& p_fileName) : QObject(&p_window), i_window(p_window)
{
    QFile file(p_fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            i_lines << line;
    }
}

void screenshotscript::start()
{
    // The first command runs 300 ms later, once the window has been shown.
    schedule_step(300);
}

void screenshotscript::schedule_step(int p_delayMs)
{
    // Using this as the context means a pending step is dropped if the script is deleted.
    QTimer::singleShot(p_delayMs, this, [this] { step(); });
}

void screenshotscript::write_ready_later(QObject* p_context)
{
    if (i_readyFile.isEmpty())
        return;
    // Give the windows time to repaint before the screenshot is taken.
    QTimer::singleShot(500, p_context, [file = i_readyFile] {
        // The file name is captured by value. The write is dropped if p_context is destroyed
        // before the 500 ms pass.
        QFile ready(file);
        if (ready.open(QIODevice::WriteOnly))
            ready.write("ready\n");
    });
}

void screenshotscript::step()
{
    // When every command has run, the ready file is written, but only if a ready command named
    // one.
    if (i_next >= i_lines.size()) {
        write_ready_later(this);
        return;
    }
    const QString line = i_lines[i_next++];
    // The first word is the command. rest keeps everything after it, spaces included, for file
    // names, and args splits it into words. Unknown commands and wrong argument counts are
    // skipped.
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
    const QStringList args = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);

    if (command == QLatin1String("load")) {
        scripteddialogs answers;
        answers.accept_file(rest, 1);
        scopeddialogs installed(answers);
        i_window.load_dialog();
    } else if (command == QLatin1String("select") && args.size() == 2) {
        drag_over_grid(i_window.i_palettePanel, args[0].toInt(), args[1].toInt());
    } else if (command == QLatin1String("mark") && args.size() == 1) {
        if (args[0] == QLatin1String("open"))
            i_window.i_markOpenRadio->click();
        else if (args[0] == QLatin1String("fixed"))
            i_window.i_markFixedRadio->click();
        else if (args[0] == QLatin1String("unusable"))
            i_window.i_markUnusableRadio->click();
    } else if (command == QLatin1String("picker") && args.size() == 1) {
        // It clicks only when the state differs, so "picker on" given twice leaves the picker on.
        if (i_window.i_pickerButton->isChecked() != (args[0] == QLatin1String("on")))
            i_window.i_pickerButton->click();
    } else if (command == QLatin1String("scroll") && args.size() == 2) {
        // As the user would: an action on the scroll bars of the source view.
        QScrollBar* h = i_window.i_leftBitmapPanel->horizontalScrollBar();
        QScrollBar* v = i_window.i_leftBitmapPanel->verticalScrollBar();
        h->setSliderPosition(args[0].toInt());
        h->triggerAction(QAbstractSlider::SliderMove);
        v->setSliderPosition(args[1].toInt());
        v->triggerAction(QAbstractSlider::SliderMove);
    } else if (command == QLatin1String("zoom") && args.size() == 1) {
        // As the keys do: around the middle of the views.
        while (i_window.zoom() < args[0].toInt() && i_window.i_menuOptionsZoomIn->isEnabled())
            i_window.i_menuOptionsZoomIn->trigger();
        // Each loop stops once its action is disabled, so a target beyond the limits ends at the
        // nearest reachable zoom.
        while (i_window.zoom() > args[0].toInt() && i_window.i_menuOptionsZoomOut->isEnabled())
            i_window.i_menuOptionsZoomOut->trigger();
    } else if (command == QLatin1String("transparent") && args.size() == 1) {
        // "none" becomes -1; any other argument is read as an entry index.
        i_window.setTransparentEntry(args[0] == QLatin1String("none") ? -1 : args[0].toInt());
    } else if (command == QLatin1String("color") && args.size() == 4) {
        i_window.i_colorIndexNumber->setValue(args[0].toInt());
        i_window.i_colorRedNumber->setValue(args[1].toInt());
        i_window.i_colorGreenNumber->setValue(args[2].toInt());
        i_window.i_colorBlueNumber->setValue(args[3].toInt());
    } else if (command == QLatin1String("menu") && args.size() == 1) {
        // Opens the menu bar's menu of that title, as a click on it does; it stays open.
        for (QAction* item : i_window.menuBar()->actions()) {
            // Mnemonic '&' markers are removed before comparing, so "File" matches "&File". The
            // window is activated first so the menu bar can open the menu.
            if (item->menu() != nullptr && item->text().remove(QLatin1Char('&')) == args[0]) {
                i_window.activateWindow();
                i_window.menuBar()->setActiveAction(item);
            }
        }
    } else if (command == QLatin1String("reduce")) {
        // The click returns once the modal progress window has closed. A source with transparent
        // pixels and no entry for them is reduced as opaque, as the answer No to the question does.
        scripteddialogs answers;
        answers.set_default_message_answer(QMessageBox::No);
        scopeddialogs installed(answers);
        // The watcher is registered before the click, because the click does not return until the
        // modal progress window has closed.
        watch_for_finished_progress_window(this, [](progresswindow& p_progress) { p_progress.i_closeButton->click(); });
        i_window.i_reduceColorsButton->click();
    } else if (command == QLatin1String("reduce-and-hold")) {
        scripteddialogs answers;
        answers.set_default_message_answer(QMessageBox::No);
        scopeddialogs installed(answers);
        // Here the progress window stays open. Ready is written with that window as context, and
        // returning without scheduling ends the script.
        watch_for_finished_progress_window(this,
                                           [this](progresswindow& p_progress) { write_ready_later(&p_progress); });
        i_window.i_reduceColorsButton->click();
        return;
    } else if (command == QLatin1String("merger")) {
        // The merger is modal: the following commands run inside its event loop.
        schedule_step(300);
        i_window.palette_merger_dialag();
        return;
    } else if (command == QLatin1String("merger-load") && open_merger() != nullptr) {
        scripteddialogs answers;
        answers.accept_file(rest, 1);
        scopeddialogs installed(answers);
        open_merger()->load_palette();
    } else if (command == QLatin1String("merger-link") && args.size() == 1 && open_merger() != nullptr) {
        open_merger()->i_linkSelPosCheck->setChecked(args[0] == QLatin1String("on"));
    } else if (command == QLatin1String("merger-select") && args.size() == 3 && open_merger() != nullptr) {
        palettemerger* merger = open_merger();
        // Any first argument other than "right" selects in the left palette.
        drag_over_grid(args[0] == QLatin1String("right") ? merger->i_rightPalettePanel : merger->i_leftPalettePanel,
                       args[1].toInt(), args[2].toInt());
    } else if (command == QLatin1String("merger-copy") && args.size() == 1 && open_merger() != nullptr) {
        (args[0] == QLatin1String("left") ? open_merger()->i_copyLeftButton : open_merger()->i_copyRightButton)
            ->click();
    } else if (command == QLatin1String("ready") && !rest.isEmpty()) {
        // It only records the file; nothing is written until the script has run out of commands.
        i_readyFile = rest;
    }
    // A zero-delay timer lets the events caused by this command be processed before the next one
    // runs.
    schedule_step(0);
}

}  // namespace vendrix_win
