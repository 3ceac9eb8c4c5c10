#pragma once
// Palette entry ranges as given on the command line: "0-15,255".
#include <string>
#include <vector>

#include "entryranges.h"

namespace vendrix_cli {

using vendrix::entry_range;

// Parses comma-separated entries and inclusive ranges of entries 0..255 (parse_entry_ranges).
// Throws usage_error for anything else; p_option names the option in the message.
std::vector<entry_range> parse_ranges(const std::string& p_text, const std::string& p_option);

}  // namespace vendrix_cli
