#pragma once
// Upper-casing of UTF-8 text for what the game shows in capitals (zone
// captions, speaker names, play times), by the Unicode rules of no particular
// language: "é" becomes "É" and "ß" becomes "SS".

#include <string>
#include <string_view>

std::string upperCase(std::string_view utf8);
