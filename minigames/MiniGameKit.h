#pragma once
// What every puzzle object shares: its units of the input lock, its delayed
// calls, its looping sounds and the accelerometer it started, the archives and
// meshes it keeps, the results it plays through a reserved zone of its scene,
// and its reads and writes of game variables. A puzzle holds one kit, made
// with itself as owner, and runs the kit's unload from its own; the kit's
// destructor runs it too, so whatever the puzzle still held is given back.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Object.h"

class TEZone;

class MiniGameKit {
public:
    // `owner` is the puzzle: the target of its delayed calls and completions.
    explicit MiniGameKit(Object* owner);
    ~MiniGameKit();
    MiniGameKit(const MiniGameKit&) = delete;
    MiniGameKit& operator=(const MiniGameKit&) = delete;

    // ---- Input lock, counted for this object alone
    // Takes one unit (userInteraction - 1).
    void lockInput();
    // Gives back one unit this object holds; with none held, nothing.
    void unlockInput();
    // Gives back every unit this object holds.
    void unlockAllInput();
    int lockUnits() const { return lockUnits_; }

    // ---- Delayed calls on the owner (game time); unload cancels them.
    void perform(SEL selector, float delay);
    void cancel(SEL selector);

    // ---- Results through a reserved zone
    enum class Actions { AtLeastOne, ExactlyOne };
    enum class IfMissing { Complete, Nothing };
    // The first zone of the current scene with that localized name and the
    // actions asked for; null when there is none (or no scene).
    static TEZone* reservedZone(std::string_view name, Actions actions = Actions::AtLeastOne);
    // Gives back this object's units of the lock (the runner locks for its
    // own steps), then hands the zone's first action, its condition not
    // looked at, to the action runner with loop "---" and `completion` on
    // the owner. An action that leaves the scene ends without the
    // completion. Without such a zone (or without a runner) the completion
    // runs at once, or nothing happens, as `missing` says. YES when the
    // action was handed over.
    bool triggerReservedZone(std::string_view name, SEL completion, IfMissing missing = IfMissing::Complete,
                             Actions actions = Actions::AtLeastOne);

    // ---- Looping sounds and the accelerometer; unload stops them.
    void startLoop(const std::string& sound, float volume = 1);
    void stopLoop(const std::string& sound);
    void startAccelerometer();
    void stopAccelerometer();
    bool accelerometerStarted() const { return accelerometer_; }

    // ---- Archives and meshes the puzzle loaded; released by unload.
    void keep(Ref<Object> resource);
    size_t keptCount() const { return kept_.size(); }

    // ---- Game variables: read through the scene, written through the flow
    // controller. Without a scene a read answers 0 or "".
    static int variableInteger(const std::string& name);
    static std::string variableString(const std::string& name);
    static void setVariable(const std::string& name, int value);
    static void setVariable(const std::string& name, const std::string& value);
    // The scene shows what the variables now say.
    static void refreshScene();

    // ---- Leaving: back to the scene entered from, or onward keeping it.
    static void loadPreviousScene();
    static void loadScene(const std::string& name);

    // Delayed calls cancelled, units of the lock given back, loops and the
    // accelerometer stopped, resources released. Safe to run again.
    void unload();

private:
    Object* owner_;
    int lockUnits_ = 0;
    std::vector<std::string> loops_;
    bool accelerometer_ = false;
    std::vector<Ref<Object>> kept_;
};
