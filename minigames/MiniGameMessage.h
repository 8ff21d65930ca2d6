#pragma once
// The torn message, played inside the pull-down menu: twelve paper pieces,
// scattered over the screen, are dragged (two at once if need be) and turned
// with a ring that sits on the last piece let go, until each lies upright
// within 10 points of its place. A placed piece snaps in, dims and can no
// longer be taken. The start and the stop each fade the screen to black and
// back; after the last placement input stays locked for a second and the menu
// plays the full message's description.
//
// States: 0 idle, 1 start fading to black, 2 pieces scattering while the
// screen clears, 3 play, 4 stop fading to black, 5 stop clearing.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "game/MiniGame.h"
#include "minigames/MiniGameKit.h"
#include "platform/Geometry.h"

class TEMeshBatch;
class TERenderMesh;

class MiniGameMessage : public MessagePuzzle {
public:
    static constexpr int kPieceCount = 12;
    static constexpr const char* kArchive = "MiniGameMessage";
    // The ring turns under a finger between these distances from its centre.
    static constexpr float kRingInner2 = 74 * 74, kRingOuter2 = 110 * 110;
    // The ring's piece is taken anywhere within the ring.
    static constexpr float kRingPieceGrab2 = 110 * 110;

    // Where piece `index` (0 to 11) lies when placed, in drawing-space
    // points; (0, 0) outside the table.
    static CGPoint pieceReferencePosition(int index);
    // 4 x the second-to-last digit + the last digit of "MessagePiece<c><r>"
    // (c 0 to 2, r 0 to 3); -1 for any other name.
    static int pieceIndexFromName(std::string_view name);
    // A turn in degrees brought into (-180, 180].
    static float reducedRotation(float degrees);
    // Upright within 10 degrees (either way round) and within 10 points.
    static bool isPlaced(float rotation, CGPoint position, CGPoint reference);

    // The puzzle on the bundle's archive; null when the archive is missing or
    // holds no piece, so that the menu opens nothing.
    static Ref<MiniGameMessage> make();

    MiniGameMessage();
    ~MiniGameMessage() override;

    // ---- What the menu calls
    TERenderNode* background() const override;
    void startDidEndTarget(Object* target, SEL selector) override;
    void stopDidEndTarget(Object* target, SEL selector) override;
    void updateBelow(TEMeshBatch* below, TEMeshBatch* above) override;
    void render() override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    // Meshes, lists, batch and touches let go; delayed calls cancelled, the
    // units of the lock given back. Late fade and move completions do nothing.
    void unload();

    // ---- Steps of the sequences (completions)
    void startFadeInDidStop();
    void startFadeOutDidStop();
    void stopFadeInDidStop();
    void stopFadeOutDidStop();
    void allPiecesAreOkay();
    void allPiecesAreOkayDelayed();

    // ---- Pieces and ring
    // Places the piece when the rule allows: it joins the placed ones, dims
    // to 0.6 and snaps home in 0.2 s. A placed piece is left alone.
    bool validatePiece(TERenderMesh* piece);
    void showRotationRingOnPiece(TERenderMesh* piece);
    void hideRotationRing();
    // The topmost unplaced piece under the point that no touch holds.
    TERenderMesh* meshUnderTouch(CGPoint location) const;
    void moveMeshOnTop(TERenderMesh* piece);
    bool isOnRing(CGPoint location) const;

    // ---- State, open to tests and tools
    uint32_t state() const { return state_; }
    TERenderMesh* backgroundMesh() const { return background_.get(); }
    TERenderMesh* rotationRing() const { return rotationRing_.get(); }
    TERenderMesh* rotationRingReflection() const { return rotationRingReflection_.get(); }
    TERenderMesh* rotationRingPiece() const { return rotationRingPiece_; }
    Touch* rotationRingTouch() const { return rotationRingTouch_.get(); }
    // The pieces the archive had, in index order, and their indexes.
    const std::vector<Ref<TERenderMesh>>& messagePieces() const { return messagePieces_; }
    int pieceIndex(const TERenderMesh* piece) const;
    TERenderMesh* pieceWithIndex(int index) const;
    const std::vector<TERenderMesh*>& piecesOkay() const { return piecesOkay_; }
    const std::vector<TERenderMesh*>& piecesToMove() const { return piecesToMove_; }
    const std::vector<TERenderMesh*>& arrayOfPieces() const { return arrayOfPieces_; }
    const std::vector<Ref<Touch>>& arrayOfTouches() const { return arrayOfTouches_; }
    TEMeshBatch* piecesBatch() const { return piecesBatch_.get(); }
    int lockUnits() const { return kit_.lockUnits(); }

private:
    void loadArchive();
    bool inputBlocked() const;
    void forgetLiftedTouches();
    void scatter();
    void dropAssociation(size_t i);
    int associationOf(const Touch* touch) const;
    bool isHeld(const TERenderMesh* piece) const;
    bool isPiecePlaced(const TERenderMesh* piece) const;
    void refershRotationRingOnPiece();
    void performDidEnd();
    void fadeScreen(bool toBlack, SEL next);

    MiniGameKit kit_;
    uint32_t state_ = 0;
    Callback didEndInvocation_;
    Ref<TERenderMesh> background_;
    Ref<TEMeshBatch> piecesBatch_;
    std::vector<Ref<TERenderMesh>> messagePieces_;
    std::vector<int> messagePieceIndexes_;
    std::vector<TERenderMesh*> piecesOkay_;
    std::vector<TERenderMesh*> piecesToMove_;
    std::vector<TERenderMesh*> arrayOfPieces_;
    std::vector<Ref<Touch>> arrayOfTouches_;
    Ref<TERenderMesh> rotationRing_;
    Ref<TERenderMesh> rotationRingReflection_;
    TERenderMesh* rotationRingPiece_ = nullptr;
    Ref<Touch> rotationRingTouch_;
    bool unloaded_ = false;
};
