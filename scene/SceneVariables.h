#pragma once
// The game variables as the scene model sees them. The flow controller owns
// the store and installs itself here; scenes and conditions forward every
// variable operation to it. Without a store every read gives "0" and every
// write does nothing.

#include <string>

class SceneVariables {
public:
    virtual ~SceneVariables() = default;

    virtual std::string variableValueString(const std::string& name) const = 0;
    virtual int variableValueInteger(const std::string& name) const = 0;
    // flag YES: the integer value is not 0; flag NO: it is 0.
    virtual bool variable(const std::string& name, bool equalsBoolean) const = 0;
    virtual void setVariable(const std::string& name, const std::string& value) = 0;
    virtual void setVariable(const std::string& name, int value) = 0;
    virtual void removeVariable(const std::string& name) = 0;

    // The one store of the running game; null while none is installed. The
    // installer clears it before it goes away.
    static SceneVariables* current() noexcept { return current_; }
    static void setCurrent(SceneVariables* store) noexcept { current_ = store; }

private:
    static inline SceneVariables* current_ = nullptr;
};
