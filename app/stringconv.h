#pragma once
// Conversion of toolkit strings to the narrow strings the core takes for file names.
#include <QString>
#include <string>

namespace vendrix_win {

// A file path in the local 8-bit file name encoding (UTF-8 on this platform).
std::string String_to_string(const QString& p_string);

}  // namespace vendrix_win
