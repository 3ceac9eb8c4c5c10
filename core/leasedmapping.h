#pragma once
// A file's bytes mapped into memory under a read lease, so that they can be read in place
// instead of being copied: while the mapping lives, another process that opens the file for
// writing or truncates it waits until the mapping is gone (or until the system's lease-break
// time, 45 seconds by default, has passed).
#include <cstdint>
#include <memory>
#include <string>

namespace vendrix {

class leasedmapping {
public:
    // Maps the regular file p_path privately; null when it cannot be mapped under a lease: not a
    // regular file, empty, open for writing elsewhere, not the caller's own, a file system
    // without leases, or a process that has not chosen to ignore or handle SIGIO (the signal
    // that would tell it of another process waiting, and whose default ends the process).
    static std::unique_ptr<leasedmapping> open(const std::string& p_path);
    ~leasedmapping();
    leasedmapping(const leasedmapping&) = delete;
    leasedmapping& operator=(const leasedmapping&) = delete;

    // The file's bytes; writes to them stay in this process's memory.
    std::uint8_t* bytes() const { return i_bytes; }
    std::uint64_t size() const { return i_size; }

private:
    leasedmapping(int p_descriptor, std::uint8_t* p_bytes, std::uint64_t p_size)
        : i_descriptor(p_descriptor), i_bytes(p_bytes), i_size(p_size)
    {
    }

    int i_descriptor;
    std::uint8_t* i_bytes;
    std::uint64_t i_size;
};

}  // namespace vendrix
