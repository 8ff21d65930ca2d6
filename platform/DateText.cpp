#include "platform/DateText.h"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/Bundle.h"

namespace {

// Seconds from 1970-01-01 to 2001-01-01, the reference of saved dates.
constexpr double kReferenceToUnix = 978307200.0;

}  // namespace

std::string mediumDateText(PlistDate date, std::string_view localization, std::string_view timeZone) {
    const std::string code = Bundle::languageCode(localization);
    icu::Locale locale = code.empty() ? icu::Locale::getRoot() : icu::Locale(code.c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!format) return {};
    if (!timeZone.empty()) {
        icu::UnicodeString id = icu::UnicodeString::fromUTF8(
            icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())));
        format->adoptTimeZone(icu::TimeZone::createTimeZone(id));
    }
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970.
    format->format((date.seconds + kReferenceToUnix) * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}
