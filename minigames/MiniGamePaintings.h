#pragma once
// The rack of "VuzirerPaintings": five paintings one behind the other, each
// with a grip edge, a horizontal strip the player pushes up and down; a
// painting tilts open as its edge rises. Tapping the part of a painting that
// shows between two edges brings it forward, shows it flat, plays its comment
// ("_PAINTING%d") and puts it back; after the front one ("Painting05") the
// guard comes ("_GUARD") and the game moves on to "VuzirerOutside".
//
// Coordinates are the drawing space's: origin at the lower left, y upward.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Utility.h"
#include "minigames/MiniGameBase.h"
#include "minigames/MiniGameKit.h"
#include "platform/Touch.h"

class TERenderMesh;

class Painting : public Object {
public:
    // Loads the item mesh `name`; a missing one leaves the painting in the
    // rack, drawing nothing.
    Painting(const std::string& name, uint32_t index);
    ~Painting() override;

    static constexpr float kEdgeX = 40, kEdgeWidth = 400, kEdgeHeight = 22, kBase = 32, kRange = 260;

    CGRect edge() const { return {{kEdgeX, position}, {kEdgeWidth, kEdgeHeight}}; }
    float positionMin() const { return kBase + kEdgeHeight * static_cast<float>(index); }
    float positionMax() const { return kBase + kRange - kEdgeHeight * static_cast<float>(5 - index); }
    bool locationOnEdge(CGPoint p) const;
    // Adds the held finger's last step to `move`, pushing from the side the
    // finger is on only.
    void moveFromTouch();

    // How the rack draws this painting this time.
    struct Look {
        bool selected = false;
        bool dimmed = false;
        float show1 = 0, show2 = 0;  // the two show timings' values
    };
    void render(const Look& look) const;

    Ref<Touch> touch;
    Ref<TERenderMesh> mesh;
    uint32_t index = 0;
    float move = 0;
    float position = 0;
};

class MiniGamePaintings : public MiniGameBase<PaintingsGame> {
public:
    MiniGamePaintings();
    ~MiniGamePaintings() override;

    static constexpr uint32_t kNoSelection = 2147483647u;
    static constexpr float kDriftSpeed = 160;
    static constexpr float kMeshScale = 65 * 0.002f;
    static constexpr const char* kNextScene = "VuzirerOutside";

    void update() override;
    void render() override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void unload() override;

    size_t meshCount() const override;
    TERenderMesh* meshAtIndex(size_t i) const override;

    void startMovingPaintingTouches(const TouchSet& touches);
    void movePaintings(const TouchSet& touches);
    void stopMovingPaintings(bool ended);
    void computePaintingCollisions();
    Painting* paintingUnderTouchForSelection(const Touch* touch) const;
    // The painting's edge under a point for selection (the same rule as
    // paintingUnderTouchForSelection, on a point).
    Painting* paintingUnderLocationForSelection(CGPoint p) const;
    Touch* movingPaintingTouch() const;

    void showPainting();
    void showPainting1DidStop();
    void showPainting2DidStop();
    void dialogPainting();
    void hidePainting();
    void hidePainting1DidStop();
    void hidePainting2DidStop();
    void theEndActionDidStop();

    const std::vector<Ref<Painting>>& paintings() const { return paintings_; }
    bool movingPaintingsAllowed() const { return movingPaintingsAllowed_; }
    uint32_t selectedIndex() const { return selected_; }
    float showValue1() const { return show1_.value.x; }
    float showValue2() const { return show2_.value.x; }
    const MiniGameKit& kit() const { return kit_; }
    // For pictures of a chosen painting without a finger.
    void setSelectedIndexForTesting(uint32_t index) { selected_ = index; }
    // For pictures of a rack held still where it is.
    void setMovingPaintingsAllowedForTesting(bool allowed) { movingPaintingsAllowed_ = allowed; }

private:
    MiniGameKit kit_;
    std::vector<Ref<Painting>> paintings_;
    bool movingPaintingsAllowed_ = false;
    uint32_t selected_ = kNoSelection;
    KtTiming show1_, show2_;
};
