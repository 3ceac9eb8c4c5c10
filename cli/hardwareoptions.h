#pragma once
// The options of vendrix-reduce for tile hardware: --tile-palettes, --palette-size, --tile-size,
// --color-depth and --strict.
#include <cstddef>
#include <string>
#include <vector>

#include "tileoptions.h"

namespace vendrix_cli {

struct hardware_arguments {
    vendrix::hardware_options i_options;
    bool i_paletteSizeGiven = false;
    bool i_tileSizeGiven = false;
};

// Takes the option p_name when it is one of these (its value from p_value when p_hasValue, else
// from the next argument, p_next advancing past it) and returns true; false for another option.
// Throws usage_error for a missing or wrong value.
bool take_hardware_option(const std::string& p_name, bool p_hasValue, const std::string& p_value,
                          const std::vector<std::string>& p_arguments, std::size_t& p_next,
                          hardware_arguments& p_arguments_out);

// Throws usage_error for options that do not go together; p_transparentEntry is --transparent's
// entry or -1.
void check_hardware_arguments(const hardware_arguments& p_arguments, int p_transparentEntry);

// The lines of --help for these options.
std::string hardware_usage_text();

}  // namespace vendrix_cli
