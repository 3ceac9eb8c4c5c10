#pragma once
// What a vendrix_request handle holds: the core's reduction request, the settings that only the
// C interface has, and the message of the last failed call.
#include "apierror.h"
#include "bitmap.h"
#include "reductionrequest.h"
#include "vendrix/vendrix.h"

struct vendrix_request {
    vendrix_request();

    vendrix::reductionrequest i_request;
    vendrix_progress_callback i_progress = nullptr;
    void* i_progressUser = nullptr;
    int i_pngCompression = vendrix::bitmap::DEFAULT_PNG_COMPRESSION_LEVEL;
    // True while the request holds the results of its last reduction.
    bool i_reduced = false;
    vendrix_lib::apimessage i_message;
};

namespace vendrix_lib {

// Runs p_body for a request (refused when null) and turns anything it throws into an error code
// and the request's message.
template <typename Body>
int guarded(vendrix_request* p_request, Body&& p_body) noexcept
{
    if (p_request == nullptr)
        return VENDRIX_ERROR_ARGUMENT;
    return guarded(p_request->i_message, p_body);
}

}  // namespace vendrix_lib
