#pragma once
// A condition string of scene content: pieces "KEY=VALUE" joined by ",". It
// tests game variables (evaluate), sets them (apply) and carries the commands
// of an action (the command keys, read with action() or a shortcut). The text
// is split literally, without trimming, quoting or escaping; a piece is well
// formed only when it holds exactly one "=".
//
// Variables are read and written through the scene that holds the condition;
// a condition without its scene reads every variable as missing and writes
// nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KeyedArchive.h"

class TECondition : public Coding {
public:
    TECondition() = default;
    ~TECondition() override;

    // Coding: "ConditionScene" and "ConditionContent"; a missing key reads nil.
    bool initWithCoder(KeyedUnarchiver& coder) override;
    const char* archiveClassName() const override { return "TECondition"; }
    // Releases the scene back reference; a second call does nothing.
    void unload() override;

    // The scene whose archive holds the condition (not its class: only whether
    // it is there matters here), and the text; nil when not archived.
    Object* scene() const { return scene_.get(); }
    const std::optional<std::string>& content() const { return content_; }

    // YES when every piece is well formed and every variable piece's value
    // equals the variable's value string exactly; command pieces are skipped.
    // NO for a nil content.
    bool evaluate() const;
    // Stores every well-formed variable piece, in order; skips the rest.
    void apply() const;
    // The value of the first well-formed piece whose key equals `key` ignoring
    // case; nothing when there is none.
    std::optional<std::string> action(std::string_view key) const;

    // One of the 17 command keys, ignoring case.
    static bool specialKey(std::string_view key);

    std::optional<std::string> actionMusic() const { return action("MUSIC"); }
    std::optional<std::string> actionMovie() const { return action("MOVIE"); }
    std::optional<std::string> actionItem() const { return action("ITEM"); }
    std::optional<std::string> actionGoto() const { return action("GOTO"); }
    std::optional<std::string> actionGameOver() const { return action("GAMEOVER"); }
    std::optional<std::string> actionDialog() const { return action("DIALOG"); }
    std::optional<std::string> actionDialogWait() const { return action("DIALOGWAIT"); }
    std::optional<std::string> actionWait() const { return action("WAIT"); }
    std::optional<std::string> actionExitDialog() const { return action("EXITDIALOG"); }
    std::optional<std::string> actionRandomDialog() const { return action("RANDOMDIALOG"); }
    std::optional<std::string> actionNoCharacter() const { return action("NOCHARACTER"); }
    std::optional<std::string> actionNoBlur() const { return action("NOBLUR"); }
    std::optional<std::string> actionCrowbar() const { return action("CROWBAR"); }
    std::optional<std::string> actionCellphoneMessage() const { return action("CELLPHONEMESSAGE"); }
    std::optional<std::string> actionCustom() const { return action("CUSTOM"); }
    std::optional<std::string> actioniTunes() const { return action("ITUNES"); }
    // The command an action runner carries out of an action's variable: the
    // first present of CELLPHONEMESSAGE, ITEM, MOVIE, WAIT, GAMEOVER, GOTO,
    // DIALOG and ITUNES; the others are ignored.
    struct Command {
        std::string key;
        std::string value;
    };
    std::optional<Command> runnerCommand() const;

    // Not a command: the item an action accepts, tested against "USE".
    std::optional<std::string> conditionUse() const { return action("USE"); }

private:
    // The content split once when decoded (it never changes afterwards).
    struct Piece {
        std::string key;
        std::string value;
        bool command = false;
    };
    void split();

    Ref<Object> scene_;  // back reference to the holding scene
    std::optional<std::string> content_;
    std::vector<Piece> pieces_;  // the well-formed pieces, in order
    bool wellFormed_ = false;    // content present and every piece well formed
};
