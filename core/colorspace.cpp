// The names of the color spaces.
#include "colorspace.h"

namespace vendrix {

const char* color_space_name(color_space p_space)
{
    return p_space == color_space::oklab ? "oklab" : "rgb";
}

std::optional<color_space> parse_color_space(const std::string& p_name)
{
    if (p_name == "rgb")
        return color_space::rgb;
    if (p_name == "oklab")
        return color_space::oklab;
    return std::nullopt;
}

}  // namespace vendrix
