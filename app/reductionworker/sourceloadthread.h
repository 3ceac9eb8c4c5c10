#pragma once
// The worker of a source load: the body of the thread that loads an image file for the window,
// reporting the rows read to the progress window and stopping when asked to.
#include <functional>
#include <optional>
#include <string>

#include "bitmap.h"
#include "colorreductionthread.h"
#include "workerhandoff.h"
#include "workerjob.h"

namespace vendrix_win {

class sourceloadthread : public workerjob {
public:
    // How a file is loaded: bitmap::create_load with the monitor unless a test puts another one
    // in its place.
    using loader = std::function<void(vendrix::bitmap& p_target, const std::string& p_fileName,
                                      vendrix::progressmonitor* p_progressMonitor)>;
    // Runs on the worker after a load that succeeded, before done is sent (the window makes its
    // drawable copy of the image there).
    using finisher = std::function<void(const vendrix::bitmap& p_loaded)>;

    // Loads p_fileName into p_target, which must not be created and belongs to the worker until
    // thread_proc returns. An empty p_loader means create_load.
    sourceloadthread(workerhandoff& p_parentForm, std::string p_fileName, vendrix::bitmap* p_target,
                     finisher p_afterLoad = finisher(), loader p_loader = loader());
    sourceloadthread(const sourceloadthread&) = delete;
    sourceloadthread& operator=(const sourceloadthread&) = delete;

    void thread_proc() noexcept override;
    void cancel() override;

    // After thread_proc has returned: the error of a load that failed, and whether it was
    // cancelled (the target is then not created).
    const std::optional<vendrix::bitmap::error>& failure() const { return i_failure; }
    bool cancelled() const { return i_cancelled; }

private:
    void send(const std::string& p_text) noexcept;

    workerhandoff& i_parentForm;
    std::string i_fileName;
    vendrix::bitmap* i_target;
    finisher i_afterLoad;
    loader i_loader;
    // Made with the worker and kept until it goes, so that cancel() always finds it.
    colorreductionthread::progressmonitor i_progressMonitor;
    std::optional<vendrix::bitmap::error> i_failure;
    bool i_cancelled = false;
};

}  // namespace vendrix_win
