#pragma once
// Palette entry ranges as given on the command line: "0-15,255".
#include <string>
#include <vector>

namespace vendrix_cli {

struct entry_range {
    int i_first;
    int i_last;  // inclusive
    bool operator==(const entry_range&) const = default;
};

// Parses comma-separated entries and inclusive ranges of entries 0..255. Throws usage_error for
// anything else (empty items, signs, blanks, numbers out of range, reversed ranges); p_option
// names the option in the message.
std::vector<entry_range> parse_ranges(const std::string& p_text, const std::string& p_option);

}  // namespace vendrix_cli
