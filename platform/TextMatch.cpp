#include "platform/TextMatch.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/TextCase.h"

namespace {

icu::UnicodeString fromUtf8(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool isMark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

}  // namespace

std::string lettersAndDigitsUpperCase(std::string_view utf8) {
    const icu::UnicodeString in = fromUtf8(utf8);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < in.length(); i = in.moveIndex32(i, 1)) {
        const UChar32 c = in.char32At(i);
        // A mark stays with its letter; spaces, punctuation and symbols go.
        if (u_isalnum(c) || isMark(c)) kept.append(c);
    }
    return upperCase(toUtf8(kept));
}

std::string accentFreeFolded(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !nfd) return toUtf8(fromUtf8(utf8).foldCase());
    // Fold first: a folded letter may decompose further ("ǅ" to "ǆ").
    icu::UnicodeString decomposed = nfd->normalize(fromUtf8(utf8).foldCase(), status);
    if (U_FAILURE(status)) return toUtf8(fromUtf8(utf8).foldCase());
    icu::UnicodeString out;
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if (!isMark(c)) out.append(c);
    }
    return toUtf8(out);
}

bool equalsIgnoringCaseAndAccents(std::string_view a, std::string_view b) {
    return accentFreeFolded(a) == accentFreeFolded(b);
}

std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}
