// The cellphone's keypad, contact list and calls.
#include <cstdio>

#include "interface/InterfaceCellphone.h"

// Until the calls are built a number to dial is only written down.
void InterfaceCellphone::callNumber(const std::string& number) {
    calls_.push_back("callNumber:" + number);
    std::fprintf(stderr, "callNumber %s\n", number.c_str());
}
