#pragma once
// The result of a color reduction: an 8-bit indexed bitmap plus its working palette.
#include <string>

#include "bitmap.h"
#include "palette.h"
#include "progressmonitor.h"

namespace vendrix {

class tilesetbitmap : public bitmap {
public:
    struct error {
        enum Code { indexing_failed = 0 };

        error(Code p_errorCode, const std::string& p_simpleMessage, const std::string& p_debugMessage)
            : i_errorCode(p_errorCode), i_simpleMessage(p_simpleMessage), i_debugMessage(p_debugMessage)
        {
        }

        Code i_errorCode;
        std::string i_simpleMessage;
        std::string i_debugMessage;
    };

    tilesetbitmap() = default;
    ~tilesetbitmap() override = default;
    using bitmap::operator=;

    // Reduces p_src (8, 16, 24 or 32 bits per pixel) into this bitmap under the marks of
    // i_palette. Returns normally when done and when the monitor asked to cancel.
    virtual void create_indexed(const bitmap& p_src, progressmonitor* p_progressMonitor);

    palette i_palette;
};

}  // namespace vendrix
