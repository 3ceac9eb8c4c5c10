// The vendrix program's command line: --help, --version and the image to open at start.
#include "commandline.h"

#include "aboutwindow.h"

namespace vendrix_win {

// Makes one pass over the arguments: flags are set wherever they stand, only the first mistake and
// the first file name are kept.
commandline parse_command_line(const QStringList& p_arguments)
{
    commandline result;
    bool optionsEnded = false;
    for (const QString& argument : p_arguments) {
        // A lone "-" counts as a file name, and after "--" nothing is an option.
        const bool isOption = !optionsEnded && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-");
        // Only the first "--" ends the options; a later "--" is taken as a file name.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (isOption && (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
            result.i_help = true;
        } else if (isOption && argument == QLatin1String("--version")) {
            result.i_version = true;
        } else if (isOption) {
            // For "-x -y" the result is "unknown option '-x'".
            if (result.i_mistake.isEmpty())
                result.i_mistake = QStringLiteral("unknown option '%1'").arg(argument);
        } else if (result.i_fileName.isEmpty()) {
            result.i_fileName = argument;
        } else if (result.i_mistake.isEmpty()) {
            // For "a.png -- -b.png" the second name fails here, because after "--" it no longer
            // counts as an option.
            result.i_mistake =
                QStringLiteral("one FILE at most: '%1' and '%2' were given").arg(result.i_fileName, argument);
        }
    }
    return result;
}

QString help_text()
{
    return QStringLiteral(
        "Usage: vendrix [options] [FILE]\n"
        "Prepare tileset artwork for one 256-entry palette: mark each palette entry \"Available\",\n"
        "\"Don't Change\" or \"Don't Use\", reduce the image to 8-bit indexed color, edit and merge\n"
        "palette colors, and save the result as BMP, PCX or PNG.\n"
        "\n"
        "  FILE                a BMP, PCX or PNG image to open as the source at start, as Load\n"
        "                      Source does; a file that cannot be loaded shows the same error box\n"
        "  -h, --help          show this help and exit\n"
        "      --version       show the version and exit\n"
        "\n"
        "The options of Qt, such as -platform NAME or -style NAME, are taken too.\n"
        "Exit status: 0 when the window is closed, 2 usage error.\n");
}

QString version_text()
{
    // The text ends with a newline, like the help text.
    return QStringLiteral("vendrix %1 (build %2)\n").arg(QStringLiteral(VENDRIX_VERSION), aboutwindow::version_text());
}

}  // namespace vendrix_win
