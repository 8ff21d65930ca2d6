// The torn message inside the real menu, flow controller and runner on the
// fixed-step clock: the placing rule, the pieces found by name, the start and
// stop sequences frame by frame, dragging and turning with several fingers,
// cancelled and early touches, the last placement through the full note's
// description to its 3D view, the puzzle destroyed half-way, and archives
// that lack pieces, the background or the ring.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../interface/InterfaceArt.h"
#include "../interface/MenuItem3dRig.h"
#include "../interface/RunnerRig.h"
#include "engine/GameEngine.h"
#include "interface/InterfaceMenu.h"
#include "minigames/MiniGameMessage.h"
#include "platform/Settings.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"

#include "tests/support/TrackedFingers.h"

namespace {

using runner_test::Action;
using runner_test::Line;
using runner_test::Scene;
using Message = MiniGameMessage;

// Hands the menu its puzzle and keeps a weak reference to it, so a test can watch the puzzle
// without keeping it alive. An empty `made` therefore means that no puzzle has been made yet or
// that the last one has been destroyed.
class MessageFactory : public runner_test::ScreensFactory {
public:
    using ScreensFactory::ScreensFactory;
    Ref<MessagePuzzle> makeMessagePuzzle() override {
        // With `maker` off the menu gets null, which the third round of the no-puzzle test relies
        // on; `made` is left as it was.
        if (!maker) return nullptr;
        Ref<MiniGameMessage> m = MiniGameMessage::make();
        made = Weak<MiniGameMessage>(m.get());
        return m;
    }
    bool maker = true;
    Weak<MiniGameMessage> made;
};

// What the test archive contains; a default one is complete. `missing` takes full node names such
// as "MessagePiece12", compared exactly, so a misspelt name leaves nothing out.
struct ArchiveSpec {
    bool background = true, ring = true;
    std::vector<std::string> missing{};
};

// Pieces of 40 x 40 points at their places, the ring 224 across, all on one
// paper texture; the background on its own.
Data messageArchive(const ArchiveSpec& spec) {
    using namespace effects_test;
    auto paper = textureRecord(solid(8, 8, {236, 230, 210, 255}));
    auto desk = textureRecord(solid(8, 8, {60, 40, 30, 255}));
    // The anchor point sits at half the width and height, so a node's position is its centre. The
    // tests count on this when they put a finger at `position()` or compare a position with
    // `pieceReferencePosition`.
    auto centred = [](float w, float h, CGPoint at) {
        auto a = anchorRecord(w, h, at.x, at.y);
        a->floats["AnchorAnchorX"] = 0.5;
        a->floats["AnchorAnchorY"] = 0.5;
        return a;
    };
    std::vector<Ref<Object>> children;
    if (spec.background)
        children.push_back(meshNodeRecord("Background", {frameRecord(quadSplitRecord(desk, 0, 0, 480, 320))},
                                          anchorRecord(480, 320)));
    if (spec.ring)
        for (const char* name : {"RotationRing", "RotationRingReflection"})
            children.push_back(meshNodeRecord(name, {frameRecord(quadSplitRecord(paper, 0, 0, 224, 224))},
                                              centred(224, 224, {240, 160})));
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r) {
            // Column then row, four rows to a column: c = 1 and r = 2 give "MessagePiece12",
            // placed at reference index 4 * 1 + 2 = 6.
            const std::string name = "MessagePiece" + std::to_string(c) + std::to_string(r);
            if (std::find(spec.missing.begin(), spec.missing.end(), name) != spec.missing.end()) continue;
            children.push_back(meshNodeRecord(name, {frameRecord(quadSplitRecord(paper, 0, 0, 40, 40))},
                                              centred(40, 40, Message::pieceReferencePosition(4 * c + r))));
        }
    return gameData(*nodeRecord("MiniGameMessage", children));
}

class TornRig : public runner_test::FlowRunnerRig<MessageFactory> {
public:
    // Saves go to a Documents folder inside the test's own bundle. The game is released before the
    // Misc scene is replaced and allocated again afterwards, so it starts with the two item
    // scripts in place. The heap is put in the inventory last, after the state reset.
    TornRig() {
        savedDocuments_ = platformSettings().documentsPath;
        platformSettings().documentsPath = bundle.file("Documents");
        std::error_code ec;
        // The error code keeps a failed copy from throwing; the result is not looked at here.
        std::filesystem::copy_file(interface_test::demoBundleFile("InterfaceItems.dat"), bundle.file("InterfaceItems.dat"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        Scene misc;
        // Each script leaves a trace the tests can wait for: the heap's description sets
        // `heapread`, the full note's front sets `fullread`. Only the full note has a line to
        // speak, so tests that go that far must finish a dialogue.
        misc.zones = {runner_test::script("ITEMACTION", {Action{"Heap", std::string("MessageHeap"), std::string("heapread=1")},
                                                         Action{"FullFront", std::string("MessageFull,FRONT"),
                                                                std::string("fullread=1"), {Line{"Pieced together."}}}})};
        flow->releaseGame();
        writeScene("Misc", misc);
        flow->allocGame();
        flow->resetGameState();
        for (const char* item : {"MessageHeap", "MessageFull"}) bundle.write(std::string(item) + ".dat", item3d_test::cardArchive(item3d_test::Card::Mesh).view());
        writeArchive({});
        show("A", item3d_test::room());
        flow->setVariable("ItemMessageHeap", 1);
    }
    // The settings are shared by the whole process, so the old path has to come back before
    // another test runs.
    ~TornRig() override { platformSettings().documentsPath = savedDocuments_; }

    void writeArchive(const ArchiveSpec& spec) { bundle.write("MiniGameMessage.dat", messageArchive(spec).view()); }
    InterfaceMenu& m() const { return *menu(); }
    // Null before the menu has made a puzzle and again once it is destroyed. Tests that read the
    // puzzle after the menu lets go of it take a `Ref` first.
    MiniGameMessage* puzzle() const { return factory->made.get(); }
    // Zero means input is free; each lock takes one off, so a single lock reads -1.
    int lock() const { return engine->userInteraction(); }

    // The menu open on the heap's 3D view.
    void viewHeap() {
        // A fatal assertion in a helper returns from the helper alone, so the calling test goes on
        // after a failure here.
        ASSERT_TRUE(m().autoOpenMenu());
        // Waits for the inventory to be up and its lock given back, with a limit of 120 frames so
        // that a stuck menu fails the test instead of hanging it.
        for (int i = 0; i < 120 && (m().currentMenu() != 2 || lock() != 0); ++i) run(1);
        // The item is named before the switch to panel 3, the 3D view that is to show it.
        m().setInventoryItem3dName(std::string("MessageHeap"));
        m().switchPanel(3, false);
        for (int i = 0; i < 60 && lock() != 0; ++i) run(1);
        ASSERT_EQ(m().currentMenu(), 3u);
    }
    // The heap's description tapped; the puzzle comes up and takes touches.
    void play() {
        viewHeap();
        Ref<Touch> t = down(190, 180);
        up(t, 190, 180);
        // State 3 alone is not enough: the lock must be back at 0 too, or the engine would hold
        // back the touches that follow.
        for (int i = 0; i < 400 && !(puzzle() && puzzle()->state() == 3 && lock() == 0); ++i) run(1);
        ASSERT_NE(puzzle(), nullptr);
        ASSERT_EQ(puzzle()->state(), 3u);
        ASSERT_EQ(lock(), 0);
    }
    // The piece must exist: `pieceWithIndex` gives null for one the archive lacks.
    TEAnchor* anchor(int index) const { return puzzle()->pieceWithIndex(index)->anchor(); }
    // Puts piece `index` at a point and turn at once.
    void lay(int index, CGPoint at, float rotation) {
        // No touch is involved, so the piece is not tested against its place. That takes a later
        // release or a direct call to `validatePiece`.
        anchor(index)->setPosition(at);
        anchor(index)->setRotation(rotation);
    }
    // A finger drags the piece from where it lies to `to` in one move and lifts.
    void dragPiece(int index, CGPoint to) {
        // The finger lands on the piece's centre, so the piece ends with its centre at `to`.
        // Pieces or a ring nearby could answer the same touch, which is why most tests clear the
        // stage first.
        const CGPoint from = anchor(index)->position();
        Ref<Touch> t = down(from.x, from.y);
        move(t, to.x, to.y);
        up(t, to.x, to.y);
    }
    // Every piece out of the way, in the top right corner.
    void clearStage() {
        // Positions alone change: the turns from the scatter stay, so a test that needs an upright
        // piece has to lay it itself.
        for (const Ref<TERenderMesh>& piece : puzzle()->messagePieces()) piece->anchor()->setPosition({440, 40});
    }
    // Moves several touches in one event.
    void moveAll(const std::vector<std::pair<Ref<Touch>, CGPoint>>& moves) {
        TouchSet moved;
        // The touches keep the order given, and all have their new points before the event goes
        // out. A piece and the ring finger can so move within one event, which separate `move`
        // calls could not show.
        for (const auto& [t, p] : moves) {
            t->moveTo(portrait(p.x, p.y), clock.now());
            moved.push_back(t);
        }
        engine->touchesMoved(moved, event.get());
    }
    // Frames, with each dialogue tapped through, until the full note is held.
    void untilFull() {
        // A playing line is finished at once rather than waited for. The loop ends when the full
        // note is held or after 600 frames, so callers check the variable themselves.
        for (int i = 0; i < 600 && flow->variableValueInteger("ItemMessageFull") == 0; ++i) {
            run(1);
            if (player() && player()->playing) player()->finish();
        }
    }
    // Every piece but those named laid upright at its place and released.
    void placeAllBut(std::vector<int> left) {
        // Walks a copy of the list, so the loop does not depend on what placing a piece does to
        // the original.
        for (const Ref<TERenderMesh>& piece : std::vector<Ref<TERenderMesh>>(puzzle()->messagePieces())) {
            // The index is asked of the piece, not counted: with MessagePiece12 missing, the
            // seventh entry has index 7, not 6.
            const int i = puzzle()->pieceIndex(piece.get());
            if (std::find(left.begin(), left.end(), i) != left.end()) continue;
            // `validatePiece` refuses a piece that is already placed, so the assertion below would
            // fail on one a test placed earlier.
            if (std::find(puzzle()->piecesOkay().begin(), puzzle()->piecesOkay().end(), piece.get()) !=
                puzzle()->piecesOkay().end())
                continue;
            // Three points and four degrees off: inside the limits of ten, but not exact, so the
            // snap has something to do.
            lay(i, {Message::pieceReferencePosition(i).x + 3, Message::pieceReferencePosition(i).y}, 4);
            ASSERT_TRUE(puzzle()->validatePiece(piece.get())) << i;
        }
        // The snap lasts 0.2 s, 12 frames at 60 a second; 20 frames see it finished.
        run(20);
    }

private:
    std::string savedDocuments_;
};

// ---- Rules

TEST(TornMessageRules, PlacedWithinTenDegreesEitherWayRoundAndTenPoints) {
    // Both limits are inclusive: 10 degrees and 10 points pass, 10.1 of either fails. The turn is
    // reduced first, so 365 counts as 5 and 720 as 0, while half a turn either way fails.
    const CGPoint ref{200, 100};
    struct Case {
        float rotation;
        float dx;
        bool placed;
    } cases[] = {
        {-10, 0, true}, {10, 0, true}, {10.1f, 0, false}, {355, 0, true},   // -5: upright, though past a full turn
        {-355, 0, true}, {365, 0, true}, {180, 0, false}, {-180, 0, false}, {720, 0, true},
        {0, 10, true},  {0, 10.1f, false}, {NAN, 0, true},  // a turn that is no number counts as upright
    };
    for (const Case& c : cases)
        EXPECT_EQ(Message::isPlaced(c.rotation, {ref.x + c.dx, ref.y}, ref), c.placed) << c.rotation << " " << c.dx;
    // Eight points along each axis would pass if the axes were tested apart. The rule takes the
    // straight distance, the root of 64 + 64.
    EXPECT_FALSE(Message::isPlaced(0, {ref.x + 8, ref.y + 8}, ref)) << "11.3 points away";
    // The reduced turn lies above -180 and up to 180: 355 - 360 = -5 and -355 + 360 = 5. Both half
    // turns come out as 180, so the same pose has one value.
    EXPECT_FLOAT_EQ(Message::reducedRotation(355), -5);
    EXPECT_FLOAT_EQ(Message::reducedRotation(-355), 5);
    EXPECT_FLOAT_EQ(Message::reducedRotation(180), 180);
    EXPECT_FLOAT_EQ(Message::reducedRotation(-180), 180);
}

TEST(TornMessageRules, TheIndexComesFromTheLastTwoDigits) {
    // The index is four times the first digit plus the second, so "MessagePiece12" gives 4 * 1 + 2
    // = 6. The first digit may be 0 to 2 and the second 0 to 3. A digit too few or too many gives
    // -1, and so does a wrong beginning, even at the right length with good digits.
    const std::pair<const char*, int> cases[] = {
        {"MessagePiece00", 0}, {"MessagePiece03", 3}, {"MessagePiece10", 4}, {"MessagePiece12", 6},
        {"MessagePiece23", 11}, {"MessagePiece30", -1}, {"MessagePiece04", -1}, {"MessagePiece0", -1},
        {"MessagePiece000", -1}, {"MessagePieceA0", -1}, {"Background", -1}, {"", -1}, {"Xessagepiece00", -1},
    };
    for (const auto& [name, index] : cases) EXPECT_EQ(Message::pieceIndexFromName(name), index) << name;
    EXPECT_EQ(Message::pieceReferencePosition(0), (CGPoint{180, 250}));
    EXPECT_EQ(Message::pieceReferencePosition(5), (CGPoint{262, 190}));
    EXPECT_EQ(Message::pieceReferencePosition(11), (CGPoint{299, 76}));
    // An index outside 0 to 11 gives the origin instead of reading past the table, so a caller
    // cannot tell a bad index from the result alone.
    EXPECT_EQ(Message::pieceReferencePosition(12), (CGPoint{0, 0}));
    EXPECT_EQ(Message::pieceReferencePosition(-1), (CGPoint{0, 0}));
}

// ---- Loading

class TornMessage : public TornRig {};

TEST_F(TornMessage, ThePiecesComeInIndexOrderWithTheRingHidden) {
    testing::internal::CaptureStderr();
    // Made directly, without the menu, so the puzzle is seen as loaded: state 0, nothing placed
    // and no scatter yet.
    Ref<Message> made = Message::make();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(made, nullptr);
    // Searching backwards from position 0 can match only at the start, so this tests that the log
    // begins with the load line.
    EXPECT_EQ(log.rfind("load MiniGameMessage = ", 0), 0u) << log;
    ASSERT_EQ(made->messagePieces().size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(made->pieceIndex(made->messagePieces()[static_cast<size_t>(i)].get()), i);
        EXPECT_EQ(made->messagePieces()[static_cast<size_t>(i)]->name(),
                  "MessagePiece" + std::to_string(i / 4) + std::to_string(i % 4));
    }
    EXPECT_EQ(made->piecesToMove().size(), 12u);
    EXPECT_TRUE(made->piecesOkay().empty());
    EXPECT_EQ(made->state(), 0u);
    ASSERT_NE(made->rotationRing(), nullptr);
    // The ring exists from the start but is transparent; it becomes visible when a piece is let go
    // unplaced.
    EXPECT_FLOAT_EQ(made->rotationRing()->alphaFloat(), 0);
    EXPECT_FLOAT_EQ(made->rotationRingReflection()->alphaFloat(), 0);
    EXPECT_EQ(made->background(), made->backgroundMesh());
    EXPECT_NE(made->background(), nullptr);
}

TEST_F(TornMessage, NoArchiveOrNoPiecesOpensNoPuzzleAndTheViewStaysAsAfterAnyDescription) {
    // Three ways to end up without a puzzle: the archive file is gone, the archive holds none of
    // the twelve pieces, or the factory returns null. The player must get the same result each
    // time.
    for (int variant = 0; variant < 3; ++variant) {
        std::vector<std::string> all;
        for (int i = 0; i < 12; ++i) all.push_back("MessagePiece" + std::to_string(i / 4) + std::to_string(i % 4));
        if (variant == 0) std::filesystem::remove(bundle.file("MiniGameMessage.dat"));
        if (variant == 1) writeArchive({true, true, all});
        factory->maker = variant != 2;
        testing::internal::CaptureStderr();
        viewHeap();
        Ref<Touch> t = down(190, 180);
        up(t, 190, 180);
        run(120);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(m().miniGameMessage(), nullptr) << variant;
        EXPECT_NE(log.find("no torn-message puzzle"), std::string::npos) << log;
        // The description's own action has still run, so failing to open the puzzle costs the
        // player nothing else.
        EXPECT_EQ(flow->variableValueInteger("heapread"), 1);
        EXPECT_TRUE(m().buttonEnabled()) << "the heap's buttons come back";
        EXPECT_EQ(m().currentMenu(), 3u);
        EXPECT_EQ(lock(), 0);
        // Undoes this round for the next: `heapread` must start at 0 to prove anything again, the
        // menu must be closed for `viewHeap` to open it, and the archive must be whole. `maker` is
        // set afresh in each round.
        flow->setVariable("heapread", 0);
        m().closeMenu();
        run(120);
        writeArchive({});
    }
}

TEST_F(TornMessage, AMissingPieceIsLeftOutAndTheOthersComplete) {
    writeArchive({true, true, {"MessagePiece12"}});
    testing::internal::CaptureStderr();
    play();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no MessagePiece12, left out"), std::string::npos) << log;
    // The list closes up around the gap while indices keep their meaning: index 6 finds nothing,
    // and list position 6 holds the piece with index 7.
    ASSERT_EQ(puzzle()->messagePieces().size(), 11u);
    EXPECT_EQ(puzzle()->pieceWithIndex(6), nullptr);
    EXPECT_EQ(puzzle()->pieceIndex(puzzle()->messagePieces()[6].get()), 7);
    // Eleven placed pieces have to finish the puzzle; a fixed count of twelve would leave it
    // unsolvable with this archive.
    placeAllBut({});
    untilFull();
    EXPECT_EQ(flow->variableValueInteger("ItemMessageFull"), 1);
}

TEST_F(TornMessage, NoBackgroundOrRingStillPlays) {
    writeArchive({false, false});
    play();
    EXPECT_EQ(puzzle()->background(), nullptr);
    EXPECT_EQ(puzzle()->rotationRing(), nullptr);
    clearStage();
    // The piece is let go at (400, 100), far from its place at (180, 250), so it stays unplaced
    // and becomes the ring's piece.
    lay(0, {300, 100}, 0);
    dragPiece(0, {400, 100});
    EXPECT_EQ(puzzle()->rotationRingPiece(), puzzle()->pieceWithIndex(0)) << "the ring's place is kept without its art";
    run(2);
    // Earlier calls are dropped so that the count covers this one drawing pass.
    gl.clear();
    m().renderAbove();
    EXPECT_EQ(gl.count("glDrawElements"), 1) << "the pieces' batch alone";
    // Twelve quads of two triangles, six indices each: 72 in one draw call.
    EXPECT_EQ(puzzle()->piecesBatch()->primitiveCount(), 12u * 6);
    placeAllBut({});
    untilFull();
    EXPECT_EQ(flow->variableValueInteger("ItemMessageFull"), 1);
}

// ---- Start and stop, frame by frame

TEST_F(TornMessage, TheStartAndStopTakeASecondEachWayWithInputLocked) {
    viewHeap();
    Ref<Touch> t = down(190, 180);
    up(t, 190, 180);
    std::vector<std::pair<int, uint32_t>> states;
    // Stays -1 until the puzzle exists; from then on frames are counted from the one in which it
    // was first seen.
    int started = -1;
    for (int f = 0; f < 300; ++f) {
        run(1);
        if (!puzzle()) continue;
        if (started < 0) started = frameNumber;
        // Notes a state only when it differs from the last, with the frame it was first seen in,
        // so the list shows both order and timing.
        if (states.empty() || states.back().second != puzzle()->state()) states.push_back({frameNumber - started, puzzle()->state()});
        if (puzzle()->state() == 3 && lock() == 0) break;
        EXPECT_NE(lock(), 0) << "frame " << frameNumber;
    }
    // Made in the frame the description ends: 1 s to black, 1 s back, each
    // completion in the frame after its fade ended.
    const std::vector<std::pair<int, uint32_t>> expected{{0, 1}, {60, 2}, {121, 3}};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(m().currentMenu(), 2u) << "the inventory behind the puzzle";
    EXPECT_NE(engine->viewWithIdent(InterfaceMenu::kViewBack), nullptr) << "the back button";
    EXPECT_FALSE(m().buttonEnabled());
    // The scatter: every piece in the left band, upright no more.
    for (const Ref<TERenderMesh>& piece : puzzle()->messagePieces()) {
        // With turns from 90 to 270 degrees no scattered piece can count as upright, so none is
        // solved by chance. The 0.01 margins allow for rounding in the floats.
        const CGPoint p = piece->anchor()->position();
        EXPECT_GE(p.x, 50 - 0.01f);
        EXPECT_LE(p.x, 90 + 0.01f);
        EXPECT_GE(p.y, 100 - 0.01f);
        EXPECT_LE(p.y, 220 + 0.01f);
        EXPECT_GE(piece->anchor()->rotation(), 90 - 0.01f);
        EXPECT_LE(piece->anchor()->rotation(), 270 + 0.01f);
    }

    // The menu drops its puzzle when the stop sequence ends; this reference keeps it alive so that
    // its last state can be read.
    Ref<MiniGameMessage> held(puzzle());
    run(30);
    m().buttonBackTouchUpInside();
    states.clear();
    started = frameNumber;
    for (int f = 0; f < 300 && m().miniGameMessage(); ++f) {
        if (states.empty() || states.back().second != held->state()) states.push_back({frameNumber - started, held->state()});
        run(1);
    }
    // State 5 lasts 123 - 62 = 61 frames, as state 2 did on the way in (121 - 60). The final state
    // 0 is missing from the list because the loop ends once the menu has let go of the puzzle.
    EXPECT_EQ(states, (std::vector<std::pair<int, uint32_t>>{{0, 4}, {62, 5}}));
    EXPECT_EQ(held->state(), 0u);
    EXPECT_EQ(frameNumber - started, 123);
    EXPECT_EQ(m().miniGameMessage(), nullptr);
    EXPECT_EQ(lock(), 0);
    EXPECT_TRUE(m().buttonEnabled());
    EXPECT_EQ(engine->viewWithIdent(InterfaceMenu::kViewBack), nullptr);
    EXPECT_TRUE(std::filesystem::exists(bundle.file("Documents/gameState0"))) << "autosaved";
    EXPECT_EQ(flow->variableValueInteger("ItemMessageHeap"), 1) << "left unsolved";
}

TEST_F(TornMessage, TouchesDuringTheFadesGrabNothing) {
    viewHeap();
    Ref<Touch> t = down(190, 180);
    up(t, 190, 180);
    std::vector<uint32_t> seen;
    for (int f = 0; f < 300; ++f) {
        run(1);
        if (!puzzle()) continue;
        const uint32_t s = puzzle()->state();
        if (seen.empty() || seen.back() != s) {
            seen.push_back(s);
            // From state 3 on a touch may take a piece, so the probing has to stop here.
            if (s == 3) break;
            for (const Ref<TERenderMesh>& piece : puzzle()->messagePieces()) {
                // Straight to the puzzle, past the lock the engine holds.
                Ref<Touch> f1 = makeRef<Touch>(portrait(piece->anchor()->position().x, piece->anchor()->position().y), clock.now());
                // Calling the puzzle itself tests its own state check; sent through the engine,
                // the touch would be stopped by the lock and prove nothing about the puzzle.
                Event e({f1});
                puzzle()->touchesBegan({f1}, &e);
            }
            EXPECT_TRUE(puzzle()->arrayOfPieces().empty()) << "state " << s;
        }
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
    Ref<MiniGameMessage> held(puzzle());
    // The lock may outlast the change to state 3 by a little, and the back button is meant to be
    // pressed with input free.
    for (int f = 0; f < 10 && lock() != 0; ++f) run(1);
    m().buttonBackTouchUpInside();
    // The same probe on the way out, in both closing fades. `held` keeps the puzzle valid
    // throughout.
    for (uint32_t wanted : {4u, 5u}) {
        for (int f = 0; f < 200 && held->state() != wanted; ++f) run(1);
        ASSERT_EQ(held->state(), wanted);
        for (const Ref<TERenderMesh>& piece : held->messagePieces()) {
            Ref<Touch> f1 = makeRef<Touch>(portrait(piece->anchor()->position().x, piece->anchor()->position().y), clock.now());
            Event e({f1});
            held->touchesBegan({f1}, &e);
        }
        EXPECT_TRUE(held->arrayOfPieces().empty()) << "state " << wanted;
    }
}

// ---- Dragging and turning

TEST_F(TornMessage, TwoPiecesAtOnceAndAThirdFingerTurnsTheRingPieceAsItMoves) {
    play();
    clearStage();
    lay(0, {100, 100}, 0);
    lay(1, {300, 100}, 0);
    // The ring on piece 0: dragged a little and let go.
    Ref<Touch> a = down(100, 100);
    // A short drag away from the piece's place: letting it go unplaced is what brings the ring to
    // it.
    move(a, 110, 100);
    up(a, 110, 100);
    ASSERT_EQ(puzzle()->rotationRingPiece(), puzzle()->pieceWithIndex(0));
    // Gives the ring time to fade in; it settles at 0.8, not fully opaque.
    run(20);
    EXPECT_NEAR(puzzle()->rotationRing()->alphaFloat(), 0.8f, 1e-4f);
    EXPECT_EQ(puzzle()->rotationRing()->anchor()->position(), (CGPoint{110, 100}));

    // Two fingers carry two pieces; the ring stays on piece 0.
    Ref<Touch> f0 = down(110, 100);
    Ref<Touch> f1 = down(300, 100);
    ASSERT_EQ(puzzle()->arrayOfPieces().size(), 2u);
    EXPECT_EQ(puzzle()->rotationRingPiece(), puzzle()->pieceWithIndex(0));
    // Each finger moves its own piece by its own step, (10, 10) and (10, -10), within a single
    // event.
    moveAll({{f0, {120, 110}}, {f1, {310, 90}}});
    EXPECT_EQ(anchor(0)->position(), (CGPoint{120, 110}));
    EXPECT_EQ(anchor(1)->position(), (CGPoint{310, 90}));
    EXPECT_EQ(puzzle()->piecesToMove().back(), puzzle()->pieceWithIndex(1)) << "the last taken lies on top";

    // A third finger on the ring, 90 points right of its centre.
    Ref<Touch> ring = down(210, 110);
    EXPECT_EQ(puzzle()->rotationRingTouch(), ring.get());
    EXPECT_EQ(puzzle()->arrayOfPieces().size(), 2u);
    // The ring's piece moves up 10 while the ring finger goes a quarter turn
    // counter-clockwise about the moved centre: the turn follows the centre.
    moveAll({{f0, {120, 120}}, {ring, {120, 210}}});
    // The ring finger's offset from the centre was (90, 0) before the event and is (0, 90) after
    // it, both ends taken with the centre of their moment. That is exactly a quarter turn,
    // although the centre itself moved by ten.
    EXPECT_EQ(anchor(0)->position(), (CGPoint{120, 120}));
    EXPECT_NEAR(anchor(0)->rotation(), -90, 1e-3f);
    EXPECT_NEAR(puzzle()->rotationRing()->anchor()->rotation(), -90, 1e-3f);
    EXPECT_EQ(puzzle()->rotationRing()->anchor()->position(), (CGPoint{120, 120}));
    EXPECT_FLOAT_EQ(anchor(1)->rotation(), 0) << "the other piece does not turn";
    // Three more quarter turns go round once; the turn stays below a full one.
    moveAll({{ring, {30, 120}}});
    // The offsets run on through (-90, 0), (0, -90) and back to (90, 0). Four turns of -90 add up
    // to -360, which has to read as 0.
    moveAll({{ring, {120, 30}}});
    moveAll({{ring, {210, 120}}});
    EXPECT_NEAR(anchor(0)->rotation(), 0, 1e-3f);
    // Lifting the ring finger ends the turning but leaves the ring where it is. It changes pieces
    // once the carried ones are let go.
    up(ring, 210, 120);
    EXPECT_EQ(puzzle()->rotationRingTouch(), nullptr);
    EXPECT_EQ(puzzle()->rotationRingPiece(), puzzle()->pieceWithIndex(0));
    up(f0, 120, 120);
    up(f1, 310, 90);
    EXPECT_EQ(puzzle()->rotationRingPiece(), puzzle()->pieceWithIndex(1)) << "onto the last piece let go";
    // Clamped to the screen.
    Ref<Touch> far = down(310, 90);
    move(far, 479, 319);
    // The finger took the piece at its centre, so the piece would follow it to (700, 900); its
    // centre stops at the corner of the 480 x 320 screen.
    move(far, 700, 900);
    EXPECT_EQ(anchor(1)->position(), (CGPoint{480, 320}));
    up(far);
}

TEST_F(TornMessage, TheGrabReachIsHalfAPieceOrTheWholeRing) {
    play();
    clearStage();
    lay(0, {100, 100}, 0);
    lay(1, {300, 100}, 0);
    // Half of 40 is 20, so a finger 21 points away misses and one at exactly 20 takes the piece.
    // The other pieces are too far off to answer.
    Ref<Touch> t = down(121, 100);
    EXPECT_TRUE(puzzle()->arrayOfPieces().empty()) << "21 points from a 40-point piece";
    up(t);
    t = down(120, 100);
    ASSERT_EQ(puzzle()->arrayOfPieces().size(), 1u);
    up(t);
    ASSERT_EQ(puzzle()->rotationRingPiece(), puzzle()->pieceWithIndex(0));
    // The ring's piece is taken within 110 points, except on the ring itself.
    t = down(100, 160);
    // Without the ring this finger would miss by 40 points: the ring widens the reach of its
    // piece.
    ASSERT_EQ(puzzle()->arrayOfPieces().size(), 1u) << "60 points off";
    up(t);
    t = down(100, 173);
    EXPECT_EQ(puzzle()->rotationRingTouch(), nullptr) << "73 points: inside the ring";
    ASSERT_EQ(puzzle()->arrayOfPieces().size(), 1u);
    up(t);
    // Puts the centre back at (100, 100), so the distances below can be read straight from the
    // finger's y.
    lay(0, {100, 100}, 0);
    // From 74 to 110 points, both included, the touch turns the piece rather than carrying it.
    t = down(100, 174);
    EXPECT_EQ(puzzle()->rotationRingTouch(), t.get()) << "74 points: the ring";
    EXPECT_TRUE(puzzle()->arrayOfPieces().empty());
    up(t);
    t = down(100, 210);
    EXPECT_EQ(puzzle()->rotationRingTouch(), t.get()) << "110 points: the ring";
    EXPECT_TRUE(puzzle()->arrayOfPieces().empty());
    up(t);
    t = down(100, 211);
    EXPECT_EQ(puzzle()->rotationRingTouch(), nullptr);
    EXPECT_TRUE(puzzle()->arrayOfPieces().empty());
    EXPECT_EQ(puzzle()->rotationRingPiece(), nullptr) << "a touch on nothing hides the ring";
    up(t);
}

TEST_F(TornMessage, CancelledTouchesNeverPlace) {
    play();
    clearStage();
    const CGPoint ref = Message::pieceReferencePosition(4);
    lay(4, {ref.x + 60, ref.y}, 0);
    Ref<Touch> t = down(ref.x + 60, ref.y);
    move(t, ref.x, ref.y);
    // The piece is upright and exactly on its place, where a lift would have placed it. The cancel
    // lets it go there, neither placed nor moved back.
    cancel(t);
    EXPECT_TRUE(puzzle()->piecesOkay().empty());
    EXPECT_EQ(anchor(4)->position(), ref);
    // Placed with the ring: the ring finger cancelled.
    dragPiece(4, {ref.x + 30, ref.y});
    ASSERT_FALSE(puzzle()->piecesOkay().size());
    ASSERT_EQ(puzzle()->rotationRingPiece(), puzzle()->pieceWithIndex(4));
    // The piece again meets the placing rule, and the finger 90 points away lands on the ring.
    // Cancelling that finger must not place the piece either.
    lay(4, ref, 0);
    Ref<Touch> r = down(ref.x + 90, ref.y);
    ASSERT_EQ(puzzle()->rotationRingTouch(), r.get());
    cancel(r);
    EXPECT_TRUE(puzzle()->piecesOkay().empty());
    EXPECT_EQ(puzzle()->rotationRingTouch(), nullptr);
    // Lifted there, it is placed: dimmed and snapped.
    dragPiece(4, {ref.x + 6, ref.y - 5});
    ASSERT_EQ(puzzle()->piecesOkay().size(), 1u);
    EXPECT_FLOAT_EQ(puzzle()->pieceWithIndex(4)->alphaFloat(), 0.6f);
    run(15);
    EXPECT_EQ(anchor(4)->position(), ref);
}

// A finger lifted while input is locked is never heard to end: its piece is
// let go as on a cancel, unplaced, and the next finger can take it.
TEST_F(TornMessage, AFingerLiftedWhileInputIsHeldLetsGoOfItsPieceUnplaced) {
    play();
    clearStage();
    const CGPoint ref = Message::pieceReferencePosition(4);
    lay(4, {ref.x + 60, ref.y}, 0);
    TrackedFingers fingers{[this] { return clock.now(); }};
    fingers.down(0, {ref.x + 60, ref.y});
    fingers.move(0, ref);
    ASSERT_EQ(puzzle()->arrayOfTouches().size(), 1u);
    // One is taken off and later added back, instead of setting a fixed value, so that locks held
    // by others would keep their count.
    engine->setUserInteraction(engine->userInteraction() - 1);
    fingers.up(0, ref);
    // The lift was not delivered, so it takes a frame for the lost finger to be noticed and its
    // piece let go.
    run(1);
    engine->setUserInteraction(engine->userInteraction() + 1);
    EXPECT_TRUE(puzzle()->arrayOfTouches().empty());
    EXPECT_TRUE(puzzle()->piecesOkay().empty()) << "a lost finger places nothing";

    // The piece goes back to its start so that the second finger does the whole drag; a piece
    // still tied to the first finger would not follow it.
    lay(4, {ref.x + 60, ref.y}, 0);
    fingers.down(1, {ref.x + 60, ref.y});
    fingers.move(1, {ref.x + 6, ref.y - 5});
    fingers.up(1, {ref.x + 6, ref.y - 5});
    EXPECT_EQ(puzzle()->piecesOkay().size(), 1u) << "the next finger takes the piece";
}

// The ring stays off placed pieces, and a placed piece is never placed twice.
TEST_F(TornMessage, APlacedPieceNeitherCarriesTheRingNorPlacesAgain) {
    play();
    clearStage();
    const CGPoint ref = Message::pieceReferencePosition(2);
    lay(2, {ref.x + 50, ref.y}, 355);
    dragPiece(2, ref);
    ASSERT_EQ(puzzle()->piecesOkay().size(), 1u) << "355 degrees counts as -5";
    EXPECT_EQ(puzzle()->rotationRingPiece(), nullptr) << "the last piece let go was placed";
    run(15);
    // The snap ends at 0, not at 355 or 360.
    EXPECT_NEAR(anchor(2)->rotation(), 0, 1e-4f);
    EXPECT_FALSE(puzzle()->validatePiece(puzzle()->pieceWithIndex(2)));
    EXPECT_EQ(puzzle()->piecesOkay().size(), 1u);
    // Even a direct request is refused, so no caller can bring the ring onto a placed piece.
    puzzle()->showRotationRingOnPiece(puzzle()->pieceWithIndex(2));
    EXPECT_EQ(puzzle()->rotationRingPiece(), nullptr);
    Ref<Touch> t = down(ref.x, ref.y);
    EXPECT_TRUE(puzzle()->arrayOfPieces().empty()) << "a placed piece stays put";
    up(t);
    // The last piece placed twice would lock twice.
    placeAllBut({0});
    const int before = lock();
    const CGPoint last = Message::pieceReferencePosition(0);
    lay(0, last, 0);
    // The second call must return false without taking another lock: the puzzle would then hold
    // two where one is expected, and input could stay locked after the end.
    ASSERT_TRUE(puzzle()->validatePiece(puzzle()->pieceWithIndex(0)));
    EXPECT_FALSE(puzzle()->validatePiece(puzzle()->pieceWithIndex(0)));
    EXPECT_EQ(lock(), before - 1);
    EXPECT_EQ(puzzle()->lockUnits(), 1);
}

// ---- The last placement

TEST_F(TornMessage, TheLastPlacementLocksThenTheFullNoteIsDescribedAndShown) {
    play();
    placeAllBut({7});
    Ref<MiniGameMessage> held(puzzle());
    const CGPoint ref = Message::pieceReferencePosition(7);
    // Forty points away and seven degrees off: the drag corrects the position, while the turn is
    // already within ten degrees.
    lay(7, {ref.x + 40, ref.y}, -7);
    const int released = frameNumber;
    dragPiece(7, ref);
    EXPECT_EQ(lock(), -1) << "input locked from the release";
    const int described = runUntil("dialog.startDialogFromAction", 200);
    // Snap 0.2 s (its end in the next frame), then 1.0 s.
    EXPECT_NEAR(described - released, 73, 1) << described - released;
    // Placed pieces were dimmed to 0.6; before the description starts the whole note is back at
    // full opacity.
    for (const Ref<TERenderMesh>& piece : held->messagePieces()) EXPECT_FLOAT_EQ(piece->alphaFloat(), 1.0f);
    for (int i = 0; i < 600 && flow->variableValueInteger("fullread") == 0; ++i) {
        run(1);
        if (player() && player()->playing) player()->finish();
    }
    // The puzzle outlives the spoken line, so the end of its closing is waited for separately.
    for (int i = 0; i < 600 && m().miniGameMessage(); ++i) run(1);
    EXPECT_EQ(m().miniGameMessage(), nullptr);
    // The heap is exchanged for the full note, and the menu now shows the new item in its 3D view.
    EXPECT_EQ(flow->variableValueInteger("ItemMessageHeap"), 0);
    EXPECT_EQ(flow->variableValueInteger("ItemMessageFull"), 1);
    EXPECT_EQ(m().currentMenu(), 3u);
    EXPECT_EQ(m().inventoryItem3dName(), std::optional<std::string>("MessageFull"));
    EXPECT_TRUE(std::filesystem::exists(bundle.file("Documents/gameState0")));
    EXPECT_TRUE(m().buttonEnabled());
    EXPECT_EQ(lock(), 0);
    // The puzzle's own count has to be zero as well as the engine's: a unit left here could be
    // given back a second time later.
    EXPECT_EQ(held->lockUnits(), 0);
    EXPECT_EQ(held->state(), 0u);
}

// ---- Destroyed half-way

TEST_F(TornMessage, ReleasedMidSequenceItGivesBackItsLockAndDropsItsCalls) {
    // The puzzle is destroyed at three moments with a lock held: while it opens, while it closes
    // after the back button, and between the last placement and the success.
    for (int stage = 0; stage < 3; ++stage) {
        if (stage == 0) {
            viewHeap();
            Ref<Touch> t = down(190, 180);
            up(t, 190, 180);
            for (int i = 0; i < 100 && !puzzle(); ++i) run(1);
            ASSERT_NE(puzzle(), nullptr);
        } else {
            play();
        }
        if (stage == 1) m().buttonBackTouchUpInside();
        if (stage == 2) {
            placeAllBut({3});
            lay(3, Message::pieceReferencePosition(3), 0);
            ASSERT_TRUE(puzzle()->validatePiece(puzzle()->pieceWithIndex(3)));
            // Past the snap of 0.2 s but well short of the 73 frames to the description, even with
            // the ten frames that follow.
            run(20);  // in the second before the success
        }
        run(10);
        ASSERT_NE(lock(), 0) << stage;
        flow->releaseGame();
        // The test holds no reference of its own here, so an empty weak reference shows that
        // nothing else kept the puzzle alive.
        EXPECT_EQ(factory->made.get(), nullptr) << "released with the menu";
        EXPECT_EQ(lock(), 0) << stage;
        // Longer than any of the interrupted sequences would have taken, so a delayed call that
        // survived the puzzle would come due in this time and could upset the lock.
        run(200);
        EXPECT_EQ(lock(), 0);
        // The next stage needs a fresh game with the room shown and the heap in the inventory, as
        // the constructor left it.
        flow->allocGame();
        flow->resetGameState();
        show("A", item3d_test::room());
        flow->setVariable("ItemMessageHeap", 1);
    }
}

}  // namespace
