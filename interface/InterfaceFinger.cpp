#include "interface/InterfaceFinger.h"

#include <cmath>
#include <cstdio>
#include <vector>
#include <optional>

#include "engine/GameEngine.h"
#include "game/DialoguePlayer.h"
#include "game/GameEngine_Menu.h"
#include "scene/TEAction.h"
#include "scene/TECondition.h"
#include "scene/TEZone.h"

InterfaceFinger::InterfaceFinger(TERenderNode*) {}

InterfaceFinger::~InterfaceFinger() {
    if (GameEngine* engine = GameEngine::instance()) engine->cancelPreviousPerformRequestsWithTarget(this);
    unlock();
}

namespace {

// How far a finger may wander and still tap.
constexpr float kTapSlop = 10.0f;

}  // namespace

void InterfaceFinger::touchesBegan(const TouchSet& touches, Event* event) {
    GameEngine* engine = GameEngine::instance();
    const size_t onScreen = event ? event->allTouches().size() : touches.size();
    // A second finger makes the gesture a pinch, not a tap.
    if (!engine || onScreen != 1 || touches.size() != 1) {
        tapTouch_ = nullptr;
        return;
    }
    tapTouch_ = touches.front();
    tapStart_ = engine->locationInGLView(tapTouch_.get());
}

void InterfaceFinger::touchesMoved(const TouchSet&, Event*) {}

void InterfaceFinger::touchesEnded(const TouchSet& touches, Event*) {
    if (!tapTouch_ || !touchSetContains(touches, tapTouch_.get())) return;
    Ref<Touch> touch = std::move(tapTouch_);
    GameEngine* engine = GameEngine::instance();
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!engine || !flow || !flow->scene() || !flow->gameUserInteraction() || flow->renderMode() != 1) return;
    const CGPoint end = engine->locationInGLView(touch.get());
    if (std::hypot(end.x - tapStart_.x, end.y - tapStart_.y) > kTapSlop) return;
    TEScene* scene = flow->scene();
    TEZone* zone = scene->zoneUnderLocation(end);
    if (!zone) return;
    const std::vector<Ref<TEAction>> actions = scene->zoneActions(zone);
    if (actions.empty()) return;
    // The game in progress is kept as it was when the player chose.
    flow->saveGameState();
    triggerAction(actions.front().get(), "---", nullptr, nullptr);
}

void InterfaceFinger::touchesCancelled(const TouchSet& touches, Event*) {
    if (tapTouch_ && touchSetContains(touches, tapTouch_.get())) tapTouch_ = nullptr;
}
void InterfaceFinger::sceneWillUnload() {}
void InterfaceFinger::sceneDidLoad() {}
void InterfaceFinger::updateBelow(TEMeshBatch*, TEMeshBatch*) {}
void InterfaceFinger::render() {}
bool InterfaceFinger::needSceneBlur() const { return false; }
bool InterfaceFinger::sceneMoveEnabled() const { return true; }
Touch* InterfaceFinger::getTouch() const { return nullptr; }

void InterfaceFinger::lock() {
    if (locked_) return;
    if (GameEngine* engine = GameEngine::instance()) {
        locked_ = true;
        engine->setUserInteraction(engine->userInteraction() - 1);
    }
}

void InterfaceFinger::unlock() {
    if (!locked_) return;
    locked_ = false;
    if (GameEngine* engine = GameEngine::instance()) engine->setUserInteraction(engine->userInteraction() + 1);
}

void InterfaceFinger::triggerAction(TEAction* action, const std::string& loop, Object* target, SEL selector) {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    if (!continuing_) chainLength_ = 0;
    action_ = Ref<TEAction>(action);
    loop_ = loop;
    dialogPlaying_ = false;
    actionDidStop_ = Callback{Weak<Object>(target), selector};
    actionPending_ = true;
    lock();
    engine->performTarget(this, ::selector(&InterfaceFinger::triggerActionDidStop), 0);
}

void InterfaceFinger::triggerActionDidStop() {
    if (!actionPending_ || dialogPlaying_) return;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    DialoguePlayer* player = flow ? flow->dialogEngine() : nullptr;
    if (action_ && action_->hasValidDialog() && player) {
        // The dialogue player holds input itself while its lines play.
        TECondition* variable = action_->variable();
        auto is1 = [&](const char* key) {
            std::optional<std::string> v = variable ? variable->action(key) : std::nullopt;
            return v && *v == "1";
        };
        const bool renderCharacter = !is1("NOCHARACTER") && !flow->isMainMenu();
        const bool renderBlur = renderCharacter && !is1("NOBLUR");
        unlock();
        dialogPlaying_ = true;
        Ref<TEAction> action = action_;
        player->startDialogFromAction(action.get(), renderCharacter, renderBlur, true, this,
                                      ::selector(&InterfaceFinger::triggerActionDialogDidStop));
        return;
    }
    triggerActionEffects();
}

void InterfaceFinger::triggerActionDialogDidStop() {
    if (!actionPending_ || !dialogPlaying_) return;
    dialogPlaying_ = false;
    triggerActionEffects();
}

void InterfaceFinger::triggerActionEffects() {
    // A completion or a scene change may release the cursor.
    Ref<InterfaceFinger> keep(this);
    actionPending_ = false;
    unlock();
    Ref<TEAction> action = std::move(action_);
    const std::string loop = loop_;
    Callback completion = actionDidStop_;
    actionDidStop_.clear();
    ++chainLength_;

    GameEngine_Menu* flow = GameEngine_Menu::instance();
    std::string command, value;
    if (TECondition* variable = action ? action->variable() : nullptr) {
        if (std::optional<TECondition::Command> c = variable->runnerCommand()) {
            command = c->key;
            value = c->value;
        }
        variable->apply();
    }
    if (flow && action) {
        if (Ref<MiniGame> puzzle = Ref<MiniGame>(flow->sceneMiniGame())) puzzle->triggerActionVariables(action.get());
        if (Ref<MiniScript> script = Ref<MiniScript>(flow->sceneMiniScript()))
            script->fingerPopupDidTriggerAction(action.get());
        if (TEScene* scene = flow->scene()) scene->refreshFromVariables();
        if (action->zone() && !action->zone()->script())
            flow->setVariable("actioncount", flow->variableValueInteger("actioncount") + 1);
    }

    if (command == "GOTO") {
        if (flow) flow->loadScene(value);
        return;
    }
    if (command == "MOVIE") {
        if (flow) flow->playMovie(value, action->variable()->actionGoto(), false);
        return;
    }
    if (command == "GAMEOVER" || command == "DIALOG" || command == "ITUNES") {
        std::fprintf(stderr, "InterfaceFinger: %s=%s is not played yet\n", command.c_str(), value.c_str());
        return;
    }

    TEScene* scene = flow ? flow->scene() : nullptr;
    TEZone* zone = !scene ? nullptr : loop == "_LOAD" ? scene->zoneScriptLoad()
                                  : loop == "_SHOW" ? scene->zoneScriptShow()
                                                    : nullptr;
    if (!flow || !zone) {
        if (completion.isSet()) completion.perform();
        return;
    }
    if (chainLength_ >= kMaxChainLength) {
        std::fprintf(stderr, "InterfaceFinger: the \"%s\" script of %s ran %d actions; cut\n", loop.c_str(),
                     flow->sceneName().c_str(), chainLength_);
        chainLength_ = 0;
        if (completion.isSet()) completion.perform();
        return;
    }
    // The zone's next qualifying action comes back here; with none the completion runs.
    continuing_ = true;
    flow->triggerZoneAllAction(zone, loop, completion.target.get(), completion.selector);
    continuing_ = false;
}
