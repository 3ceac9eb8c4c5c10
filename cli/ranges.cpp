// Palette entry ranges as given on the command line.
#include "ranges.h"

#include "usage_error.h"

namespace vendrix_cli {

std::vector<entry_range> parse_ranges(const std::string& p_text, const std::string& p_option)
{
    try {
        return vendrix::parse_entry_ranges(p_text, p_option);
    } catch (const vendrix::entry_ranges_error& mistake) {
        throw usage_error(mistake.i_simpleMessage);
    }
}

}  // namespace vendrix_cli
