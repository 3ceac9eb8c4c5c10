#pragma once
// How the C interface reports failures: every exception is caught at the boundary and becomes an
// error code with a message for people.
#include <string>
#include <string_view>

namespace vendrix_lib {

// A failure the library finds itself (a bad argument, a call out of order) or a core error
// translated where its context is known.
struct api_error {
    int i_code;
    std::string i_message;
};

// The message of the last failed call. Storing it never throws: when memory runs out even for
// the message, a fixed text stands in.
class apimessage {
public:
    void clear() noexcept;
    // The parts one after another.
    void set(std::string_view p_first, std::string_view p_second = {}, std::string_view p_third = {}) noexcept;
    const char* text() const noexcept;

private:
    std::string i_text;
    bool i_outOfMemory = false;
};

// The error code of the exception being handled, with its message put into p_message. Call only
// inside a catch block.
int current_error(apimessage& p_message) noexcept;

// Runs p_body, which returns an error code, and turns anything it throws into one.
template <typename Body>
int guarded(apimessage& p_message, Body&& p_body) noexcept
{
    p_message.clear();
    try {
        return p_body();
    } catch (...) {
        return current_error(p_message);
    }
}

// "file: message", or the message alone when no file is named.
std::string about_file(const std::string& p_file, const std::string& p_message);

}  // namespace vendrix_lib
