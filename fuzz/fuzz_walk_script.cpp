// The walkthrough's reader: any text is either a walk or a refusal that names
// a line of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/Walkthrough.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    std::unique_ptr<Walkthrough> walk = Walkthrough::parse(text, &error);
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (walk) {
        if (walk->lineCount() > lines || static_cast<size_t>(walk->currentLine()) > lines) std::abort();
        if (walk->finished() != (walk->lineCount() == 0)) std::abort();
    } else {
        // "line N: why", with N a line of the text.
        if (error.rfind("line ", 0) != 0) std::abort();
        const unsigned long n = std::strtoul(error.c_str() + 5, nullptr, 10);
        if (n < 1 || n > lines) std::abort();
    }
    return 0;
}
