/*
 * Gives tests a flow controller whose surroundings they steer and observe. A test creates a log
 * and a DoubleFactory over it; the factory returns each double as an owning reference and keeps a
 * weak one, through which the test sets the public fields that answer queries. Calls from all
 * doubles land in the one log, so its order is the order of calls across objects. Completions and
 * alert questions are stored rather than run, until the test asks for them, except for an alert
 * told to refuse. The log must outlive the factory and the doubles, which only point to it.
 */
#pragma once
// Recording doubles of everything the flow controller reaches through its
// contracts: the seven interface screens, the dialogue player, a puzzle and
// the tutorial script. Each writes its calls into one shared log ("menu.render",
// "finger.touchesMoved", ...), answers what the test set, and may draw a
// rectangle of one colour so that pixel tests can read the stacking back.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/GameObjectFactory.h"
#include "platform/GL.h"
#include "platform/Geometry.h"
#include "render/Renderer.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderNode.h"

namespace game_test {

using CallLog = std::vector<std::string>;

// An untextured, opaque rectangle in drawing space (the projection the
// caller set), drawn only when given.
struct Paint {
    // Empty until set() is called, so a double without a paint leaves the frame untouched.
    std::optional<CGRect> rect;
    GLubyte r = 0, g = 0, b = 0;

    void set(CGRect area, GLubyte red, GLubyte green, GLubyte blue) {
        rect = area;
        r = red;
        g = green;
        b = blue;
    }
    void draw() const {
        Renderer* renderer = Renderer::shared();
        // Without a shared renderer this does nothing, so tests that only read the log can call
        // render() with no graphics set up.
        if (!rect || !renderer) return;
        const float x0 = rect->origin.x, y0 = rect->origin.y;
        const float x1 = x0 + rect->size.width, y1 = y0 + rect->size.height;
        // Triangle strip order: the corners zigzag, so the two triangles share a diagonal. A
        // rectangle at (10, 20) of size 30 by 40 gives (10, 20), (40, 20), (10, 60), (40, 60).
        const GLfloat vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
        // With texturing or blending left on from an earlier draw, the pixels would mix with a
        // texture or the layer beneath and no longer read back as the given colour.
        renderer->enableTexture(false);
        renderer->disableBlend();
        renderer->enableClientStateVertexArray(true, false, false, false);
        gl::Color4ub(r, g, b, 255);
        // Client-side vertex data is read when the draw call runs, not here, so the local array
        // has to stay alive until DrawArrays.
        gl::VertexPointer(2, GL_FLOAT, 0, vertices);
        gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // Back to white, because the current colour multiplies the texels of a modulated texture
        // and would tint whatever is drawn next.
        gl::Color4ub(255, 255, 255, 255);
    }
};

// The meshes a screen puts into the two batches every frame, when given.
struct BatchFeed {
    // Owning references: the feed keeps the nodes alive between frames, while the batches are
    // handed plain pointers.
    Ref<TERenderNode> below, above;

    // The two halves are independent. A missing batch or a missing node skips just its own half,
    // so a test may feed one layer alone.
    void fill(TEMeshBatch* lower, TEMeshBatch* upper) const {
        if (lower && below) lower->addNode(below.get());
        if (upper && above) upper->addNode(above.get());
    }
};

// The common part: a name in the log and a paint for its layer.
class Recorder {
public:
    Recorder(CallLog& log, std::string name) : log_(&log), name_(std::move(name)) {}
    void note(const char* call) const {
        // The text is built inside the check, so a muted call allocates nothing; both the
        // concatenation and the growing log could touch the heap. The flag is static and silences
        // every double at once until it is set back to false. Entries of the factory bypass it,
        // since they are pushed straight into the log.
        if (!muted) log_->push_back(name_ + "." + call);
    }
    // Set while a test watches the heap: the calls are not written down.
    static inline bool muted = false;
    const std::string& name() const { return name_; }

    Paint paint;

protected:
    // Not owned. Sharing one log is what lets a test check, for instance, that "finger.render"
    // comes before "menu.render".
    CallLog* log_;
    std::string name_;
};

// A double of one contract.
template <class Contract>
class Recording : public Contract, public Recorder {
public:
    Recording(CallLog& log, std::string name) : Recorder(log, std::move(name)) {}
};

// A double of a contract that takes touches: they are only written down.
template <class Contract>
class RecordingTouches : public Recording<Contract> {
public:
    using Recording<Contract>::Recording;
    // The base class depends on the template parameter, so note() is found only through this->; a
    // bare call would not compile.
    void touchesBegan(const TouchSet&, Event*) override { this->note("touchesBegan"); }
    void touchesMoved(const TouchSet&, Event*) override { this->note("touchesMoved"); }
    void touchesEnded(const TouchSet&, Event*) override { this->note("touchesEnded"); }
    void touchesCancelled(const TouchSet&, Event*) override { this->note("touchesCancelled"); }
};

class AlertViewDouble : public Recording<AlertView> {
public:
    explicit AlertViewDouble(CallLog& log) : Recording<AlertView>(log, "alert") {}
    void update() override { note("update"); }
    void render() override {
        note("render");
        paint.draw();
    }
    // Queries such as this one answer from a field and write nothing, so a test's expected log
    // does not depend on how often the state is asked for.
    bool active() const override { return isActive; }
    void viewTouchUpInside(TEView*) override { note("viewTouchUpInside"); }
    void showWithType(int type, const std::string& message, Object* target, SEL1 selectorYes, SEL1 selectorNo,
                      Object* context) override {
        note("showWithType");
        // These fields are filled before the refusal check, so a refused alert still shows up in
        // them and in shownTypes.
        lastMessage = message;
        shownTypes.push_back(type);
        lastType = type;
        // Held weakly, so the double does not prolong the life of the object that asked for the
        // alert.
        lastTarget = Weak<Object>(target);
        lastYes = selectorYes;
        lastNo = selectorNo;
        lastContext = Weak<Object>(context);
        // The "no" selector runs inside showWithType, before the caller gets control back. The
        // waiting question is left alone: if alert A is open and B is refused, answerYes()
        // afterwards still answers A.
        if (refuse) {
            // As when another alert is up: no answers at once.
            performSelector(target, selectorNo, context);
            return;
        }
        // A new question replaces one that is still unanswered, and the selectors of the replaced
        // one are then never run.
        waiting = Question{Weak<Object>(target), selectorYes, selectorNo, Weak<Object>(context)};
    }
    // Closes the alert shown last with yes (or continue) or no, as a player
    // would; each alert is answered once.
    void answer(bool yes) {
        // With no open question this does nothing, so a second answerYes() after the first has no
        // effect.
        if (!waiting) return;
        // Copied out and cleared before the selector runs, because the selector may itself show
        // the next alert. Clearing afterwards would throw that new question away.
        Question q = *waiting;
        waiting.reset();
        performSelector(q.target.get(), yes ? q.yes : q.no, q.context.get());
    }

    // The answers of the alert shown last, each given once; continue is yes.
    void answerYes() { answer(true); }
    void answerContinue() { answer(true); }
    void answerNo() { answer(false); }
    bool isWaiting() const { return waiting.has_value(); }

    // Set by the test alone. Showing or answering an alert does not change it, so active() and
    // isWaiting() can differ.
    bool isActive = false;
    std::string lastMessage;
    // Holds every type shown, in order, where lastType holds just the latest. Showing types 2 and
    // then 5 leaves {2, 5} here and 5 there.
    std::vector<int> shownTypes;
    bool refuse = false;
    int lastType = -1;
    Weak<Object> lastTarget, lastContext;
    SEL1 lastYes = nullptr, lastNo = nullptr;

private:
    struct Question {
        Weak<Object> target;
        SEL1 yes = nullptr, no = nullptr;
        Weak<Object> context;
    };
    std::optional<Question> waiting;
};

class GameOverDouble : public Recording<GameOverScreen> {
public:
    explicit GameOverDouble(CallLog& log) : Recording<GameOverScreen>(log, "gameOver") {}
    void update() override { note("update"); }
    void render() override {
        note("render");
        paint.draw();
    }
    bool active() const override { return isActive; }
    float sceneBlur() const override { return blur; }
    void viewTouchUpInside(TEView*) override { note("viewTouchUpInside"); }

    // update() does not change this or the blur; the game-over state appears and goes when the
    // test says so.
    bool isActive = false;
    float blur = 0;
};

class FingerDouble : public RecordingTouches<FingerCursor> {
public:
    explicit FingerDouble(CallLog& log) : RecordingTouches<FingerCursor>(log, "finger") {}
    void sceneWillUnload() override { note("sceneWillUnload"); }
    void sceneDidLoad() override { note("sceneDidLoad"); }
    // Besides logging, this hands the feed's nodes to the batches, so the meshes appear in the
    // frame at the batches' place in the stacking, apart from what render() paints.
    void updateBelow(TEMeshBatch* below, TEMeshBatch* above) override {
        note("updateBelow");
        feed.fill(below, above);
    }
    void render() override {
        note("render");
        paint.draw();
    }
    // The glass flag and the two locations are separate fields: switching the glass on leaves both
    // points at (0, 0) until the test moves them.
    bool needRenderWithMagGlass() const override { return glass; }
    CGPoint renderMagGlassTouchLocation() const override { return glassTouchLocation; }
    CGPoint renderMagGlassLocation() const override { return glassLocation; }
    bool needSceneBlur() const override { return popup; }
    bool sceneMoveEnabled() const override { return moveEnabled; }
    bool exitHotspotOverlayShown() const override { return exitHotspots; }
    // Null until the test puts a touch in; the double owns it and the caller gets a plain pointer.
    Touch* getTouch() const override { return touch.get(); }
    // The chain is not run. It is kept so that the test can check what was triggered and decide,
    // through complete(), when it ends. A second trigger before that replaces the first
    // completion, which is then never run.
    void triggerAction(TEAction* action, const std::string& loop, Object* target, SEL selector) override {
        note("triggerAction");
        lastAction = action;
        lastLoop = loop;
        completion = Callback{Weak<Object>(target), selector};
    }
    // The chain handed over last ends normally: its completion runs, once.
    void complete() {
        // Taken out before it runs, since the completion may trigger another chain and store a new
        // one here. If A's completion triggers B, the first complete() runs A's and leaves B's for
        // the next call; clearing last would lose B's.
        Callback c = completion;
        completion.clear();
        if (c.isSet()) c.perform();
    }

    // Moving the scene is allowed by default and everything else is off, so an untouched finger
    // does not hold the scene still.
    bool glass = false, popup = false, moveEnabled = true, exitHotspots = false;
    CGPoint glassTouchLocation{0, 0}, glassLocation{0, 0};
    Ref<Touch> touch;
    BatchFeed feed;
    // A plain pointer that does not keep the action alive: compare it, or read through it while
    // the test still holds the action.
    TEAction* lastAction = nullptr;
    std::string lastLoop;
    Callback completion;
};

class ChoiceDialogDouble : public RecordingTouches<ChoiceDialog> {
public:
    explicit ChoiceDialogDouble(CallLog& log) : RecordingTouches<ChoiceDialog>(log, "choice") {}
    void update() override { note("update"); }
    void render() override {
        note("render");
        paint.draw();
    }
    bool choice() const override { return isShown; }
    float sceneBlur() const override { return blur; }
    void viewTouchUpInside(TEView*) override { note("viewTouchUpInside"); }
    void viewTouch(TEView*, CGPoint moved) override {
        note("viewTouch");
        // Keeps the latest offset only; the log shows how many came.
        lastMove = moved;
    }
    TERenderNode* nodeInterface() const override { return nullptr; }

    // The dialog counts as shown when the test sets this, not as a result of any call made to the
    // double.
    bool isShown = false;
    float blur = 0;
    CGPoint lastMove{0, 0};
};

class CellphoneDouble : public RecordingTouches<Cellphone> {
public:
    explicit CellphoneDouble(CallLog& log) : RecordingTouches<Cellphone>(log, "cellphone") {}
    void update() override { note("update"); }
    void render() override {
        note("render");
        paint.draw();
    }
    // Reads the test's flag; resetSwitchOnTimer() is logged but does not switch the phone on or
    // off.
    bool isSwitchedOn() const override { return switchedOn; }
    float sceneBlur() const override { return blur; }
    void viewTouchUpInside(TEView*) override { note("viewTouchUpInside"); }
    void resetSwitchOnTimer() override { note("resetSwitchOnTimer"); }
    TERenderNode* rootNode() const override { return nullptr; }

    bool switchedOn = false;
    float blur = 0;
};

class CrowbarDouble : public Recording<CrowbarInteraction> {
public:
    explicit CrowbarDouble(CallLog& log) : Recording<CrowbarInteraction>(log, "crowbar") {}
    bool started() const override { return isStarted; }
    void update() override { note("update"); }
    void render() override {
        note("render");
        paint.draw();
    }
    void didShake() override { note("didShake"); }

    // A shake is logged and leaves this as it is, so a test ends the interaction by clearing it.
    bool isStarted = false;
};

class MenuDouble : public RecordingTouches<PullDownMenu> {
public:
    explicit MenuDouble(CallLog& log) : RecordingTouches<PullDownMenu>(log, "menu") {}
    void sceneWillUnload() override { note("sceneWillUnload"); }
    void sceneDidLoad() override { note("sceneDidLoad"); }
    void updateBelow(TEMeshBatch* below, TEMeshBatch* above) override {
        note("updateBelow");
        feed.fill(below, above);
    }
    void render() override {
        note("render");
        paint.draw();
    }
    // The menu draws in two passes with a paint for each. Giving them different colours lets a
    // pixel test tell what was drawn between render() and renderAbove().
    void renderAbove() override {
        note("renderAbove");
        paintAbove.draw();
    }
    bool closed() const override { return isClosed; }
    float sceneBlur() const override { return blur; }
    float sceneFullBlur() const override { return fullBlur; }
    void viewTouchUpInside(TEView*) override { note("viewTouchUpInside"); }
    void saveSlotDidChange(int) override { note("saveSlotDidChange"); }
    void resetItemOffset() override { note("resetItemOffset"); }
    // This and the other node queries below answer null, so the double offers no highlight, item
    // or message puzzle to work with.
    TERenderNode* nodeItemHighlight() const override { return nullptr; }
    TEScene* menuInfo() const override { return nullptr; }
    TERenderNode* item3d() const override { return nullptr; }
    TERenderNode* inventoryItemPickedUp() const override { return nullptr; }
    MessagePuzzle* miniGameMessage() const override { return nullptr; }

    // Closed by default, unlike the other flags of the screens that start false, so a fresh menu
    // does not count as open.
    bool isClosed = true;
    float blur = 0, fullBlur = 0;
    Paint paintAbove;
    BatchFeed feed;
};

class DialoguePlayerDouble : public RecordingTouches<DialoguePlayer> {
public:
    explicit DialoguePlayerDouble(CallLog& log) : RecordingTouches<DialoguePlayer>(log, "dialog") {}
    using DialoguePlayer::startDialogFromAction;
    void startDialogFromAction(TEAction* action, bool character, bool blur, bool firstSound, Object* target,
                               SEL selector) override {
        note("startDialogFromAction");
        lastAction = action;
        renderCharacter = character;
        renderBlur = blur;
        startFirstSound = firstSound;
        completion = Callback{Weak<Object>(target), selector};
        // Starting changes the double's own state: dialog() is true from this call until finish(),
        // without the test setting anything.
        playing = true;
    }
    // The dialogue ends: its completion runs once.
    void finish() {
        // Cleared before the completion runs. A completion that asks dialog() then sees the
        // dialogue as over, and one that starts the next dialogue keeps the true it sets, which a
        // later assignment would overwrite.
        playing = false;
        Callback c = completion;
        completion.clear();
        // A dialogue started without a completion, or a repeated finish(), stops here.
        if (c.isSet()) c.perform();
    }
    void update() override { note("update"); }
    void render() override {
        note("render");
        paint.draw();
    }
    void viewTouchUpInside(TEView*) override { note("viewTouchUpInside"); }
    bool dialog() const override { return playing; }
    float sceneBlur() const override { return blur; }
    TEDialogCharacter* mainCharacter() const override { return nullptr; }
    const std::map<std::string, Ref<TEDialogCharacter>>& dialogCharacters() const override { return characters_; }

    bool playing = false;
    float blur = 0;
    TEAction* lastAction = nullptr;
    bool renderCharacter = false, renderBlur = false, startFirstSound = false;
    Callback completion;

private:
    // Stays empty. It is a member because dialogCharacters() returns a reference, which must
    // outlast the call.
    std::map<std::string, Ref<TEDialogCharacter>> characters_;
};

// The torn-message puzzle: each completion is kept for the test to run.
class MessageDouble : public RecordingTouches<MessagePuzzle> {
public:
    explicit MessageDouble(CallLog& log) : RecordingTouches<MessagePuzzle>(log, "message") {}
    TERenderNode* background() const override { return nullptr; }
    // Start and stop share one slot, so the later call wins: a stop that comes before finish()
    // drops the start's completion.
    void startDidEndTarget(Object* target, SEL selector) override {
        note("start");
        done = Callback{Weak<Object>(target), selector};
    }
    void stopDidEndTarget(Object* target, SEL selector) override {
        note("stop");
        done = Callback{Weak<Object>(target), selector};
    }
    void updateBelow(TEMeshBatch*, TEMeshBatch*) override { note("updateBelow"); }
    void render() override { note("render"); }
    // Runs the kept completion.
    void finish() {
        // Cleared before running, so a completion that calls start or stop again keeps its new
        // one. There is no isSet() test as in the finger and the dialogue player, so call this
        // only after a start or stop has stored a completion.
        Callback c = done;
        done.clear();
        c.perform();
    }
    Callback done;
};

class PuzzleDouble : public RecordingTouches<MiniGame> {
public:
    // The name can be changed so that two puzzles in one test stay apart in the log; the factory
    // uses the default.
    explicit PuzzleDouble(CallLog& log, std::string name = "puzzle") : RecordingTouches<MiniGame>(log, std::move(name)) {}
    void update() override { note("update"); }
    void render() override {
        note("render");
        paint.draw();
    }
    float sceneBlur() override { return blur; }
    void sceneWillHide() override { note("sceneWillHide"); }
    void unload() override { note("unload"); }
    void sceneDidShow() override { note("sceneDidShow"); }
    void viewTouchUpInside(TEView*) override { note("viewTouchUpInside"); }
    void buttonBackTouchUpInside() override { note("buttonBackTouchUpInside"); }
    void triggerActionVariables(TEAction*) override { note("triggerActionVariables"); }
    // Not logged, and the same answer for every action and point.
    bool isTriggerActionAllowed(TEAction*, CGPoint) override { return allowed; }

    float blur = 0;
    bool allowed = true;
};

class ScriptDouble : public Recording<MiniScript> {
public:
    explicit ScriptDouble(CallLog& log) : Recording<MiniScript>(log, "script") {}
    // Only saving, zooming and moving can be forbidden by a test. The nine permissions after them
    // are fixed to true, so this script does not block the finger or the menu.
    bool saveEnabled() override { return save; }
    bool sceneZoomEnabled() override { return zoom; }
    bool sceneMoveEnabled() override { return move; }
    bool fingerMagGlassEnabled() override { return true; }
    bool fingerPopupEnabled() override { return true; }
    bool exitHotspotEnabled() override { return true; }
    bool menuSliderEnabled() override { return true; }
    bool menuButtonsEnabled() override { return true; }
    bool menuCloseEnabled() override { return true; }
    bool menuItemDragEnabled() override { return true; }
    bool menuItem3dEnabled() override { return true; }
    bool menuUseWithEnabled() override { return true; }
    void update() override { note("update"); }
    void sceneDidShow() override { note("sceneDidShow"); }
    void sceneDidZoomIn() override { note("sceneDidZoomIn"); }
    void sceneDidZoomOut() override { note("sceneDidZoomOut"); }
    void sceneDidMove(Touch*) override { note("sceneDidMove"); }
    void fingerDidAppear() override { note("fingerDidAppear"); }
    void fingerDidMove(Touch*) override { note("fingerDidMove"); }
    void fingerPopupDidTriggerAction(TEAction*) override { note("fingerPopupDidTriggerAction"); }
    void fingerUseWithDidCancel() override { note("fingerUseWithDidCancel"); }
    void menuInventoryListDidAppear() override { note("menuInventoryListDidAppear"); }
    void menuInventoryItem3dDidAppear() override { note("menuInventoryItem3dDidAppear"); }

    bool save = true, zoom = true, move = true;
};

// Makes one double of each screen (and, when asked, of the dialogue player)
// and keeps weak references to what it made, so tests can set answers and
// see them go when the flow controller releases them.
class DoubleFactory : public GameObjectFactory {
public:
    // Passing false gives the flow controller the dialogue player of the base factory, while the
    // other screens remain doubles.
    explicit DoubleFactory(CallLog& log, bool doubleDialogEngine = true)
        : log_(log), doubleDialogEngine_(doubleDialogEngine) {}

    Ref<DialoguePlayer> makeDialogEngine() override {
        log_.push_back("make.dialog");
        // The log entry is written before this choice, so "make.dialog" appears either way. The
        // weak slot is not filled on this path, so a test cannot steer the player through it.
        if (!doubleDialogEngine_) return GameObjectFactory::makeDialogEngine();
        return keep(dialog, makeRef<DialoguePlayerDouble>(log_));
    }
    Ref<AlertView> makeAlertView(TERenderNode* root) override {
        // The entry also tells whether a root was passed, so a test can check that the screens are
        // built on a tree and not on null.
        log_.push_back(root ? "make.alert(root)" : "make.alert");
        // Recorded for the alert alone; the finger and the menu log that they got a root but do
        // not store it.
        lastRoot = Weak<TERenderNode>(root);
        return keep(alert, makeRef<AlertViewDouble>(log_));
    }
    Ref<GameOverScreen> makeGameOver() override {
        log_.push_back("make.gameOver");
        return keep(gameOver, makeRef<GameOverDouble>(log_));
    }
    Ref<FingerCursor> makeFinger(TERenderNode* root) override {
        log_.push_back(root ? "make.finger(root)" : "make.finger");
        return keep(finger, makeRef<FingerDouble>(log_));
    }
    Ref<ChoiceDialog> makeDialog() override {
        log_.push_back("make.choice");
        return keep(choice, makeRef<ChoiceDialogDouble>(log_));
    }
    Ref<Cellphone> makeCellphone() override {
        log_.push_back("make.cellphone");
        return keep(cellphone, makeRef<CellphoneDouble>(log_));
    }
    Ref<CrowbarInteraction> makeCrowbar() override {
        log_.push_back("make.crowbar");
        return keep(crowbar, makeRef<CrowbarDouble>(log_));
    }
    Ref<PullDownMenu> makeMenu(TERenderNode* root) override {
        log_.push_back(root ? "make.menu(root)" : "make.menu");
        return keep(menu, makeRef<MenuDouble>(log_));
    }
    Ref<MiniGame> makeMiniGame(std::string_view className) override {
        // The requested class shows up in this entry only. Asking for "Foo" logs "make.Foo", yet
        // the double is the same for any name and its own calls read "puzzle.update" and so on.
        log_.push_back("make." + std::string(className));
        return keep(puzzle, makeRef<PuzzleDouble>(log_));
    }
    Ref<MiniScript> makeMiniScript(std::string_view className) override {
        // As with the puzzles, the class name is logged but does not choose the type; the calls
        // are logged as "script".
        log_.push_back("make." + std::string(className));
        return keep(script, makeRef<ScriptDouble>(log_));
    }
    Ref<MessagePuzzle> makeMessagePuzzle() override {
        log_.push_back("make.message");
        return keep(message, makeRef<MessageDouble>(log_));
    }

    // Each slot refers to the latest double of its kind. Making a second puzzle redirects the
    // slot, even while the first is still alive elsewhere.
    Weak<DialoguePlayerDouble> dialog;
    Weak<AlertViewDouble> alert;
    Weak<GameOverDouble> gameOver;
    Weak<FingerDouble> finger;
    Weak<ChoiceDialogDouble> choice;
    Weak<CellphoneDouble> cellphone;
    Weak<CrowbarDouble> crowbar;
    Weak<MenuDouble> menu;
    Weak<PuzzleDouble> puzzle;
    Weak<ScriptDouble> script;
    Weak<MessageDouble> message;
    // The shared tree the screens were built from.
    Weak<TERenderNode> lastRoot;

private:
    template <class T>
    static Ref<T> keep(Weak<T>& slot, Ref<T> made) {
        // The parameter still owns the object here, so the weak reference is taken from a live
        // one. After the return the caller holds the only strong reference, and dropping it
        // destroys the double and empties the slot.
        slot = Weak<T>(made.get());
        return made;
    }

    CallLog& log_;
    bool doubleDialogEngine_;
};

}  // namespace game_test
