// The program: options, the backend, and the application run with the
// game's delegate, wired with the game's objects.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/AppComposition.h"
#include "app/walk/Walkthrough.h"
#include "platform/Application.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/sdl/SdlBackend.h"

namespace {

// Goes to stdout for --help and to stderr under a refused option. Most defaults named here are set
// elsewhere, in the options structs and the platform settings, so a change there needs this text
// changed by hand.
const char kUsage[] =
    "usage: adventure [options]\n"
    "  --bundle DIR         the game's bundle folder (default: the demo content, content/bundle)\n"
    "  --documents DIR      where saved games go (default: $XDG_DATA_HOME/adventure/Documents)\n"
    "  --headless           no window: offscreen drawing on a fixed-step clock\n"
    "  --frames N           headless: quit after frame N (frame 0 is the launch frame; default 120)\n"
    "  --frame-step SECONDS headless: the clock's step per frame (default 1/60)\n"
    "  --script FILE        headless: play the timed input events of FILE\n"
    "  --walk FILE          headless: play the walkthrough FILE, then quit (exit status 2 and\n"
    "                       the line when one fails); no frame limit unless --frames is given\n"
    "  --dump-frames LIST   headless: write these frames as PNG, e.g. 1,30,60\n"
    "  --dump-dir DIR       headless: where the frames go (default: the current folder)\n"
    "  --scale N            windowed: window size in multiples of 480 x 320 (default 2)\n"
    "  --machine NAME       the device model to behave as (default iPhone3,1)\n"
    "  --os-version VERSION the system version to behave as (default 4.1; below 3.2 movies\n"
    "                       play in the old full-screen-only player)\n"
    "  --scene NAME         the scene the game starts with (default: the main menu,\n"
    "                       MainMenuStreet); nothing is saved until a game is started\n"
    "  --hold-movie-sound   movies' sound never starts playing, so their clock stays at 0\n"
    "                       (the watchdog stops each movie 10 s after its start)\n"
    "  --network MODE       yes, no or auto: whether the internet can be reached (default auto:\n"
    "                       while a network interface other than loopback is up)\n"
    "  --help               this text\n";

// Returns the exit status rather than leaving, so main can return the call itself. A script or
// walkthrough that does not load ends with the same 2; a window that cannot be opened gives 1.
int usageError(const std::string& why) {
    std::fprintf(stderr, "adventure: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// True only when the whole text is one decimal number: "12x" stops at the x and is refused. Empty
// text is turned away first, because strtol would read it as 0 with nothing left over. `out` may
// be written even when the answer is false, and a number too large for a long arrives as the
// nearest limit.
bool parseLong(std::string_view s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol needs a terminating zero, which a view into a longer list does not have.
    const std::string text(s);
    out = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0';
}

// Cuts the list at its commas: "1,30,60" gives 1, then 30, then 60, and repeats fall together in
// the set. "1,,3" fails on its empty item, while "1," passes because nothing is left after the
// comma. Numbers read before a bad item stay in `out`.
bool parseFrames(std::string_view list, std::set<long>& out) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        long n = 0;
        if (!parseLong(list.substr(0, comma), n) || n < 0) return false;
        out.insert(n);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return !out.empty();
}

// The demo bundle: next to the executable's folders, else in the source tree.
std::string defaultBundle() {
    char exe[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    // A failure gives -1 and falls through to the source tree.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<size_t>(n));
        // The first cut removes the executable's own name, the later ones a folder each. From
        // /a/build/adventure the tries are /a/build, /a, then the root, where `dir` is empty and
        // stands for "/"; the next search finds no slash and ends the loop.
        for (int up = 0; up < 6; ++up) {
            const size_t slash = dir.rfind('/');
            if (slash == std::string::npos) break;
            dir.resize(slash);
            const std::string candidate = Paths::join(dir.empty() ? "/" : dir, "content/bundle");
            // Info.plist marks a real bundle, so a content/bundle folder without one does not end
            // the search.
            if (Paths::fileExists(Paths::join(candidate, "Info.plist"))) return candidate;
        }
    }
    return std::string(ADVENTURE_SOURCE_DIR) + "/content/bundle";
}

}  // namespace

int main(int argc, char** argv) {
    std::string bundle, documents, scriptPath, walkPath, dumpDir = ".", machine, osVersion;
    std::optional<std::string> scene;
    bool headless = false, holdMovieSound = false, framesGiven = false;
    std::optional<NetworkReachability> network;
    HeadlessOptions headlessOptions;
    SdlOptions sdlOptions;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next word as the option's value and moves `i` past it, so the loop does not
        // read it as an option. At the end of the line it answers false and leaves `out` alone.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--bundle") {
            if (!value(bundle)) return usageError("--bundle needs a folder");
        } else if (arg == "--documents") {
            if (!value(documents)) return usageError("--documents needs a folder");
        } else if (arg == "--frames") {
            if (!value(v) || !parseLong(v, n) || n < 0) return usageError("--frames needs a count");
            headlessOptions.frames = n;
            framesGiven = true;
        } else if (arg == "--frame-step") {
            char* end = nullptr;
            if (!value(v)) return usageError("--frame-step needs seconds");
            const double step = std::strtod(v.c_str(), &end);
            // Written as !(step > 0) so that "nan", which strtod accepts, is refused too; step <=
            // 0 would let it through. 1 itself is allowed.
            if (!end || *end || !(step > 0) || step > 1) return usageError("--frame-step needs seconds (0 to 1)");
            headlessOptions.frameStep = step;
        } else if (arg == "--script") {
            if (!value(scriptPath)) return usageError("--script needs a file");
        } else if (arg == "--walk") {
            if (!value(walkPath)) return usageError("--walk needs a file");
        } else if (arg == "--dump-frames") {
            if (!value(v) || !parseFrames(v, headlessOptions.dumpFrames))
                return usageError("--dump-frames needs frame numbers, e.g. 1,30,60");
        } else if (arg == "--dump-dir") {
            if (!value(dumpDir)) return usageError("--dump-dir needs a folder");
        } else if (arg == "--scale") {
            if (!value(v) || !parseLong(v, n) || n < 1 || n > 8) return usageError("--scale needs 1 to 8");
            sdlOptions.scale = static_cast<int>(n);
        } else if (arg == "--machine") {
            if (!value(machine)) return usageError("--machine needs a model name");
        } else if (arg == "--os-version") {
            if (!value(osVersion) || osVersion.empty()) return usageError("--os-version needs a version, e.g. 3.1");
        } else if (arg == "--scene") {
            if (!value(v) || v.empty()) return usageError("--scene needs a scene name");
            scene = v;
        } else if (arg == "--hold-movie-sound") {
            holdMovieSound = true;
        } else if (arg == "--network") {
            // The assignment is meant: it keeps the parsed mode, and an empty result refuses the
            // word.
            if (!value(v) || !(network = Reachability::parseSetting(v)))
                return usageError("--network needs yes, no or auto");
        } else {
            return usageError("unknown option " + std::string(arg));
        }
    }

    // Checked after the loop so that the two options may come in either order.
    if (!walkPath.empty() && !headless) return usageError("--walk needs --headless");

    // Filled in before the backend and the application are made. An option not given leaves the
    // setting's own default, except for the bundle path and the held movie sound, which are
    // written every time.
    PlatformSettings& settings = platformSettings();
    settings.bundlePath = bundle.empty() ? defaultBundle() : bundle;
    if (!documents.empty()) settings.documentsPath = documents;
    if (!machine.empty()) settings.machineName = machine;
    if (!osVersion.empty()) settings.systemVersion = osVersion;
    if (network) settings.network = *network;
    settings.movieSoundHeld = holdMovieSound;
    // Only a warning: the run goes on without the folder.
    if (!Paths::directoryExists(settings.bundlePath))
        std::fprintf(stderr, "adventure: no bundle folder at %s\n", settings.bundlePath.c_str());

    // Both outlive the application below. The walkthrough is shared because the backend draws
    // events from it while main asks it afterwards how it ended.
    std::unique_ptr<Backend> backend;
    std::shared_ptr<Walkthrough> walk;
    if (headless) {
        // Headless runs mix sound without a device (unless told otherwise).
        setenv("ALSOFT_DRIVERS", "null", 0);
        if (!scriptPath.empty()) {
            std::string error;
            headlessOptions.script = Script::load(scriptPath, &error);
            if (!headlessOptions.script) {
                std::fprintf(stderr, "adventure: %s: %s\n", scriptPath.c_str(), error.c_str());
                return 2;
            }
        }
        if (!walkPath.empty()) {
            std::string error;
            walk = Walkthrough::load(walkPath, &error);
            if (!walk) {
                std::fprintf(stderr, "adventure: %s: %s\n", walkPath.c_str(), error.c_str());
                return 2;
            }
            walk->setDumpDir(dumpDir);
            walk->setMainMenu(walkMainMenu());
            walk->setTornMessage(walkTornMessage());
            // -1 lifts the frame limit, leaving the walkthrough to decide the length. It cannot
            // come from the command line, where --frames refuses negatives. With --frames 500 the
            // limit of 500 stays.
            if (!framesGiven) headlessOptions.frames = -1;
            headlessOptions.liveEvents = walk;
        }
        headlessOptions.dumpDir = dumpDir;
        // The options are moved away here, so everything in them must be set above.
        backend = std::make_unique<HeadlessBackend>(std::move(headlessOptions));
    } else {
        std::string error;
        backend = SdlBackend::create(sdlOptions, &error);
        if (!backend) {
            std::fprintf(stderr, "adventure: %s (try --headless)\n", error.c_str());
            return 1;
        }
    }

    int status = 0;
    {
        // The inner block destroys the application before the run loop is reset and the backend it
        // was given goes.
        Application app(*backend, makeGameDelegate(scene));
        status = app.run();
    }
    // Neither finished nor failed means the run stopped partway through the walkthrough, which
    // must not pass as success. A failed one is left out, so its status is the one run() returned.
    if (walk && !walk->finished() && !walk->failed()) {
        std::fprintf(stderr, "walk: line %d: the run ended first (--frames)\n", walk->currentLine());
        status = 2;
    }
    // The run loop is emptied while the backend still exists; keep this order.
    RunLoop::main().reset();
    backend.reset();
    return status;
}
