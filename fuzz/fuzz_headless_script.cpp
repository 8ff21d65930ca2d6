// The headless backend's input script.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/headless/Script.h"

// Parses the raw bytes as script text and, if that succeeds, looks up events at the first and last
// listed events' frames.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string error;
    std::optional<Script> script = Script::parse(std::string_view(reinterpret_cast<const char*>(bytes), size), &error);
    // Calling front() and back() needs at least one event.
    if (script && !script->events.empty()) {
        (void)script->eventsAt(script->events.front().frame);
        (void)script->eventsAt(script->events.back().frame);
    }
    return 0;
}
