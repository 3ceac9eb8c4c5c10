#pragma once
// Palette entry ranges as people write them: "0-15,255".
#include <string>
#include <vector>

namespace vendrix {

struct entry_range {
    int i_first;
    int i_last;  // inclusive
    bool operator==(const entry_range&) const = default;
};

// What is wrong with a text that is no list of entry ranges.
struct entry_ranges_error {
    std::string i_simpleMessage;
};

// Parses comma-separated entries and inclusive ranges of entries 0..255. Throws
// entry_ranges_error for anything else (empty items, signs, blanks, numbers out of range,
// reversed ranges); p_option names the setting in the message.
std::vector<entry_range> parse_entry_ranges(const std::string& p_text, const std::string& p_option);

}  // namespace vendrix
