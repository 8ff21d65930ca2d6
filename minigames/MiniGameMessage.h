#pragma once
// The torn-message puzzle, until it is built: it shows nothing, takes the
// touches it is given and calls back in the next frame when it starts or stops.

#include "game/MiniGame.h"

class MiniGameMessage : public MessagePuzzle {
public:
    ~MiniGameMessage() override;

    TERenderNode* background() const override { return nullptr; }
    void startDidEndTarget(Object* target, SEL selector) override;
    void stopDidEndTarget(Object* target, SEL selector) override;
    void updateBelow(TEMeshBatch*, TEMeshBatch*) override {}
    void render() override {}
    void touchesBegan(const TouchSet&, Event*) override {}
    void touchesMoved(const TouchSet&, Event*) override {}
    void touchesEnded(const TouchSet&, Event*) override {}
    void touchesCancelled(const TouchSet&, Event*) override {}

private:
    void later(Object* target, SEL selector);
    void didEnd();

    Callback done_;
};
