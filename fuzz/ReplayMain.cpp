// Runs a fuzz target's entry point over files, as libFuzzer would run one
// input: every file of each directory argument (sorted) or each file argument.
// The sanitizers catch memory faults and leaks; the heap is capped per input
// like libFuzzer's memory limit. Exit status 1 when an argument cannot be read.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/AllocationWatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

// More than any single reader needs for inputs of these sizes.
constexpr size_t kHeapLimit = size_t{512} << 20;

bool readFile(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            files.push_back(arg);
        } else {
            fprintf(stderr, "replay: %s: no such file or directory\n", argv[i]);
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<uint8_t> bytes;
    for (const auto& file : files) {
        if (!readFile(file, bytes)) {
            fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 1;
        }
        fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
        AllocationWatch watch(kHeapLimit);
        // A copy of exactly the file's size, so that reading past the end is caught.
        std::vector<uint8_t> input(bytes);
        LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
    }
    printf("replay: %zu inputs\n", files.size());
    return 0;
}
