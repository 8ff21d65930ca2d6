#pragma once
// The puzzle of the scene "CashMachine": the keypad's digits, enter and the
// withdraw key are zones of the scene, whose actions the finger cursor runs;
// this object keeps the digits typed, moves "cashmachinestate" on and
// compares the code with the one in the bundle's "GameSettings.plist"
// ("CashMachineCode"). The screens are the scene's own data. It draws nothing.

#include <optional>
#include <string>

#include "minigames/MiniGameBase.h"
#include "minigames/MiniGameKit.h"

class MiniGameCashMachine : public MiniGameBase<MiniGame> {
public:
    MiniGameCashMachine();
    ~MiniGameCashMachine() override;

    void triggerActionVariables(TEAction* action) override;
    bool isTriggerActionAllowed(TEAction* action, CGPoint touchLocation) override;
    void unload() override;

    const std::string& currentCode() const { return currentCode_; }
    // The code the settings give; none when the file is missing or damaged
    // or the code is not four digits, and then every code is wrong.
    const std::optional<std::string>& storedCode() const { return storedCode_; }

    // The bundle file and its key.
    static constexpr const char* kSettingsFile = "GameSettings";
    static constexpr const char* kCodeKey = "CashMachineCode";
    // The interface sound of every key.
    static constexpr int kKeySound = 3;

private:
    MiniGameKit kit_;
    std::string currentCode_;
    std::optional<std::string> storedCode_;
};
