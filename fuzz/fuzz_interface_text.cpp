// Interface text from content, as arbitrary bytes: the game-over title split
// into its letters, and the upper-casing the interface shows captions in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "interface/InterfaceGameOver.h"
#include "platform/TextCase.h"

namespace {

// One code point's well-formed UTF-8, or nothing.
bool oneCharacter(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return s.size() == n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const size_t limit = size > 0 ? bytes[0] % 20 : 16;
    const std::vector<std::string> letters = InterfaceGameOver::splitCharacters(text, limit);
    if (letters.size() > limit) std::abort();
    for (const std::string& l : letters) {
        if (l.empty() || !oneCharacter(l)) std::abort();
    }
    // Each letter stands for at least one byte of the text.
    if (letters.size() > size) std::abort();
    // The whole title split without a limit, upper-cased as a whole and letter by letter.
    const std::vector<std::string> all = InterfaceGameOver::splitCharacters(text, SIZE_MAX);
    if (all.size() < letters.size() || all.size() > size) std::abort();
    (void)upperCase(text);
    for (const std::string& l : letters) (void)upperCase(l);
    return 0;
}
