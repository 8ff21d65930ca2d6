#include "platform/Backend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- context

GLContext* GLContext::current() { return current_; }

GLContext::~GLContext() {
    if (current_ == this) current_ = nullptr;
}

bool GLContext::renderbufferStorage(int width, int height, bool rgb565) {
    if (width <= 0 || height <= 0) return false;
    // Drain earlier errors so that only this call's are seen.
    for (int i = 0; i < 16 && gl::GetError() != GL_NO_ERROR; ++i) {
    }
    gl::RenderbufferStorageOES(GL_RENDERBUFFER_OES, rgb565 ? GL_RGB565_OES : GL_RGBA8_OES, width, height);
    if (gl::GetError() != GL_NO_ERROR) return false;
    GLint w = 0, h = 0;
    gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
    gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);
    return w == width && h == height;
}

void GLContext::releaseReadFramebuffer() {
    if (readFramebuffer_) gl::DeleteFramebuffersOES(1, &readFramebuffer_);
    readFramebuffer_ = 0;
}

std::vector<uint8_t> GLContext::readRenderbuffer(GLuint renderbuffer, int* width, int* height) {
    GLint savedFramebuffer = 0, savedRenderbuffer = 0;
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &savedFramebuffer);
    gl::GetIntegerv(GL_RENDERBUFFER_BINDING_OES, &savedRenderbuffer);
    GLint w = 0, h = 0;
    if (renderbuffer) {
        gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
        gl::GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);
    }
    // A released surface reads as a black screen of the usual size.
    if (w <= 0 || h <= 0) w = screen::kPortraitWidth, h = screen::kPortraitHeight;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    if (renderbuffer) {
        if (!readFramebuffer_) gl::GenFramebuffersOES(1, &readFramebuffer_);
        gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, readFramebuffer_);
        gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                       renderbuffer);
        if (gl::CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES) {
            gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
            gl::ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            // GL's first row is the bottom one.
            const size_t row = static_cast<size_t>(w) * 4;
            std::vector<uint8_t> tmp(row);
            for (size_t top = 0, bottom = static_cast<size_t>(h) - 1; top < bottom; ++top, --bottom) {
                std::memcpy(tmp.data(), &pixels[top * row], row);
                std::memcpy(&pixels[top * row], &pixels[bottom * row], row);
                std::memcpy(&pixels[bottom * row], tmp.data(), row);
            }
        }
        gl::FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, 0);
    }
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(savedFramebuffer));
    gl::BindRenderbufferOES(GL_RENDERBUFFER_OES, static_cast<GLuint>(savedRenderbuffer));
    // Our reads leave no error behind for the game to find.
    for (int i = 0; i < 16 && gl::GetError() != GL_NO_ERROR; ++i) {
    }
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

// ---------------------------------------------------------------- spaces

namespace screen {

CGPoint portraitFromLandscape(CGPoint p, bool landscapeLeft) {
    // Landscape right: the player's top edge is the portrait right edge.
    if (landscapeLeft) return {p.y, kLandscapeWidth - p.x};
    return {kLandscapeHeight - p.y, p.x};
}

CGPoint mirroredAboutCentre(CGPoint p) { return {kLandscapeWidth - p.x, kLandscapeHeight - p.y}; }

CGPoint landscapeFromWindow(float x, float y, float scale) {
    if (!(scale > 0)) scale = 1;
    const float lx = std::clamp(x / scale, 0.0f, static_cast<float>(kLandscapeWidth));
    const float ly = std::clamp(y / scale, 0.0f, static_cast<float>(kLandscapeHeight));
    return {lx, ly};
}

CGPoint landscapeFromPortraitPoint(CGPoint p, bool landscapeLeft) {
    if (landscapeLeft) return {kLandscapeWidth - p.y, p.x};
    return {p.y, kLandscapeHeight - p.x};
}

namespace {
std::atomic<bool> gUprightPortrait{false};
}

void setUprightPortrait(bool upright) { gUprightPortrait = upright; }
bool uprightPortrait() { return gUprightPortrait; }

CGPoint portraitFromUprightWindow(float x, float y, float width, float height) {
    if (!(width > 0) || !(height > 0)) return {0, 0};
    const float scale = height / kPortraitHeight;
    const float left = (width - kPortraitWidth * scale) / 2;
    return {std::clamp((x - left) / scale, 0.0f, static_cast<float>(kPortraitWidth)),
            std::clamp(y / scale, 0.0f, static_cast<float>(kPortraitHeight))};
}

std::vector<uint8_t> landscapeFromPortrait(const std::vector<uint8_t>& portrait, bool landscapeLeft) {
    constexpr size_t kPixels = static_cast<size_t>(kPortraitWidth) * kPortraitHeight;
    std::vector<uint8_t> out(kPixels * 4, 0);
    if (portrait.size() < kPixels * 4) return out;
    const auto* src = reinterpret_cast<const uint32_t*>(portrait.data());
    auto* dst = reinterpret_cast<uint32_t*>(out.data());
    for (int sy = 0; sy < kLandscapeHeight; ++sy) {
        for (int sx = 0; sx < kLandscapeWidth; ++sx) {
            // The pixel centre of (sx, sy) through portraitFromLandscape.
            const int px = landscapeLeft ? sy : kPortraitWidth - 1 - sy;
            const int py = landscapeLeft ? kPortraitHeight - 1 - sx : sx;
            dst[sy * kLandscapeWidth + sx] = src[py * kPortraitWidth + px];
        }
    }
    return out;
}

}  // namespace screen

// ---------------------------------------------------------------- touches

TouchTracker::TouchTracker() : event_(makeRef<Event>()) {}

TouchTracker::Delivery TouchTracker::finish(TouchSet changed, bool remove) {
    Delivery d;
    if (changed.empty()) return d;
    TouchSet all;
    for (const auto& [finger, touch] : down_) all.push_back(touch);
    event_->setAllTouches(std::move(all));
    if (!changed.empty()) event_->setTimestamp(changed.front()->timestamp());
    d.changed = std::move(changed);
    d.event = event_;
    if (remove) {
        for (auto it = down_.begin(); it != down_.end();) {
            if (touchSetContains(d.changed, it->second.get())) {
                downAt_.erase(it->first);
                it = down_.erase(it);
            } else {
                ++it;
            }
        }
    }
    return d;
}

TouchTracker::Delivery TouchTracker::began(const std::vector<FingerPoint>& fingers, double time) {
    std::erase_if(taps_, [time](const Tap& t) { return time - t.time > kMultiTapSeconds; });
    TouchSet changed;
    for (const FingerPoint& f : fingers) {
        if (down_.count(f.finger)) continue;  // already on the screen
        int count = 1;
        for (size_t i = taps_.size(); i-- > 0;) {
            const Tap& t = taps_[i];
            if (std::hypot(t.point.x - f.point.x, t.point.y - f.point.y) <= kMultiTapDistance) {
                count = t.count + 1;
                taps_.erase(taps_.begin() + static_cast<long>(i));
                break;
            }
        }
        auto touch = makeRef<Touch>(f.point, time, count);
        down_[f.finger] = touch;
        downAt_[f.finger] = f.point;
        changed.push_back(touch);
    }
    return finish(std::move(changed), false);
}

TouchTracker::Delivery TouchTracker::moved(const std::vector<FingerPoint>& fingers, double time) {
    TouchSet changed;
    for (const FingerPoint& f : fingers) {
        auto it = down_.find(f.finger);
        if (it == down_.end()) continue;
        const CGPoint was = it->second->location();
        if (was == f.point) continue;
        it->second->moveTo(f.point, time);
        strayed(f.finger, *it->second);
        changed.push_back(it->second);
    }
    // The fingers that did not move stay in the event, marked stationary.
    if (!changed.empty())
        for (auto& [finger, touch] : down_)
            if (!touchSetContains(changed, touch.get()) && touch->phase() != TouchPhase::Began)
                touch->stay(time);
    return finish(std::move(changed), false);
}

TouchTracker::Delivery TouchTracker::ended(const std::vector<FingerPoint>& fingers, double time) {
    TouchSet changed;
    for (const FingerPoint& f : fingers) {
        auto it = down_.find(f.finger);
        if (it == down_.end()) continue;
        // A lift away from the last move is a move to the lift point.
        it->second->end(f.point, time);
        strayed(f.finger, *it->second);
        // Only a touch that stayed a tap counts towards the next one.
        if (it->second->tapCount() > 0) taps_.push_back({f.point, time, it->second->tapCount()});
        changed.push_back(it->second);
    }
    return finish(std::move(changed), true);
}

void TouchTracker::strayed(int finger, Touch& touch) {
    auto at = downAt_.find(finger);
    if (at == downAt_.end()) return;
    const CGPoint p = touch.location();
    if (std::hypot(p.x - at->second.x, p.y - at->second.y) > kTapDistance) touch.setTapCount(0);
}

TouchTracker::Delivery TouchTracker::cancelled(const std::vector<int>& fingers, double time) {
    TouchSet changed;
    for (auto& [finger, touch] : down_) {
        if (!fingers.empty() && std::find(fingers.begin(), fingers.end(), finger) == fingers.end()) continue;
        touch->cancel(time);
        changed.push_back(touch);
    }
    taps_.clear();
    return finish(std::move(changed), true);
}

void TouchTracker::deliverBegan(BackendEvents& sink, const Delivery& d) {
    if (!d.changed.empty()) sink.touchesBegan(d.changed, d.event.get());
}
void TouchTracker::deliverMoved(BackendEvents& sink, const Delivery& d) {
    if (!d.changed.empty()) sink.touchesMoved(d.changed, d.event.get());
}
void TouchTracker::deliverEnded(BackendEvents& sink, const Delivery& d) {
    if (!d.changed.empty()) sink.touchesEnded(d.changed, d.event.get());
}
void TouchTracker::deliverCancelled(BackendEvents& sink, const Delivery& d) {
    if (!d.changed.empty()) sink.touchesCancelled(d.changed, d.event.get());
}

void FrameMoves::add(const std::vector<TouchTracker::FingerPoint>& fingers) {
    for (const TouchTracker::FingerPoint& f : fingers) {
        auto it = std::find_if(moves_.begin(), moves_.end(),
                               [&](const TouchTracker::FingerPoint& m) { return m.finger == f.finger; });
        if (it != moves_.end())
            it->point = f.point;
        else
            moves_.push_back(f);
    }
}

void FrameMoves::deliver(TouchTracker& tracker, double time, BackendEvents& sink) {
    if (moves_.empty()) return;
    std::vector<TouchTracker::FingerPoint> moves;
    moves.swap(moves_);
    TouchTracker::deliverMoved(sink, tracker.moved(moves, time));
}

std::vector<Acceleration> shakeSamples() {
    return {{2.5, 0.4, -1}, {-2.5, -0.4, -1}, {2.5, 0.4, -1}, {-2.5, -0.4, -1}, {0, 0, -1}};
}

// ---------------------------------------------------------------- mouse

std::vector<TouchTracker::FingerPoint> MouseFingers::fingers(CGPoint p, bool withMirror, bool left) const {
    std::vector<TouchTracker::FingerPoint> f{{kMouseFinger, screen::portraitFromLandscape(p, left)}};
    if (withMirror)
        f.push_back({kMirrorFinger, screen::portraitFromLandscape(screen::mirroredAboutCentre(p), left)});
    return f;
}

void MouseFingers::press(CGPoint p, bool mirror, double time, bool left, BackendEvents& sink) {
    if (pressed_) return;
    pressed_ = true;
    mirror_ = mirror;
    last_ = p;
    TouchTracker::deliverBegan(sink, tracker_.began(fingers(p, mirror_, left), time));
}

void MouseFingers::drag(CGPoint p, double time, bool left, BackendEvents& sink) {
    TouchTracker::deliverMoved(sink, tracker_.moved(dragged(p, left), time));
}

std::vector<TouchTracker::FingerPoint> MouseFingers::dragged(CGPoint p, bool left) {
    if (!pressed_) return {};
    last_ = p;
    return fingers(p, mirror_, left);
}

void MouseFingers::release(CGPoint p, double time, bool left, BackendEvents& sink) {
    if (!pressed_) return;
    pressed_ = false;
    last_ = p;
    TouchTracker::deliverEnded(sink, tracker_.ended(fingers(p, mirror_, left), time));
    mirror_ = false;
}

void MouseFingers::wheelPinch(CGPoint p, bool spread, double time, bool left, BackendEvents& sink) {
    const float near = kWheelNear, far = kWheelNear + kWheelTravel;
    // By an edge the pair moves in to stay on the screen: a pinch needs both
    // fingers to move.
    const float x = std::clamp(p.x, far, static_cast<float>(screen::kLandscapeWidth) - far);
    auto pair = [&](float half) -> std::vector<TouchTracker::FingerPoint> {
        return {{kWheelFinger, screen::portraitFromLandscape({x - half, p.y}, left)},
                {kWheelFinger + 1, screen::portraitFromLandscape({x + half, p.y}, left)}};
    };
    TouchTracker::deliverBegan(sink, tracker_.began(pair(spread ? near : far), time));
    TouchTracker::deliverMoved(sink, tracker_.moved(pair(spread ? far : near), time));
    TouchTracker::deliverEnded(sink, tracker_.ended(pair(spread ? far : near), time));
}

void MouseFingers::setMirror(bool mirror, double time, bool left, BackendEvents& sink) {
    if (!pressed_ || mirror == mirror_) {
        if (!pressed_) mirror_ = false;
        return;
    }
    mirror_ = mirror;
    const CGPoint m = screen::portraitFromLandscape(screen::mirroredAboutCentre(last_), left);
    if (mirror)
        TouchTracker::deliverBegan(sink, tracker_.began({{kMirrorFinger, m}}, time));
    else
        TouchTracker::deliverEnded(sink, tracker_.ended({{kMirrorFinger, m}}, time));
}
