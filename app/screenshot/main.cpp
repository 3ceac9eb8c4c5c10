// vendrix-screenshot COMMANDS: the main window driven by a command file, for screenshots under a
// virtual X server (scripts/screenshot). The application itself takes no such input.
#include <QApplication>
#include <cstdio>

#include "form1.h"
#include "screenshotscript.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vendrix-screenshot COMMAND_FILE\n");
        return 2;
    }
    vendrix_win::Form1 window;
    window.show();
    auto* script = new vendrix_win::screenshotscript(window, QString::fromLocal8Bit(argv[1]));
    script->start();
    return application.exec();
}
