// Palette entry ranges as people write them.
#include "entryranges.h"

#include <algorithm>

namespace vendrix {

namespace {

// A decimal entry number 0..255; digits only.
int parse_entry(const std::string& p_text, const std::string& p_item, const std::string& p_option)
{
    // Anything but plain digits is rejected here: a sign, a blank or an empty part such as the one
    // before "-5".
    if (p_text.empty() || p_text.find_first_not_of("0123456789") != std::string::npos)
        throw entry_ranges_error{p_option + ": '" + p_item + "' is not an entry number or a range like 0-15"};
    int value = 0;
    for (char digit : p_text)
        value = std::min(value * 10 + (digit - '0'), 1000);
    if (value > 255)
        throw entry_ranges_error{p_option + ": entry " + p_text + " is out of range 0..255"};
    return value;
}

}  // namespace

std::vector<entry_range> parse_entry_ranges(const std::string& p_text, const std::string& p_option)
{
    if (p_text.empty())
        throw entry_ranges_error{p_option + ": no entries given"};
    std::vector<entry_range> ranges;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = p_text.find(',', start);
        // Each item runs up to the next comma, or to the end of the text for the last one;
        // "0-15,255" yields "0-15" and then "255".
        const std::string item = p_text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // A leading, trailing or doubled comma gives an empty item, which is rejected here.
        if (item.empty())
            throw entry_ranges_error{p_option + ": empty item in '" + p_text + "'"};
        // Only the first dash splits the item, so "1-2-3" leaves "2-3" as the second part, and
        // that fails the digits check.
        const std::size_t dash = item.find('-');
        auto number = [&](const std::string& p_part) { return parse_entry(p_part, item, p_option); };
        entry_range range;
        if (dash == std::string::npos) {
            range.i_first = range.i_last = number(item);
        } else {
            range.i_first = number(item.substr(0, dash));
            range.i_last = number(item.substr(dash + 1));
            if (range.i_first > range.i_last)
                throw entry_ranges_error{p_option + ": range " + item + " is reversed"};
        }
        ranges.push_back(range);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return ranges;
}

}  // namespace vendrix
