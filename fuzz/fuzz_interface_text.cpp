// Interface text from content, as arbitrary bytes: the game-over title split
// into its letters, the upper-casing the interface shows captions in, the
// character pages' box text, and the choice dialogue's typed-word matching
// (trimming, the accent-free comparison, the synonym split), and the phone's
// typed-number layout and contact-name lookup.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/InterfaceCellphone.h"
#include "interface/InterfaceDialog.h"
#include "interface/InterfaceGameOver.h"
#include "interface/InterfaceMenu.h"
#include "platform/TextCase.h"
#include "platform/TextMatch.h"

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
    // The character pages' box text: name and role upper-cased and joined;
    // the first byte says which parts are there.
    const size_t cut = size / 2;
    const bool hasName = size > 0 && (bytes[0] & 1), hasInfo = size > 0 && (bytes[0] & 2);
    const std::optional<std::string> name =
        hasName ? std::optional<std::string>(InterfaceMenu::upperCased(std::string(text.substr(0, cut)))) : std::nullopt;
    const std::optional<std::string> info =
        hasInfo ? std::optional<std::string>(InterfaceMenu::upperCased(std::string(text.substr(cut)))) : std::nullopt;
    const std::string box = InterfaceMenu::menuInfoBoxText(name, info);
    if (!name && !info && !box.empty()) std::abort();
    if ((name || info) && box.size() != name.value_or("").size() + 3 + info.value_or("").size()) std::abort();

    // A typed word against a synonym list: the trim keeps no space, trims
    // itself to itself, and every text equals itself without case or accents.
    const std::string trimmed = InterfaceDialog::keyboardTrimmedString(text);
    if (trimmed.find(' ') != std::string::npos) std::abort();
    if (InterfaceDialog::keyboardTrimmedString(trimmed) != trimmed) std::abort();
    if (!equalsIgnoringCaseAndAccents(text, text)) std::abort();
    const std::vector<std::string> pieces = splitList(text, ',');
    size_t joined = pieces.size() - 1;
    for (const std::string& piece : pieces) {
        joined += piece.size();
        (void)equalsIgnoringCaseAndAccents(InterfaceDialog::keyboardTrimmedString(piece), trimmed);
    }
    if (joined != size) std::abort();

    // The phone's typed number laid out, and a node name looked up in its
    // contact book: one glyph per digit, left to right, within the centred
    // width; a name is the node's name without its "Contact" prefix.
    const auto glyphs = InterfaceCellphone::keyboardInputLayout(text);
    if (glyphs.size() > size) std::abort();
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i].digit < 0 || glyphs[i].digit > 9) std::abort();
        if (i > 0 && !(glyphs[i].x > glyphs[i - 1].x)) std::abort();
        if (glyphs[i].x < -(14.0f * static_cast<float>(size) + 20) / 2) std::abort();
    }
    if (const std::optional<std::string> contact = InterfaceCellphone::contactNameFromNodeName(text)) {
        if (contact->empty() || "Contact" + *contact != text) std::abort();
        (void)InterfaceCellphone::contactPhoneNumbers().count(*contact);
    }
    return 0;
}
