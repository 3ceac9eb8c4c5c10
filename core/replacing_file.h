#pragma once
// Writes a file so that a failed write never damages an earlier file of the same name:
// the bytes go to a temporary file in the target's folder, which is renamed over the target
// only after everything was written, flushed and closed without error.
#include <fstream>
#include <string>

namespace vendrix {

class replacing_file {
public:
    explicit replacing_file(const std::string& p_target);
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;
    // Removes the temporary file when the write was not committed.
    ~replacing_file();

    // Creates the temporary file; false when it cannot be created.
    bool open();
    std::ofstream& stream() { return i_stream; }
    // Flushes and closes the stream and moves the file into place; false when anything failed
    // (the temporary file is then removed and the target left as it was).
    bool commit();

private:
    void discard();

    std::string i_target;
    std::string i_writePath;
    bool i_inPlace = false;
    bool i_committed = false;
    std::ofstream i_stream;
};

}  // namespace vendrix
