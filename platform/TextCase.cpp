#include "platform/TextCase.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

std::string upperCase(std::string_view utf8) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string out;
    u.toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}
