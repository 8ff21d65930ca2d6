#pragma once
#include <string>

#include "platform/Object.h"

// The language of the game. For now only the current locale name, which the
// localized bundle lookup reads.
class GameEngine_Localization : public Object {
public:
    GameEngine_Localization();
    ~GameEngine_Localization() override;

    // The process-wide instance, set by the constructor; null when none exists.
    static GameEngine_Localization* instance();

    const std::string& locale() const { return locale_; }
    void setLocale(const std::string& name) { locale_ = name; }

    // Lifecycle hooks the engine forwards.
    void applicationDidFinishLaunching();
    void loadInitialLocale();
    void didReceiveMemoryWarning();

private:
    std::string locale_;
};
