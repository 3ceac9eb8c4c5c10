// Files mapped into memory under a read lease.
#include "leasedmapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <limits>

namespace vendrix {

namespace {

bool sigio_is_ignored_or_handled()
{
    struct sigaction current {};
    return sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler != SIG_DFL;
}

}  // namespace

std::unique_ptr<leasedmapping> leasedmapping::open(const std::string& p_path)
{
#if defined(F_SETLEASE)
    if (!sigio_is_ignored_or_handled())
        return nullptr;
    const int descriptor = ::open(p_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    struct stat status {};
    // The lease comes before the size is read: from then on the size cannot change.
    if (fcntl(descriptor, F_SETLEASE, F_RDLCK) != 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size <= 0 || static_cast<std::uint64_t>(status.st_size) > std::numeric_limits<std::size_t>::max()) {
        close(descriptor);
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* const bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, descriptor, 0);
    if (bytes == MAP_FAILED) {
        close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<leasedmapping>(new leasedmapping(descriptor, static_cast<std::uint8_t*>(bytes), size));
#else
    (void)p_path;
    return nullptr;
#endif
}

leasedmapping::~leasedmapping()
{
    munmap(i_bytes, static_cast<std::size_t>(i_size));
    // Closing the descriptor gives up the lease.
    close(i_descriptor);
}

}  // namespace vendrix
