#pragma once
// The vendrix program's command line: --help, --version and the image to open at start.
#include <QString>
#include <QStringList>

namespace vendrix_win {

// What a command line asks for.
struct commandline {
    bool i_help = false;
    bool i_version = false;
    // The image to open as the source at start; empty for none.
    QString i_fileName;
    // What is wrong with the command line; empty when nothing is.
    QString i_mistake;
};

// Reads the arguments after the program name. -h/--help and --version are found wherever they
// stand before "--", even beside a mistake, so that main can answer them before the window
// system's own options (-platform, -style, ...) have been taken out; "--" ends the options.
commandline parse_command_line(const QStringList& p_arguments);

// The text of --help, as the manual page shows it too.
QString help_text();
// The text of --version: the project's version and the build that the about box shows.
QString version_text();

}  // namespace vendrix_win
