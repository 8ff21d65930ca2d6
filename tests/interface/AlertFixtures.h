#pragma once
// The alert on the demo content's "Interface" tree, and a caller whose
// callbacks write down what they were called with.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "interface/InterfaceAlertView.h"
#include "platform/Settings.h"
#include "scene/NodeArchive.h"
#include "scene/SceneArchive.h"
#include "scene/TERenderNode.h"

namespace alert_test {

// Points the bundle at the compiled demo content for as long as it lives.
class DemoBundle {
public:
    DemoBundle() {
        registerSceneArchiveClasses();
        saved_ = platformSettings().bundlePath;
        platformSettings().bundlePath = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    }
    ~DemoBundle() { platformSettings().bundlePath = saved_; }
    static bool compiled() {
        return std::filesystem::exists(std::string(ADVENTURE_BINARY_DIR) + "/content/bundle/Interface.dat");
    }
    static Ref<TERenderNode> interfaceTree() { return loadNodeArchive<TERenderNode>("Interface"); }

private:
    std::string saved_;
};

class Caller : public Object {
public:
    void yes(Object* context) { answer("yes", context); }
    void no(Object* context) { answer("no", context); }
    std::string name(Object* context) const { return context == this ? "self" : context ? "other" : "none"; }

    std::vector<std::string> log;
    // What the callback found: the input counter and whether the alert was still up.
    int userInteractionSeen = 99;
    bool alertActiveSeen = true;
    Weak<InterfaceAlertView> alert;
    std::function<void()> onAnswer;

private:
    void answer(const char* what, Object* context) {
        log.push_back(std::string(what) + ":" + name(context));
        if (GameEngine* engine = GameEngine::instance()) userInteractionSeen = engine->userInteraction();
        if (InterfaceAlertView* a = alert.get()) alertActiveSeen = a->active();
        if (onAnswer) onAnswer();
    }
};

}  // namespace alert_test
