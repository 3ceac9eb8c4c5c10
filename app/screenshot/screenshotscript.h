#pragma once
// Drives the main window from a command file, for the screenshot program (scripts/screenshot).
// The shipped application has no such hook.
#include <QObject>
#include <QString>
#include <QStringList>

namespace vendrix_win {

class Form1;

// Commands, one per line ("#" starts a comment), run in order once the event loop is up:
//   load <path>              load a source image through the load dialog
//   select <first> <last>    drag over the palette grid from entry first to entry last
//   mark open|fixed|unusable click a mark button
//   picker on|off            set the color picker
//   scroll <h> <v>           scroll the source view (the final view follows when synchronised);
//                            h and v in screen pixels
//   zoom <n>                 zoom both views to n screen pixels per image pixel, as Ctrl++ does
//   transparent <n>|none     the palette entry transparent source pixels become
//   color <i> <r> <g> <b>    set entry i's color through the color box's number fields
//   menu <title>             open the menu bar's menu of that title (File, Edit, ...)
//   reduce                   run Reduce Colors and close the progress window when it is done
//   reduce-and-hold          run Reduce Colors and leave the finished progress window open
//   merger                   open the palette merger; the merger-* commands then act on it
//   merger-load <path>       load the external palette
//   merger-link on|off       set "Link selection position"
//   merger-select left|right <first> <last>   drag over one of the merger's grids
//   merger-copy right|left   click "->" or "<-"
//   ready <path>             write the file <path> once everything above has been drawn
// reduce-and-hold ends the script: its ready file is written once the run is done.
class screenshotscript : public QObject {
public:
    screenshotscript(Form1& p_window, const QString& p_fileName);
    void start();

private:
    void step();
    void schedule_step(int p_delayMs);
    void write_ready_later(QObject* p_context);

    Form1& i_window;
    QStringList i_lines;
    int i_next = 0;
    QString i_readyFile;
};

}  // namespace vendrix_win
