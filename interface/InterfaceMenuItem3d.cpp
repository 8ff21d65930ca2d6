// Picked-up items shown in 3D, and the 3D item view, panel 3.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "game/DialoguePlayer.h"
#include "game/GameEngine_Menu.h"
#include "interface/InterfaceMenu.h"
#include "platform/Clock.h"
#include "platform/GL.h"
#include "render/Renderer.h"
#include "render/TEString.h"
#include "render/TileStringEngine.h"
#include "scene/NodeArchive.h"
#include "scene/TEMesh.h"
#include "scene/TERenderMesh.h"

namespace {

constexpr int kSoundTap = 3;
// Half the frustum's width at the near plane.
const float kFrustumHalf = 200 * std::tan(0.475f);

using Matrix = std::array<float, 16>;

// glRotatef's matrix about a unit axis.
Matrix rotation(float degrees, int axis) {
    // The matrix is stored by columns, as OpenGL expects, and starts as the identity so that the
    // row and column of the axis itself stay untouched.
    const float r = degrees * static_cast<float>(M_PI) / 180;
    const float c = std::cos(r), s = std::sin(r);
    Matrix m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The two other axes are taken in cyclic order, 1 and 2 for axis 0, 2 and 0 for axis 1, which
    // keeps the direction of turning the same for all three. For axis 2 and 90 degrees, m[1] is 1
    // and m[4] is -1, so x turns onto y.
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    m[a * 4 + a] = c;
    m[b * 4 + b] = c;
    m[a * 4 + b] = s;   // column a, row b
    m[b * 4 + a] = -s;  // column b, row a
    return m;
}

// a x b, b applied first.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float v = 0;
            // With column storage, k walks along row r of a and down column c of b. Swapping the
            // arguments would turn the model about its own axes instead of the viewer's.
            for (int k = 0; k < 4; ++k) v += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = v;
        }
    return out;
}

bool dialoguePlaying() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    return flow && flow->dialogEngine() && flow->dialogEngine()->dialog();
}

// None when the engine's table has no first location for it.
std::optional<CGPoint> initialLocationOf(const Touch* touch) {
    GameEngine* engine = GameEngine::instance();
    if (!engine || !touch) return std::nullopt;
    const CGPoint p = engine->initialLocationInGLView(touch);
    // The engine marks an unknown touch with FLT_MAX in both coordinates. Passing that on would
    // make the distances computed from it useless.
    if (p.x == FLT_MAX && p.y == FLT_MAX) return std::nullopt;
    return p;
}


// Without an event the changed touches are all there is to count.
size_t eventTouchCount(const TouchSet& touches, Event* event) {
    return event ? event->allTouches().size() : touches.size();
}

}  // namespace

// ---- Loading a model

Ref<TERenderMesh> InterfaceMenu::loadItem3d(const std::string& name) {
    const double start = Clock::absoluteTime();
    Ref<TERenderMesh> item = loadNodeArchive<TERenderMesh>(name);
    // A model that cannot be loaded is reported as null. pickedUpItemAnimation then moves on to
    // the next name, and the panel draws no model.
    if (!item) return nullptr;
    if (TEMesh* mesh = item->currentMesh()) mesh->setOpaque(true);
    item->setTextureFilterMode(GL_LINEAR);
    std::fprintf(stderr, "%s = %f\n", "loadItem3d", (Clock::absoluteTime() - start) * 1000.0);
    return item;
}

TERenderNode* InterfaceMenu::item3d() const { return item3d_.get(); }
TERenderNode* InterfaceMenu::inventoryItemPickedUp() const { return inventoryItemPickedUp_.get(); }
// The blur follows the shown model's alpha, so it comes and goes with the model and is 0 when
// there is none.
float InterfaceMenu::sceneBlur() const { return inventoryItemPickedUp_ ? inventoryItemPickedUp_->alphaFloat() : 0; }

// ---- Drawing a model in 3D (both the show and the panel)

void InterfaceMenu::item3dDrawModel(TERenderMesh* node, bool alphaTest) {
    TEMesh* mesh = node ? node->currentMesh() : nullptr;
    if (!mesh) return;
    Renderer* renderer = Renderer::shared();
    if (alphaTest) {
        // While the test is on, only fragments with an alpha of at least 0.9 are drawn. The alpha
        // function is shared GL state, so it is set to GL_GREATER 0.01 again afterwards for the
        // drawing that follows.
        gl::AlphaFunc(GL_GEQUAL, 0.9f);
        if (renderer) renderer->enableAlphaTest(true);
    }
    mesh->render(node->alphaFloat(), node->textureFilterMode());
    if (alphaTest) {
        if (renderer) renderer->enableAlphaTest(false);
        gl::AlphaFunc(GL_GREATER, 0.01f);
    }
}

// ---- Picked-up items

void InterfaceMenu::pickedUpItem(const std::string& names, Object* target, SEL selector) {
    calls_.push_back("pickedUpItem:" + names);
    // The item on show stays at the front of the queue until it has left the screen, so a queue
    // that is not empty means a show is running.
    const bool showing = !pickedUpItemQueue_.empty();
    // Outside a show no completion is pending; during one, this call's waits for the end too.
    if (!showing) pickedUpItemDidStop_.clear();
    // The target is held weakly, so waiting for the end of a show does not keep it alive.
    if (target && selector) pickedUpItemDidStop_.push_back(Callback{Weak<Object>(target), selector});
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    const size_t queuedBefore = pickedUpItemQueue_.size();
    size_t start = 0;
    while (flow) {
        // Names are joined by plus signs: "Wallet+Phone" queues two items. A trailing plus gives
        // an empty name, which is skipped.
        const size_t plus = names.find('+', start);
        const std::string name = names.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        const std::string variable = GameEngine_Menu::itemVariable(name);
        // A held item is neither shown nor taken twice (its place in the order stays).
        if (!name.empty() && flow->variableValueInteger(variable) == 0) {
            // The item counts as held from this moment and not from when it is shown. In
            // "Phone+Phone" the second name therefore already finds the variable set and is not
            // queued.
            flow->setVariable(variable, 1);
            pickedUpItemQueue_.push_back(name);
        }
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    // The running show reaches the new names by itself, and a second lock would not be matched by
    // its single unlock.
    if (showing) return;
    // Nothing new was taken, so the completions run at once, without lock or animation. The list
    // is moved out first because a completion may call pickedUpItem again.
    if (pickedUpItemQueue_.size() == queuedBefore) {
        std::vector<Callback> done = std::move(pickedUpItemDidStop_);
        pickedUpItemDidStop_.clear();
        for (Callback& c : done) c.perform();
        return;
    }
    // Taken once for the whole queue; pickedUpItemMoveOutDidStop unlocks after the last item. The
    // render mode is 2 or 4 during the show and goes back to 1 or 3 there.
    lock();
    if (flow) flow->setRenderMode(closed_ ? 2 : 4);
    pickedUpItemAnimation();
}

void InterfaceMenu::pickedUpItemAnimation() {
    if (pickedUpItemQueue_.empty()) return;
    const std::string& name = pickedUpItemQueue_.front();
    inventoryItemPickedUp_ = loadItem3d(name);
    // A missing model is passed over as if its show had ended, and this method and
    // pickedUpItemMoveOutDidStop go on calling each other until a model loads or the queue is
    // empty. It has to return right after, because name refers to the entry that was erased.
    if (!inventoryItemPickedUp_) {
        pickedUpItemMoveOutDidStop();
        return;
    }
    // True when the name begins with "Message", so "MessageFull" is drawn with the alpha test and
    // "Phone" is not.
    item3dAlphaTest_ = name.rfind("Message", 0) == 0;
    // Only the scale carries the end selector. The rotation takes the same 2 seconds, so its two
    // full turns from -720 degrees come to rest at 0 in the same moment.
    pickedUpItemScale_.start(3, 0, 2, {0.001f, 0, 0}, {0.5f, 0, 0}, this,
                             ::selector(&InterfaceMenu::pickedUpItemMoveInDidStop));
    pickedUpItemRotation_.start(3, 0, 2, {-720, 0, 0}, {0, 0, 0});
    pickedUpItemPosition_ = KtTiming{};
    pickedUpItemPosition_.value = {GameEngine::screenWidth() / 2, GameEngine::screenHeight() / 2, 0};
    inventoryItemPickedUp_->setAlphaFloat(0);
    inventoryItemPickedUp_->alphaTo(1, 1, 0, 0.3f);
}

void InterfaceMenu::pickedUpItemMoveInDidStop() {
    if (!inventoryItemPickedUp_) return;
    // The model stands still for 2 seconds before it leaves.
    if (GameEngine* engine = GameEngine::instance())
        engine->performTarget(this, ::selector(&InterfaceMenu::pickedUpItemMoveOut), 2.0f);
}

void InterfaceMenu::pickedUpItemMoveOut() {
    if (!inventoryItemPickedUp_) return;
    // The slide begins wherever the model is now and keeps its height; only x runs to the screen's
    // width.
    const SVector here = pickedUpItemPosition_.value;
    pickedUpItemPosition_.start(5, 0, 1.0f, here, {GameEngine::screenWidth(), here.y, 0}, this,
                                ::selector(&InterfaceMenu::pickedUpItemMoveOutDidStop));
    inventoryItemPickedUp_->alphaTo(0, 1, 0.7f, 0.3f);
}

void InterfaceMenu::pickedUpItemMoveOutDidStop() {
    // Without an item on show there is nothing to erase, and neither the lock nor the completions
    // may be handled a second time.
    if (pickedUpItemQueue_.empty()) return;
    if (inventoryItemPickedUp_) inventoryItemPickedUp_->setAlphaFloat(0);
    inventoryItemPickedUp_ = nullptr;
    pickedUpItemScale_ = KtTiming{};
    pickedUpItemRotation_ = KtTiming{};
    pickedUpItemPosition_ = KtTiming{};
    pickedUpItemQueue_.erase(pickedUpItemQueue_.begin());
    if (!pickedUpItemQueue_.empty()) {
        pickedUpItemAnimation();
        return;
    }
    // The mode and the lock are put back before the completions run, so that each of them finds
    // the menu in its ordinary state and may start a new show.
    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->setRenderMode(closed_ ? 1 : 3);
    unlock();
    // Taken out first: a completion may start another show.
    std::vector<Callback> done = std::move(pickedUpItemDidStop_);
    pickedUpItemDidStop_.clear();
    for (Callback& c : done) c.perform();
}

void InterfaceMenu::pickedUpItemUpdate() {
    if (!inventoryItemPickedUp_) return;
    const float dt = GameEngine::deltaTime();
    // The position's update may end the show and release the member. This reference keeps the
    // model alive until its own update below.
    Ref<TERenderMesh> node = inventoryItemPickedUp_;
    pickedUpItemScale_.update(dt);
    pickedUpItemRotation_.update(dt);
    pickedUpItemPosition_.update(dt);
    node->update();
}

void InterfaceMenu::pickedUpItemRenderAbove() {
    // The show goes on in time while a dialogue plays, but the model is not drawn over it.
    if (!inventoryItemPickedUp_ || dialoguePlaying()) return;
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    Renderer* renderer = Renderer::shared();
    if (!renderer) return;
    // The model is tested against its own depths only, so nothing drawn earlier in the scene can
    // cover parts of it.
    if (flow) flow->clearDepth();
    renderer->enableDepthTest(true, true);
    renderer->enableAlphaTest(false);
    gl::CullFace(GL_BACK);
    gl::FrontFace(GL_CCW);
    renderer->enableCullFace(true);

    const float W = GameEngine::screenWidth(), H = GameEngine::screenHeight();
    const float w = kFrustumHalf;
    gl::MatrixMode(GL_PROJECTION);
    gl::LoadIdentity();
    // Near and far as the models were made for.
    gl::Frustumf(-w, w, -w * W / H, w * W / H, 200, 0.1f);
    renderer->glUpdateProjectionMatrixFromCurrentOrientation_3d();
    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadIdentity();
    const float x = pickedUpItemPosition_.value.x, y = pickedUpItemPosition_.value.y;
    // The view is turned a quarter against the screen, so the screen's y moves the model along x
    // and its x along negative y. The middle of the screen gives 0, 0; on a screen 480 wide, x =
    // 480 gives -240 along y.
    gl::Translatef(y - H / 2, -(x - W / 2), -100);
    // OpenGL applies these to the model from the last to the first: scaled, turned upright about
    // z, spun about x and then moved into place. Another order would make the spin lean or carry
    // the model around the middle.
    gl::Rotatef(pickedUpItemRotation_.value.x, 1, 0, 0);
    gl::Rotatef(-90, 0, 0, 1);
    // The show ends at 0.5 * 0.002 = 0.001, half the size at which item3dRender first draws the
    // same model.
    const float s = pickedUpItemScale_.value.x * 0.002f;
    gl::Scalef(s, s, s);
    item3dDrawModel(inventoryItemPickedUp_.get(), item3dAlphaTest_);

    // What is drawn next expects flat drawing, so culling and the depth test are switched off and
    // the orthographic projection is loaded again.
    renderer->enableCullFace(false);
    renderer->loadOrthoProjection();
    renderer->enableAlphaTest(false);
    renderer->enableDepthTest(false, false);
}

// ---- The 3D item view, panel 3

void InterfaceMenu::item3dLoad() {
    // Whoever opens the panel has to set the name first, since item3dUnload clears it on the way
    // out.
    if (!inventoryItem3dName_) return;
    const std::string& name = *inventoryItem3dName_;
    if (GameEngine_Menu* flow = GameEngine_Menu::instance())
        setPanelBoxString(upperCased(flow->localizedItemName(name)));
    // Each item starts unturned and at rest. The identity also decides which side
    // item3dOrientation reports before the player has turned anything.
    item3dMatrix_ = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    item3dAngle_ = {};
    item3dSpeed_ = {};
    item3dZoom_ = item3dZoomStart_ = 0.25f;
    item3d_ = loadItem3d(name);
    item3dAlphaTest_ = name.rfind("Message", 0) == 0;
}

void InterfaceMenu::item3dUnload() {
    item3dTouch_ = nullptr;
    inventoryItem3dName_.reset();
    item3d_ = nullptr;
}

void InterfaceMenu::item3dFadeOut() {}

void InterfaceMenu::item3dUpdate(TEMeshBatch*, TEMeshBatch*) {
    if (Ref<TERenderMesh> node = item3d_) node->update();
}

void InterfaceMenu::item3dRender() {
    const float dt = GameEngine::deltaTime();
    // Degrees from a running spin are added to those the touches have gathered since the last
    // frame.
    for (int i = 0; i < 3; ++i) item3dAngle_[static_cast<size_t>(i)] += dt * item3dSpeed_[static_cast<size_t>(i)];
    // Turns are taken in the viewer's frame and gathered into the orientation.
    item3dMatrix_ = multiply(rotation(item3dAngle_[0], 0),
                             multiply(rotation(item3dAngle_[1], 1), multiply(rotation(item3dAngle_[2], 2), item3dMatrix_)));
    // The gathered turn is now part of the matrix; keeping it here would apply it again on the
    // next frame.
    item3dAngle_ = {};
    for (float& speed : item3dSpeed_) {
        // The spin loses 100 degrees per second in each second, so the highest speed of 300 runs
        // out after 3 seconds. The limit at zero stops the model instead of letting it turn back.
        const float slower = std::max(0.0f, std::fabs(speed) - 100 * dt);
        speed = std::copysign(slower, speed);
    }
    Renderer* renderer = Renderer::shared();
    if (!item3d_ || !renderer) return;

    if (GameEngine_Menu* flow = GameEngine_Menu::instance()) flow->clearDepth();
    renderer->enableDepthTest(true, true);
    renderer->enableAlphaTest(false);
    gl::CullFace(GL_BACK);
    gl::FrontFace(GL_CCW);
    renderer->enableCullFace(true);

    const float w = kFrustumHalf;
    // The aspect comes from the panel's rectangle and not from the screen. A height of zero falls
    // back to 1 and avoids the division.
    const float k = contentScissor_.size.height > 0 ? contentScissor_.size.width / contentScissor_.size.height : 1;
    gl::MatrixMode(GL_PROJECTION);
    gl::LoadIdentity();
    gl::Frustumf(-w, w, -w / k, w / k, 200, 0.1f);
    renderer->glUpdateProjectionMatrixFromCurrentOrientation_3d();
    // Drawing is confined to the panel, so viewportRestore has to follow before anything else is
    // drawn.
    renderer->viewport(static_cast<int>(contentScissor_.origin.x), static_cast<int>(contentScissor_.origin.y),
                       static_cast<int>(contentScissor_.size.width), static_cast<int>(contentScissor_.size.height));
    gl::MatrixMode(GL_MODELVIEW);
    gl::LoadIdentity();
    gl::Translatef(0, 0, -100);
    gl::MultMatrixf(item3dMatrix_.data());
    gl::Rotatef(-90, 0, 0, 1);
    // Zoom 0 gives a scale of 0.001, the starting zoom of 0.25 gives 0.002 and zoom 1 gives 0.005,
    // so the model stays visible at the smallest zoom.
    const float s = (2 * item3dZoom_ + 0.5f) * 0.002f;
    gl::Scalef(s, s, s);
    item3dDrawModel(item3d_.get(), item3dAlphaTest_);

    renderer->enableCullFace(false);
    renderer->enableAlphaTest(false);
    renderer->enableDepthTest(false, false);
    renderer->loadOrthoProjection();
    renderer->viewportRestore();
}

std::string InterfaceMenu::item3dOrientation(const std::string& name) const {
    struct Facing {
        const char* item;
        float a, b, c;
    };
    static const Facing kFacing[] = {
        {"Dollars2000", 0.6812696f, -0.016234675f, -0.7318526f},
        {"WalletWithCard", 0.52847767f, 0.008440269f, -0.8489053f},
        {"ToiletPass", 0.5747813f, 0.6731976f, -0.46522185f},
        {"MessageFull", 0.7317492f, -0.097211584f, -0.67460585f},
        {"Cupcake", 0.29368222f, -0.024288118f, -0.95559454f},
        {"GoldCard", 0.85625315f, 0.007613373f, -0.51650035f},
        {"Dollars50", 0.99347866f, 0.09421906f, -0.06421045f},
        {"BusTicket", 0.99169135f, 0.11460515f, -0.058429126f},
        {"VuzirerCard", -0.76452774f, -0.025585562f, 0.64408284f},
        {"Magazine", 0.83122903f, -0.11587199f, -0.54372054f},
        {"Valex", 0.3002005f, 0.1464845f, -0.94256145f},
        {"Phone", 0.9869916f, -0.07616491f, -0.1415856f},
        {"Wallet", 0.9916703f, -0.09319539f, -0.08890798f},
        {"PaperCode", 0.7848082f, 0.09724499f, -0.61206156f},
    };
    // An item missing from the table is judged by a vector along the model's z axis.
    float a = 1, b = 0, c = 0;
    for (const Facing& f : kFacing)
        if (name == f.item) {
            a = f.a, b = f.b, c = f.c;
            break;
        }
    const Matrix& m = item3dMatrix_;
    // Elements 2, 6 and 10 form the z row of the matrix, so this is how far the item's vector
    // points toward the viewer after turning. With the identity only a counts: Phone starts as
    // FRONT with 0.987, VuzirerCard as BACK with -0.765. An exact zero counts as FRONT.
    return a * m[10] - b * m[6] - c * m[2] >= 0 ? "FRONT" : "BACK";
}

float InterfaceMenu::angleFromTouches(CGPoint previous1, CGPoint previous2, CGPoint current1, CGPoint current2) {
    // Both vectors run from the second finger to the first, before and after the move. The result
    // is in radians: from (1, 0) to (0, 1) it is minus a quarter turn, so a turn the other way is
    // positive.
    const float ux = previous1.x - previous2.x, uy = previous1.y - previous2.y;
    const float vx = current1.x - current2.x, vy = current1.y - current2.y;
    const float lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (lu == 0 || lv == 0) return 0;
    // Rounding can push the quotient slightly past 1, where acos has no result, so it is held
    // within its range.
    const float dot = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0f, 1.0f);
    const float angle = std::acos(dot);
    return uy * vx - ux * vy >= 0 ? angle : -angle;
}

float InterfaceMenu::angleFromTouch1(const Touch* t1, const Touch* t2) const {
    return angleFromTouches(GameEngine::previousTouchLocation(t1), GameEngine::previousTouchLocation(t2),
                            GameEngine::touchLocation(t1), GameEngine::touchLocation(t2));
}

void InterfaceMenu::item3dTouchesBegan(const TouchSet& touches, Event* event) {
    // The first finger inside the panel leads until it is lifted or cancelled. Fingers that land
    // later count for the pinch but do not replace it.
    if (!item3dTouch_) {
        const CGRect& r = contentRect_;
        for (const Ref<Touch>& t : touches) {
            const CGPoint p = GameEngine::touchLocation(t.get());
            if (CGRectContainsPointInclusive(r, p)) {
                item3dTouch_ = t;
                break;
            }
        }
    }
    if (!item3dTouch_) return;
    // Touching the model stops a running spin.
    item3dSpeed_ = {};
    if (eventTouchCount(touches, event) == 1) {
        // A lone finger may still become a tap. A second one rules that out and records the
        // present zoom, so the pinch scales from there without a jump.
        item3dTriggerAction_ = true;
    } else {
        item3dTriggerAction_ = false;
        item3dZoomStart_ = item3dZoom_;
    }
}

void InterfaceMenu::item3dTouchesMoved(const TouchSet& touches, Event* event) {
    if (!item3dTouch_) return;
    const TouchSet& all = event ? event->allTouches() : touches;
    if (all.size() == 1) {
        const CGPoint previous = GameEngine::previousTouchLocation(item3dTouch_.get());
        const CGPoint current = GameEngine::touchLocation(item3dTouch_.get());
        const float dx = current.x - previous.x, dy = current.y - previous.y;
        const float d = std::hypot(dx, dy);
        if (d > 0) {
            // The length d cancels out, leaving 0.9 degrees per point: a drag of 200 points turns
            // the model by 180 degrees.
            item3dAngle_[0] += (dx / d) * (d / 200) * 180;
            item3dAngle_[1] += (d / 200) * (dy / d) * 180;
        }
        if (item3dTriggerAction_)
            if (std::optional<CGPoint> first = initialLocationOf(item3dTouch_.get())) {
                const float ex = previous.x - first->x, ey = previous.y - first->y;
                // 36 is 6 squared: more than 6 points away from its first place the finger is
                // turning the model, and coming back does not make it a tap again.
                if (ex * ex + ey * ey > 36) item3dTriggerAction_ = false;
            }
    } else if (all.size() == 2) {
        Touch* t1 = all[0].get();
        Touch* t2 = all[1].get();
        // The sign is reversed so that the model turns the same way as the fingers. A quarter turn
        // of the fingers gives about 91 degrees.
        item3dAngle_[2] -= 57.857143f * angleFromTouch1(t1, t2);
        const CGPoint c1 = GameEngine::touchLocation(t1), c2 = GameEngine::touchLocation(t2);
        // A finger without a known first place uses its present one. If both are unknown the ratio
        // is 1 and the zoom stays at its starting value.
        const CGPoint s1 = initialLocationOf(t1).value_or(c1), s2 = initialLocationOf(t2).value_or(c2);
        // Fingers that landed on one spot give no measure to scale by.
        const float start = CGPointDistance(s1, s2);
        // Fingers that go from 100 to 200 points apart double a starting zoom of 0.25 to 0.5; the
        // result is held between 0 and 1.
        if (start > 0) item3dZoom_ = std::clamp(item3dZoomStart_ * CGPointDistance(c1, c2) / start, 0.0f, 1.0f);
        item3dTriggerAction_ = false;
    }
}

void InterfaceMenu::item3dTouchesEnded(const TouchSet& touches, Event* event) {
    if (!item3dTouch_ || !touchSetContains(touches, item3dTouch_.get())) return;
    Ref<Touch> touch = item3dTouch_;
    item3dTouch_ = nullptr;
    // While a dialogue plays, lifting the finger neither asks for a description nor starts a spin.
    if (dialoguePlaying()) return;
    const CGPoint previous = GameEngine::previousTouchLocation(touch.get());
    const CGPoint current = GameEngine::touchLocation(touch.get());
    const std::optional<CGPoint> first = initialLocationOf(touch.get());
    const float e = first ? CGPointDistance(previous, *first) : 0;
    const bool allEnded = !event || event->allTouches().size() == touches.size();
    // A tap needs a finger that stayed within 6 points, no other finger left on the screen, and no
    // pinch or longer drag since it landed.
    if (e < 6 && allEnded && item3dTriggerAction_) {
        item3dSpeed_ = {};
        item3dTap();
        return;
    }
    const float step = CGPointDistance(previous, current);
    if (e > 6 && step > 10) {
        // Only the direction of the last step counts, not its length: a step of 30, 40 is 50 long
        // and gives speeds of 180 and 240 degrees per second. Steps of 10 points or less leave the
        // model at rest, since the touch had already set the speed to zero.
        item3dSpeed_[0] = 300 * (current.x - previous.x) / step;
        item3dSpeed_[1] = 300 * (current.y - previous.y) / step;
    }
    item3dSpeed_[0] = std::clamp(item3dSpeed_[0], -300.0f, 300.0f);
    item3dSpeed_[1] = std::clamp(item3dSpeed_[1], -300.0f, 300.0f);
}

void InterfaceMenu::item3dTouchesCancelled(const TouchSet& touches, Event*) {
    if (item3dTouch_ && touchSetContains(touches, item3dTouch_.get())) item3dTouch_ = nullptr;
}

// ---- The description of the side facing the player

void InterfaceMenu::item3dTap() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!flow || !inventoryItem3dName_) return;
    const std::string& name = *inventoryItem3dName_;
    // The description depends on the side turned to the player, so the same item can have two.
    Ref<TEAction> action = flow->itemDescription(name, item3dOrientation(name));
    FingerCursor* runner = flow->interfaceFinger();
    // Checked before the button is switched off, because without an action no end handler would
    // switch it on again.
    if (!action || !runner) return;
    enableMenuButton(false);
    flow->saveGameState();
    if (GameEngine* engine = GameEngine::instance())
        if (SoundEngine* sounds = engine->soundEngine()) sounds->startSoundIdent(kSoundTap);
    // Set before the action starts; item3dDialogDidStop ignores a call that finds it false, such
    // as one arriving after item3dSceneWillUnload.
    item3dDescriptionWaiting_ = true;
    runner->triggerAction(action.get(), "---", this, ::selector(&InterfaceMenu::item3dDialogDidStop));
}

void InterfaceMenu::item3dDialogDidStop() {
    if (!item3dDescriptionWaiting_) return;
    item3dDescriptionWaiting_ = false;
    enableMenuButton(true);
    TileStringEngine* strings = TileStringEngine::getInstance();
    TEString* box = strings ? strings->stringWithIdent(kPanelBoxStringIdent) : nullptr;
    if (box) {
        box->setHidden(false);
        box->setAlpha(1);
    }
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (!flow || !inventoryItem3dName_) return;
    // A copy and not a reference, because changing the panel or closing the menu may clear the
    // member while the name is still being compared.
    const std::string name = *inventoryItem3dName_;
    // The description's action may have used the item up. There is nothing left to show then, so
    // the list opens again from its start.
    if (flow->variableValueInteger(GameEngine_Menu::itemVariable(name)) == 0) {
        resetItemOffset();
        switchPanel(2, false);
    } else if (name == "MessageHeap") {
        // Nothing to piece together: the view stays as after any description.
        if (!startMiniGameMessage()) return;
        // Switched off again after the general release above; miniGameMessageDidStop gives the
        // button back when the puzzle ends.
        enableMenuButton(false);
        hidePanelBoxString();
    } else if (name == "Phone" && item3dOrientation(name) == "FRONT") {
        // The phone opens only when its front faces the player, and without a number, unlike the
        // combination in the inventory, which passes one.
        requestCellphone(nullptr);
        closeMenu();
    }
}

void InterfaceMenu::item3dSceneWillUnload() {
    // A chain that leaves the scene never calls back, and the torn message
    // goes with the scene: the menu must not stay without its buttons.
    if (!item3dDescriptionWaiting_ && !miniGameMessage_) return;
    item3dDescriptionWaiting_ = false;
    miniGameMessage_ = nullptr;
    enableMenuButton(true);
}

// ---- The torn message, started from the heap's description

bool InterfaceMenu::startMiniGameMessage() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    // A new one replaces any earlier one.
    Ref<MessagePuzzle> made = flow ? flow->makeMessagePuzzle() : nullptr;
    if (!made) {
        std::fprintf(stderr, "InterfaceMenu: no torn-message puzzle to open\n");
        return false;
    }
    // Kept in the member before the puzzle starts, because the puzzle and its handlers need it
    // until miniGameMessageDidStop lets it go.
    miniGameMessage_ = made;
    made->startDidEndTarget(this, ::selector(&InterfaceMenu::miniGameMessageDidStart));
    return true;
}

void InterfaceMenu::miniGameMessageDidStart() {
    // Once the puzzle has opened, the menu goes back to the list and offers a back button, which
    // miniGameMessageDidStop removes.
    switchPanel(2, false);
    addBackButton();
}

void InterfaceMenu::miniGameMessageSuccess() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    Ref<TEAction> action = flow ? flow->itemDescription("MessageFull", "FRONT") : nullptr;
    FingerCursor* runner = flow ? flow->interfaceFinger() : nullptr;
    // Without a description to play the end handler is called directly, so the solved message
    // still reaches the inventory.
    if (!action || !runner) {
        miniGameMessageSuccessDialogDidStop();
        return;
    }
    runner->triggerAction(action.get(), "---", this, ::selector(&InterfaceMenu::miniGameMessageSuccessDialogDidStop));
}

void InterfaceMenu::miniGameMessageSuccessDialogDidStop() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    if (flow) {
        // The heap is exchanged for the whole message before the panel is loaded again, because
        // the list is built from these variables.
        flow->setVariable(GameEngine_Menu::itemVariable("MessageHeap"), 0);
        flow->setVariable(GameEngine_Menu::itemVariable("MessageFull"), 1);
    }
    resetItemOffset();
    unloadCurrentMenu();
    switchPanel(2, false);
    // The new list is the proof that the whole message can be shown: the variable must be set and
    // its picture loaded. Otherwise the list simply stays open.
    const bool holdsFull = std::any_of(arrayOfInventoryItem_.begin(), arrayOfInventoryItem_.end(),
                                       [](const Ref<InventoryItem>& item) {
                                           return item && item->mesh && item->mesh->name() == "MessageFull";
                                       });
    if (holdsFull) {
        unloadCurrentMenu();
        // Set after the unload, which may clear the name, and before the switch, because
        // item3dLoad reads it.
        inventoryItem3dName_ = "MessageFull";
        switchPanel(3, false);
        // Loading the 3D view has just written the item's name into the box; it stays hidden until
        // miniGameMessageDidStop sets it again.
        hidePanelBoxString();
    }
    // The local reference keeps the puzzle alive through the call, even if the end handler clears
    // the member before it returns.
    if (Ref<MessagePuzzle> message = miniGameMessage_)
        message->stopDidEndTarget(this, ::selector(&InterfaceMenu::miniGameMessageDidStop));
}

void InterfaceMenu::miniGameMessageDidStop() {
    GameEngine_Menu* flow = GameEngine_Menu::instance();
    // The name is missing when the list stayed open, and the box is then left as it is.
    if (inventoryItem3dName_ && flow) setPanelBoxString(upperCased(flow->localizedItemName(*inventoryItem3dName_)));
    miniGameMessage_ = nullptr;
    removeBackButton();
    // Saved after the exchange of the two messages, so a solved puzzle is kept.
    if (flow) flow->saveGameState();
    enableMenuButton(true);
}
