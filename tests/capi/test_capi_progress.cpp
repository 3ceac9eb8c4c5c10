// The progress callback of the C interface: one rising fraction per run, a cancel through its
// answer, and requests reduced on two threads at once.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "capi_test.h"

namespace {

using vendrix_capi_test::copy_results;
using vendrix_capi_test::new_request;
using vendrix_capi_test::pixels;
using vendrix_capi_test::request_ptr;
using vendrix_capi_test::result_copy;
using vendrix_capi_test::tileset_pixels;

// What a callback saw, and when it asks to cancel.
struct progress_log {
    // Every fraction passed in, in call order.
    std::vector<double> i_fractions;
    // Cancel at the first fraction at or above this (above 1: never).
    double i_cancelAt = 2.0;
    // Calls that arrived after a call already answered 1. The cancel test expects 0.
    int i_callsAfterCancel = 0;
    bool i_cancelled = false;
    // Id of the thread that called reduce. Any call from another thread sets i_otherThread.
    std::thread::id i_thread;
    bool i_otherThread = false;
};

// The progress callback. p_user must point to a progress_log. It answers 0 until a fraction
// reaches i_cancelAt and 1 from then on: with i_cancelAt 0.5, a call with 0.3 answers 0, and one
// with 0.5 sets i_cancelled and answers 1.
int record(double p_fraction, void* p_user)
{
    progress_log& log = *static_cast<progress_log*>(p_user);
    if (std::this_thread::get_id() != log.i_thread)
        log.i_otherThread = true;
    // Checked before the cancel decision, so the call that triggers the cancel is not counted as
    // coming after it.
    if (log.i_cancelled)
        ++log.i_callsAfterCancel;
    log.i_fractions.push_back(p_fraction);
    if (p_fraction >= log.i_cancelAt)
        log.i_cancelled = true;
    return log.i_cancelled ? 1 : 0;
}

// A request for one picture, or for it and two more to one palette.
request_ptr request_for(const std::vector<pixels>& p_pictures, bool p_refine)
{
    // new_request can give null. It is returned as is, and each caller checks it with ASSERT_NE.
    request_ptr request = new_request();
    if (request == nullptr)
        return request;
    // Each picture is added with a null name, from its bytes, size, stride and layout.
    for (const pixels& picture : p_pictures)
        EXPECT_VENDRIX_OK(request.get(),
                          vendrix_request_add_pixels(request.get(), nullptr, picture.i_bytes.data(), picture.i_width,
                                                     picture.i_height, picture.i_stride, picture.i_layout));
    // Set explicitly for both values, so each run's refine choice comes from p_refine alone.
    EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_refine(request.get(), p_refine ? 1 : 0));
    return request;
}

// Two sets: one RGB picture alone, and three pictures of mixed layouts and sizes reduced to one
// palette.
std::vector<std::vector<pixels>> picture_sets()
{
    return {{tileset_pixels(96, 64, VENDRIX_PIXELS_RGB, 4)},
            {tileset_pixels(64, 64, VENDRIX_PIXELS_RGBA, 5), tileset_pixels(32, 80, VENDRIX_PIXELS_RGB, 6),
             tileset_pixels(40, 8, VENDRIX_PIXELS_RGB, 7)}};
}

}  // namespace

TEST(capi_progress, the_fraction_rises_from_zero_to_one_on_the_calling_thread)
{
    for (const std::vector<pixels>& pictures : picture_sets()) {
        for (const bool refine : {false, true}) {
            SCOPED_TRACE(std::to_string(pictures.size()) + " pictures" + (refine ? ", refined" : ""));
            request_ptr request = request_for(pictures, refine);
            ASSERT_NE(request, nullptr);
            progress_log log;
            // record compares each call's thread against this id.
            log.i_thread = std::this_thread::get_id();
            EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_progress(request.get(), record, &log));
            ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
            // At least 10 calls per run. The first is in [0, 0.2) and the last is exactly 1.0. The
            // loop requires strict growth, so two equal fractions in a row fail.
            ASSERT_GE(log.i_fractions.size(), 10u);
            EXPECT_GE(log.i_fractions.front(), 0.0);
            EXPECT_LT(log.i_fractions.front(), 0.2);
            EXPECT_EQ(log.i_fractions.back(), 1.0);
            for (std::size_t k = 1; k < log.i_fractions.size(); ++k)
                ASSERT_GT(log.i_fractions[k], log.i_fractions[k - 1]) << k;
            EXPECT_FALSE(log.i_otherThread);

            // The same results as without a callback.
            request_ptr quiet = request_for(pictures, refine);
            ASSERT_NE(quiet, nullptr);
            ASSERT_VENDRIX_OK(quiet.get(), vendrix_request_reduce(quiet.get()));
            EXPECT_TRUE(copy_results(request.get()) == copy_results(quiet.get()));
        }
    }
}

// For each cancel point, a nonzero answer must end the reduction with VENDRIX_ERROR_CANCELLED,
// leave no results, and put the request in a state where result calls fail. A later run without
// the callback must give what a fresh request gives.
TEST(capi_progress, a_nonzero_answer_cancels_and_leaves_no_result)
{
    for (const std::vector<pixels>& pictures : picture_sets()) {
        // At the first call, while reading the sources (several only), in the middle, at the end.
        for (const double cancelAt : {0.0, 0.1, 0.5, 1.0}) {
            SCOPED_TRACE(std::to_string(pictures.size()) + " pictures, cancelled at " + std::to_string(cancelAt));
            request_ptr request = request_for(pictures, true);
            ASSERT_NE(request, nullptr);
            progress_log log;
            log.i_thread = std::this_thread::get_id();
            log.i_cancelAt = cancelAt;
            EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_progress(request.get(), record, &log));
            // A cancelled run returns its own code, and the request keeps a fixed error text for
            // it.
            EXPECT_EQ(vendrix_request_reduce(request.get()), VENDRIX_ERROR_CANCELLED);
            EXPECT_STREQ(vendrix_request_error_message(request.get()), "the reduction was cancelled");
            EXPECT_TRUE(log.i_cancelled);
            // Once the callback answers 1, it must not be called again.
            EXPECT_EQ(log.i_callsAfterCancel, 0);
            // Starts at -1 so a call that does not write the count fails the check. After a cancel
            // the count must be 0.
            int count = -1;
            EXPECT_VENDRIX_OK(request.get(), vendrix_request_result_count(request.get(), &count));
            EXPECT_EQ(count, 0);
            // Asking for result 0 or saving the palette after a cancel gives VENDRIX_ERROR_STATE,
            // not a file or size.
            EXPECT_EQ(vendrix_request_result_size(request.get(), 0, nullptr, nullptr), VENDRIX_ERROR_STATE);
            EXPECT_EQ(vendrix_request_save_palette(request.get(), "unused.pal", VENDRIX_PALETTE_BY_NAME),
                      VENDRIX_ERROR_STATE);

            // Reduced again without the callback: what a request never cancelled gives.
            EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_progress(request.get(), nullptr, nullptr));
            ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
            request_ptr fresh = request_for(pictures, true);
            ASSERT_NE(fresh, nullptr);
            ASSERT_VENDRIX_OK(fresh.get(), vendrix_request_reduce(fresh.get()));
            EXPECT_TRUE(copy_results(request.get()) == copy_results(fresh.get()));
        }
    }
}

// Two requests reduced at the same time on two threads must each give what they gave alone. The
// callbacks must run on the thread that called reduce.
TEST(capi_progress, two_requests_reduce_on_two_threads_at_once)
{
    // Larger pictures than in the other tests, so the two reductions run long enough to overlap.
    const std::vector<std::vector<pixels>> sets = {
        {tileset_pixels(512, 384, VENDRIX_PIXELS_RGB, 8)},
        {tileset_pixels(256, 256, VENDRIX_PIXELS_RGBA, 9), tileset_pixels(384, 256, VENDRIX_PIXELS_RGB, 10)}};
    // Each request alone first.
    std::vector<std::vector<result_copy>> alone;
    // Reference results for each set, each request reduced on its own.
    for (const std::vector<pixels>& pictures : sets) {
        request_ptr request = request_for(pictures, true);
        ASSERT_NE(request, nullptr);
        ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
        alone.push_back(copy_results(request.get()));
    }

    // Then both at once, each thread with its own request and callback, a few times over.
    std::vector<request_ptr> requests;
    for (const std::vector<pixels>& pictures : sets) {
        requests.push_back(request_for(pictures, true));
        ASSERT_NE(requests.back(), nullptr);
        // The reference requests never make this call, so the comparison below also expects -1 to
        // give the results of a request where it was never set.
        EXPECT_VENDRIX_OK(requests.back().get(), vendrix_request_set_transparent(requests.back().get(), -1));
    }
    // Three rounds reuse the same two requests, so each one is also reduced again after a previous
    // concurrent run.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each thread adds one after setting its callback, then spins until every thread has, so
        // both reductions start together.
        std::atomic<int> ready{0};
        // Starts at -1 so a thread that never stored its code fails the check.
        std::vector<int> codes(sets.size(), -1);
        // One log per thread, so record never touches a log another thread writes.
        std::vector<progress_log> logs(sets.size());
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < sets.size(); ++k) {
            // k is captured by value, everything else by reference. Thread k writes only codes[k]
            // and logs[k].
            threads.emplace_back([&, k] {
                logs[k].i_thread = std::this_thread::get_id();
                vendrix_request_set_progress(requests[k].get(), record, &logs[k]);
                ready.fetch_add(1);
                while (ready.load() < static_cast<int>(sets.size())) {
                }
                codes[k] = vendrix_request_reduce(requests[k].get());
            });
        }
        // Joining before reading codes and logs makes the threads' writes visible to this thread.
        for (std::thread& thread : threads)
            thread.join();
        for (std::size_t k = 0; k < sets.size(); ++k) {
            // On failure, the request's error message is printed with the code.
            EXPECT_EQ(codes[k], VENDRIX_OK) << vendrix_request_error_message(requests[k].get());
            EXPECT_FALSE(logs[k].i_otherThread);
            EXPECT_EQ(logs[k].i_fractions.back(), 1.0);
            EXPECT_TRUE(copy_results(requests[k].get()) == alone[k]) << k;
        }
    }
}
