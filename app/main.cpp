// Program entry: answers --help and --version without a window system, else creates the main
// window, opens the image named on the command line and runs the event loop until it closes.
#include <QApplication>
#include <QFile>
#include <iostream>

#include "commandline.h"
#include "form1.h"

namespace {

QStringList arguments_of(int p_count, char** p_values)
{
    QStringList arguments;
    for (int i = 1; i < p_count; ++i)
        arguments << QFile::decodeName(p_values[i]);
    return arguments;
}

}  // namespace

int main(int argc, char* argv[])
{
    using namespace vendrix_win;
    // Before QApplication, which needs a display: --help and --version must work without one.
    const commandline early = parse_command_line(arguments_of(argc, argv));
    if (early.i_help) {
        std::cout << help_text().toStdString();
        return 0;
    }
    if (early.i_version) {
        std::cout << version_text().toStdString();
        return 0;
    }

    QApplication application(argc, argv);
    // QApplication has taken its own options out of argv; what is left is ours.
    const commandline line = parse_command_line(arguments_of(argc, argv));
    if (!line.i_mistake.isEmpty()) {
        std::cerr << "vendrix: " << line.i_mistake.toStdString() << "\n"
                  << "Try 'vendrix --help' for more information.\n";
        return 2;
    }
    Form1 window;
    window.show();
    if (!line.i_fileName.isEmpty())
        window.load_source(line.i_fileName);
    return application.exec();
}
