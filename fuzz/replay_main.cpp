// Runs a fuzz target over files without libFuzzer: every argument is a file or a folder of
// files (not recursive), each passed once to LLVMFuzzerTestOneInput. Used by CTest to replay
// the seed corpus and the regression files under any compiler.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* p_data, std::size_t p_size);

namespace fs = std::filesystem;

namespace {

void replay(const fs::path& p_file)
{
    std::ifstream in(p_file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s (%zu bytes)\n", p_file.string().c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path argument(argv[i]);
        if (fs::is_directory(argument)) {
            std::vector<fs::path> files;
            for (const fs::directory_entry& entry : fs::directory_iterator(argument))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                replay(file);
                ++replayed;
            }
        } else if (fs::is_regular_file(argument)) {
            replay(argument);
            ++replayed;
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "nothing to replay\n");
        return 2;
    }
    std::printf("replayed %d inputs\n", replayed);
    return 0;
}
