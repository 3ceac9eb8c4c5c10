// Turning every exception into an error code and a message at the C boundary.
#include "apierror.h"

#include <exception>
#include <new>

#include "bitmap.h"
#include "entryranges.h"
#include "paletteloader.h"
#include "palettesaver.h"
#include "reductionrequest.h"
#include "sharedreduction.h"
#include "tilesetbitmap.h"
#include "vendrix/vendrix.h"

namespace vendrix_lib {

namespace {

// A fixed text, so text() can report running out of memory without allocating.
const char* const OUT_OF_MEMORY = "out of memory";

}  // namespace

void apimessage::clear() noexcept
{
    i_text.clear();
    i_outOfMemory = false;
}

// Building the text can throw std::bad_alloc. In that case it is cleared and the flag set, so
// text() gives the fixed text rather than a half-built message, and noexcept holds.
void apimessage::set(std::string_view p_first, std::string_view p_second, std::string_view p_third) noexcept
{
    try {
        i_text.assign(p_first);
        i_text.append(p_second);
        i_text.append(p_third);
        i_outOfMemory = false;
    } catch (...) {
        i_text.clear();
        i_outOfMemory = true;
    }
}

// The pointer comes from i_text, so it stays valid only until the next set or clear.
const char* apimessage::text() const noexcept
{
    return i_outOfMemory ? OUT_OF_MEMORY : i_text.c_str();
}

// Rethrows the exception being handled and matches it, in order, against the known error types.
// bad_alloc must come before std::exception, which it derives from. With no active exception,
// "throw;" calls std::terminate.
int current_error(apimessage& p_message) noexcept
{
    try {
        throw;
    } catch (const api_error& caught) {
        p_message.set(caught.i_message);
        return caught.i_code;
    } catch (const vendrix::reductionrequest::error& caught) {
        // A reduction error that names a file becomes "file: message".
        if (caught.i_file.empty())
            p_message.set(caught.i_simpleMessage);
        else
            p_message.set(caught.i_file, ": ", caught.i_simpleMessage);
        // Only reduction_failed maps to VENDRIX_ERROR_FAILED; every other reductionrequest code is
        // taken as a file error.
        return caught.i_errorCode == vendrix::reductionrequest::error::reduction_failed ? VENDRIX_ERROR_FAILED
                                                                                        : VENDRIX_ERROR_FILE;
    } catch (const vendrix::entry_ranges_error& caught) {
        p_message.set(caught.i_simpleMessage);
        return VENDRIX_ERROR_ARGUMENT;
    } catch (const vendrix::tilesetbitmap::error& caught) {
        p_message.set(caught.i_simpleMessage);
        return VENDRIX_ERROR_FAILED;
    } catch (const vendrix::sharedreduction::error& caught) {
        p_message.set(caught.i_simpleMessage);
        return VENDRIX_ERROR_FAILED;
    } catch (const vendrix::bitmap::error& caught) {
        p_message.set(caught.i_simpleMessage);
        return VENDRIX_ERROR_FAILED;
    } catch (const vendrix::paletteloader::error& caught) {
        p_message.set(caught.i_simpleMessage);
        return VENDRIX_ERROR_FILE;
    } catch (const vendrix::palettesaver::error& caught) {
        p_message.set(caught.i_simpleMessage);
        return VENDRIX_ERROR_FILE;
    } catch (const std::bad_alloc&) {
        p_message.set(OUT_OF_MEMORY);
        return VENDRIX_ERROR_MEMORY;
    } catch (const std::exception& caught) {
        p_message.set("unexpected failure: ", caught.what());
        return VENDRIX_ERROR_FAILED;
    } catch (...) {
        p_message.set("unexpected failure");
        return VENDRIX_ERROR_FAILED;
    }
}

// For example, "a.pal" and "cannot open" give "a.pal: cannot open".
std::string about_file(const std::string& p_file, const std::string& p_message)
{
    return p_file.empty() ? p_message : p_file + ": " + p_message;
}

}  // namespace vendrix_lib
