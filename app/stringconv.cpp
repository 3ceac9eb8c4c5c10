// Conversion of toolkit strings to the narrow strings the core takes.
#include "stringconv.h"

#include <QFile>

namespace vendrix_win {

std::string String_to_string(const QString& p_string)
{
    return QFile::encodeName(p_string).toStdString();
}

}  // namespace vendrix_win
