// Program entry: creates the main window and runs the event loop until it closes.
#include <QApplication>

#include "form1.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    vendrix_win::Form1 window;
    window.show();
    return application.exec();
}
