#pragma once
// The space in which a reduction measures how far apart two colors are: RGB (the squared
// difference of the channels) or Oklab (a space built so that equal distances look about equally
// different to people).
#include <optional>
#include <string>

namespace vendrix {

enum class color_space { rgb = 0, oklab = 1 };

// "rgb" or "oklab".
const char* color_space_name(color_space p_space);
// The space named p_name ("rgb" or "oklab"), or none.
std::optional<color_space> parse_color_space(const std::string& p_name);

}  // namespace vendrix
