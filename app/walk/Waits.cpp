// The waits, and the checks read at once (expect, expect-scene, expect-file,
// dump).
#include "app/walk/Waits.h"

#include <cstdio>
#include <optional>

#include "app/walk/Commands.h"
#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/Image.h"
#include "platform/Paths.h"

namespace walk {

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

Progress failed(Walkthrough& walk, const std::string& why) {
    walk.fail(why);
    return Progress::Failed;
}

Progress waited(Walkthrough& walk, double waited, double limit, const std::string& why) {
    if (waited <= limit) return Progress::Running;
    return failed(walk, why + " within " + seconds(limit));
}

namespace {

class IdleCommand : public WalkCommand {
public:
    explicit IdleCommand(double seconds) : seconds_(seconds) {}
    Progress step(Walkthrough& walk) override {
        return walk.elapsed() >= seconds_ ? Progress::Done : Progress::Running;
    }

private:
    double seconds_;
};

class SettleCommand : public WalkCommand {
public:
    explicit SettleCommand(double limit) : limit_(limit) {}
    Progress step(Walkthrough& walk) override {
        if (steady_.held(Walkthrough::gameTakesInput())) return Progress::Done;
        return waiting(walk, "the game did not take input", limit_);
    }

private:
    double limit_;
    Steady steady_;
};

// A check made at once.
class CheckCommand : public WalkCommand {
public:
    using Check = std::optional<std::string> (*)(const std::string& a, const std::string& b, Walkthrough& walk);
    CheckCommand(Check check, std::string a, std::string b) : check_(check), a_(std::move(a)), b_(std::move(b)) {}
    Progress step(Walkthrough& walk) override {
        if (std::optional<std::string> why = check_(a_, b_, walk)) return failed(walk, *why);
        return Progress::Done;
    }

private:
    Check check_;
    std::string a_, b_;
};

std::optional<std::string> checkVariable(const std::string& name, const std::string& value, Walkthrough&) {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    const std::string now = flow ? flow->variableValueString(name) : "";
    if (flow && now == value) return std::nullopt;
    return name + " is \"" + now + "\", not \"" + value + "\"";
}

std::optional<std::string> checkScene(const std::string& name, const std::string&, Walkthrough&) {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    const std::string now = flow && flow->scene() ? flow->sceneName() : "";
    if (now == name) return std::nullopt;
    return "the scene is " + (now.empty() ? std::string("none") : now) + ", not " + name;
}

std::optional<std::string> checkFile(const std::string& name, const std::string&, Walkthrough&) {
    GameEngine* engine = GameEngine::instance();
    if (engine && engine->fileExists(name)) return std::nullopt;
    return "Documents holds no " + name;
}

std::optional<std::string> writeDump(const std::string& name, const std::string&, Walkthrough& walk) {
    Paths::makeDirectories(walk.dumpDir());
    const std::string path = Paths::join(walk.dumpDir(), name + ".png");
    int w = 0, h = 0;
    const std::vector<uint8_t> picture = walk.backend().shownPicture(&w, &h);
    if (Image::writePNGFile(path, picture.data(), w, h, false))
        return std::nullopt;
    return "cannot write " + path;
}

}  // namespace

std::unique_ptr<WalkCommand> makeIdle(const Words& a, std::string* error) {
    double s = 0;
    if (a.size() != 1 || !toSeconds(a[0], s)) return refuse(error, "idle takes S" + kSecondsRange);
    return made<IdleCommand>(s);
}

std::unique_ptr<WalkCommand> makeSettle(const Words& a, std::string* error) {
    double s = Walkthrough::kSettleLimit;
    if (a.size() > 1 || (a.size() == 1 && !toSeconds(a[0], s))) return refuse(error, "settle takes S" + kSecondsRange);
    return made<SettleCommand>(s);
}

std::unique_ptr<WalkCommand> makeExpect(const Words& a, std::string* error) {
    if (a.size() != 2) return refuse(error, "expect takes a variable and its value");
    return made<CheckCommand>(checkVariable, a[0], a[1]);
}

std::unique_ptr<WalkCommand> makeExpectScene(const Words& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "expect-scene takes a scene name");
    return made<CheckCommand>(checkScene, a[0], "");
}

std::unique_ptr<WalkCommand> makeExpectFile(const Words& a, std::string* error) {
    if (a.size() != 1) return refuse(error, "expect-file takes a file name");
    return made<CheckCommand>(checkFile, a[0], "");
}

std::unique_ptr<WalkCommand> makeDump(const Words& a, std::string* error) {
    // A plain name: dumps stay in the dump folder.
    if (a.size() != 1 || a[0].find('/') != std::string::npos || a[0] == "." || a[0] == "..")
        return refuse(error, "dump takes a file name without a folder");
    return made<CheckCommand>(writeDump, a[0], "");
}

}  // namespace walk
