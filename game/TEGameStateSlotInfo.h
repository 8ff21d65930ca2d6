#pragma once
// The summary of one save slot as the slot pages show it: whether the slot
// holds a game, its preview picture, when it was saved and the play time then.

#include <optional>

#include "platform/Object.h"
#include "platform/PropertyList.h"
#include "render/Texture2D.h"

class TEGameStateSlotInfo : public Object {
public:
    TEGameStateSlotInfo() = default;

    // Back to an empty slot: no picture, no date, no play time.
    void reset();

    bool empty() const { return empty_; }
    void setEmpty(bool empty) { empty_ = empty; }
    Texture2D* screenshot() const { return screenshot_.get(); }
    void setScreenshot(Ref<Texture2D> screenshot) { screenshot_ = std::move(screenshot); }
    const std::optional<PlistDate>& date() const { return date_; }
    void setDate(std::optional<PlistDate> date) { date_ = date; }
    // Seconds.
    double playtime() const { return playtime_; }
    void setPlaytime(double playtime) { playtime_ = playtime; }

private:
    bool empty_ = true;
    Ref<Texture2D> screenshot_;
    std::optional<PlistDate> date_;
    double playtime_ = 0;
};
