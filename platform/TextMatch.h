#pragma once
// Loose comparison of typed words with written ones: case and accents do not
// count ("cafe" meets "Café"), and a word is reduced to its letters and
// digits in capitals before it is compared ("Ca-fé" gives "CAFÉ", "New York"
// gives "NEWYORK"). Invalid UTF-8 bytes count as U+FFFD, which is neither a
// letter nor a digit.

#include <string>
#include <string_view>
#include <vector>

// Letters (with their combining marks) and digits of the text, upper-cased
// by the rules of no particular language; every other character goes.
std::string lettersAndDigitsUpperCase(std::string_view utf8);

// The text with its accents taken off and its case folded: two texts that
// differ only in those give the same result.
std::string accentFreeFolded(std::string_view utf8);

// Equal once case and accents are set aside.
bool equalsIgnoringCaseAndAccents(std::string_view a, std::string_view b);

// The pieces between the separators, in order, empty ones included ("a,,b"
// gives "a", "", "b"; an empty text gives one empty piece).
std::vector<std::string> splitList(std::string_view text, char separator);
