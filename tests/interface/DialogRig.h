/*
 * Turns one list of questions into a playable dialogue: sceneOf builds the zones and actions,
 * textsOf the entries with their wording, and writeDialog stores the two side by side. DialogRig
 * then loads it with Answer::done as the completion, so answer->count tells how often the screen
 * has reported its close. A test goes on by tapping view idents, running frames through settle and
 * ending a reply with finishDialogue. Files have to be written before the load that reads them,
 * and input must be free again when the test ends.
 */
#pragma once
// The choice dialogue on the real flow controller: picture scenes
// ("Dialog<ident>") and the synonym table written into the test bundle with
// their verbs and lines, an "InterfaceDialog" node file of plain quads, the
// dialogue player a double that the test ends by hand.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RunnerRig.h"
#include "interface/InterfaceDialog.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"

namespace dialog_test {

using runner_test::Action;
using runner_test::Line;
using runner_test::Mesh;
using runner_test::Scene;
using runner_test::Zone;

// One action of a picture scene or of the synonym table.
struct Question {
    // Questions with the same zone name end up in one zone, wherever they stand in the list.
    std::string zone;
    std::string ident;
    std::string verb;
    std::optional<std::string> condition{};
    // Assignments and commands parted by commas, as in "Coffee=1,EXITDIALOG=1".
    std::optional<std::string> variable{};
    bool dialog = true;  // one line of text
};

inline Scene sceneOf(const std::vector<Question>& questions, bool withPicture = true) {
    Scene s;
    if (withPicture) s.meshes.push_back(Mesh{"Picture"});
    for (const Question& q : questions) {
        // Looked up anew for each question, because adding a zone can move the vector's elements
        // and leave an older pointer dangling.
        Zone* zone = nullptr;
        for (Zone& z : s.zones)
            if (z.ident == q.zone) zone = &z;
        if (!zone) {
            s.zones.push_back(runner_test::script(q.zone, {}));
            zone = &s.zones.back();
        }
        Action a{q.ident, q.condition, q.variable};
        // Without a line the action has no reply to speak, which suits a synonym that only passes
        // the search on.
        if (q.dialog) a.lines.push_back(Line{"Reply " + q.ident});
        zone->actions.push_back(a);
    }
    return s;
}

inline std::string textsOf(const std::vector<Question>& questions) {
    PlistDict d;
    for (const Question& q : questions) {
        d.set(q.zone + "_ZoneName", q.zone);
        // The keys have to be built from the same zone and ident as the scene's actions: Q0 of
        // zone Ask has its verb under Ask_Q0_ActionVerb.
        d.set(q.zone + "_" + q.ident + "_ActionVerb", q.verb);
        if (q.dialog) d.set(q.zone + "_" + q.ident + "_Line1_DialogLine_Dialog", "Reply " + q.ident);
    }
    return scene_test::gameDataFile(Data(*PlistValue(std::move(d)).toBinary()));
}

// `count` questions "Q0" ... of zone "Ask", verbs "Question 0" ...
inline std::vector<Question> questions(int count, const std::string& zone = "Ask") {
    std::vector<Question> q;
    for (int i = 0; i < count; ++i)
        q.push_back({zone, "Q" + std::to_string(i), "Question " + std::to_string(i)});
    return q;
}

class Answer : public Object {
public:
    void done() {
        ++count;
        // The count is raised first, so a probe already sees this completion included. An empty
        // probe is skipped.
        if (probe) probe();
    }
    int count = 0;
    std::function<void()> probe;
};

class DialogRig : public runner_test::FlowRunnerRig<> {
public:
    static constexpr const char* kNodes[] = {"Keyboard", "TitleBox", "Left", "LeftUp", "LeftDown", "Cursor"};

    void SetUp() override {
        writeInterface({});
        show("Office", Scene{});
    }
    // A lock left over from a dialogue that was not closed fails the test here, even if its own
    // checks passed.
    void TearDown() override { EXPECT_EQ(engine->userInteraction(), 0) << "every lock is given back"; }

    // The node file; the names in `missing` are left out.
    void writeInterface(const std::vector<std::string>& missing) {
        std::vector<Ref<mesh_test::Record>> childs;
        // Adds one node with its anchor to the root's children, or nothing at all if the name is
        // among the missing.
        auto add = [&](const std::string& name, float w, float h, CGPoint at) {
            for (const std::string& m : missing)
                if (m == name) return;
            auto node = portrait_test::layerNode({name.c_str(), 0, 0, static_cast<int>(w), static_cast<int>(h), 0x8410});
            auto anchor = mesh_test::record("TEAnchor");
            anchor->floats = {{"AnchorSizeW", w},     {"AnchorSizeH", h},       {"AnchorScaleX", 1},
                              {"AnchorScaleY", 1},    {"AnchorPositionX", at.x}, {"AnchorPositionY", at.y},
                              {"AnchorDepthRatio", 1}};
            anchor->ints["AnchorDepth"] = 1;
            node->objects["RenderNodeAnchor"] = anchor;
            childs.push_back(node);
        };
        add("Keyboard", 480, 300, {0, 0});
        add("TitleBox", 300, 40, {90, 0});
        add("Left", 30, 240, {0, 40});
        add("LeftUp", 250, 30, {0, 280});
        add("LeftDown", 250, 30, {0, 10});
        add("Cursor", 40, 30, {0, 100});
        for (int k = InterfaceDialog::kViewKeyFirst; k <= InterfaceDialog::kViewKeyLast; ++k) {
            // The three special keys have names of their own and the others are named after their
            // character, so ident 18 takes the first of kKeyCharacters.
            std::string name = k == InterfaceDialog::kViewKeySpace    ? "keySpace"
                               : k == InterfaceDialog::kViewKeyDelete ? "keyDelete"
                               : k == InterfaceDialog::kViewKeyEnter  ? "keyEnter"
                                                                      : std::string("key") +
                                                                            InterfaceDialog::kKeyCharacters[k - 18];
            // Each key is written at the origin with one size. The dialogue itself moves and
            // scales the nodes to fit the key views.
            add(name, 30, 40, {0, 0});
        }
        auto root = portrait_test::rootOf(childs);
        bundle.write("InterfaceDialog.dat", portrait_test::containerOf(root.get()));
    }

    void writeDialog(const std::string& name, const std::vector<Question>& q, bool withPicture = true) {
        bundle.write(name + ".dat", scene_test::gameDataFile(runner_test::sceneArchive(sceneOf(q, withPicture))));
        // The texts go into a file of their own beside the scene, with the language in its name.
        bundle.write(name + "-French.dat", textsOf(q));
    }
    void open(const std::vector<Question>& q, const std::string& ident = "Secretary") {
        writeDialog("Dialog" + ident, q);
        // The load gets the bare ident, while the file's name has Dialog in front of it.
        choice()->loadDialog(ident, answer.get(), selector(&Answer::done));
    }
    // Opens and waits until the list takes taps.
    void openAndSettle(const std::vector<Question>& q) {
        open(q);
        settle();
    }
    // Frames until input is free again; the frames it took.
    int settle(int limit = 600) {
        int n = 0;
        while (engine->userInteraction() != 0 && n < limit) {
            run(1);
            ++n;
        }
        return n;
    }

    TEView* view(int ident) const { return engine->viewWithIdent(ident); }
    TEString* string(int ident) const { return TileStringEngine::getInstance()->stringWithIdent(ident); }
    void tap(int ident) {
        TEView* v = view(ident);
        // A failed assertion leaves only this helper, so the calling test goes on after a missing
        // view.
        ASSERT_NE(v, nullptr) << "view " << ident;
        // The handler is called directly, with no finger going down before it.
        now([&] { choice()->viewTouchUpInside(v); });
    }
    int rows() const {
        int n = 0;
        for (int i = 0; i < InterfaceDialog::kMaxRows; ++i) n += view(InterfaceDialog::kViewRowFirst + i) != nullptr;
        return n;
    }
    // The frame of the first timeline entry `entry`, -1 without one.
    int frameOf(const std::string& entry) const {
        // An entry is the frame's number, a space and the text, so "99 lock 0" gives 99 for "lock
        // 0". Later entries with the same text are not looked at.
        for (const std::string& t : timeline)
            if (t.substr(t.find(' ') + 1) == entry) return std::stoi(t.substr(0, t.find(' ')));
        return -1;
    }
    // Plays the dialogue that is running to its end.
    void finishDialogue() {
        // Ending a reply that never started would hide a mistake in the test, so one has to be
        // playing.
        ASSERT_TRUE(player()->playing);
        now([&] { player()->finish(); });
    }

    // Kept for the whole test, so the count grows over all the dialogues opened in it.
    Ref<Answer> answer = makeRef<Answer>();
};

}  // namespace dialog_test
