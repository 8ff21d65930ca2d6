#pragma once
// What a scene asks of the flow controller above it: the current scene's name
// and render mode, the puzzle object and the crowbar it updates and draws, and
// the ambience selection of its sound refresh. The flow controller implements
// it and installs itself, like the variable store; without a host the scene
// has no puzzle, no crowbar and no ambience, and its render mode reads 0.

#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"

class TESound;

// The part of the puzzle contract that the scene itself calls.
class SceneMiniGame : public Object {
public:
    virtual void update() = 0;
    virtual void render() = 0;
};

// The crowbar interaction as the scene drives it while it runs.
class SceneCrowbar : public Object {
public:
    // YES from the start of a crowbar interaction until it ends.
    virtual bool started() const = 0;
    virtual void update() = 0;
    virtual void render() = 0;
};

class SceneHost {
public:
    virtual ~SceneHost() = default;

    virtual std::string sceneName() const = 0;
    virtual int renderMode() const = 0;
    // Null when the scene has no puzzle or menu object, or no crowbar.
    virtual SceneMiniGame* sceneMiniGame() const = 0;
    virtual SceneCrowbar* interfaceCrowbar() const = 0;
    // The ambience sounds that must start and those that must stop.
    virtual void ambianceToStart(std::vector<Ref<TESound>>& start, std::vector<Ref<TESound>>& stop,
                                 const std::optional<std::string>& previousSceneName, const std::string& sceneName,
                                 bool testCurrentScene) = 0;
    virtual void refreshMusic() = 0;

    // The one host of the running game; null while none is installed. The
    // installer clears it before it goes away.
    static SceneHost* current() noexcept { return current_; }
    static void setCurrent(SceneHost* host) noexcept { current_ = host; }

private:
    static inline SceneHost* current_ = nullptr;
};
