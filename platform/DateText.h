#pragma once
// A date as the player reads it, by the rules of their language: ICU's
// medium date style, without the time ("24 déc. 2026", "Dec 24, 2026").

#include <string>
#include <string_view>

#include "platform/PropertyList.h"

// `localization` is a bundle localization name ("French", "English") or a
// language code ("fr", "en_GB"); an unknown one falls back to the root
// locale. `timeZone` is an Olson name; empty means the machine's own.
std::string mediumDateText(PlistDate date, std::string_view localization, std::string_view timeZone = {});
