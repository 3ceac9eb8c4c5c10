#pragma once
// A mistake on the command line; the text says what was wrong.
#include <stdexcept>
#include <string>

namespace vendrix_cli {

class usage_error : public std::runtime_error {
public:
    explicit usage_error(const std::string& p_message) : std::runtime_error(p_message) {}
};

}  // namespace vendrix_cli
