#pragma once
// Shows a movie player's picture over the game: the player's view in black
// (its background), the current frame placed in it by the player's scaling
// mode, then the views put above the movie. The frame is uploaded into
// one texture of its own only when the player's picture changed; these uploads
// do not count as texture loads of the game.

#include <cstdint>
#include <vector>

#include "platform/GL.h"
#include "platform/Geometry.h"
#include "platform/Label.h"
#include "platform/Object.h"

class MoviePlayer;
class Renderer;

// A view above the movie that draws itself (the subtitle label).
class MovieOverlayDrawable {
public:
    virtual ~MovieOverlayDrawable() = default;
    // Draws in interface points over a screen of `screen` points.
    virtual void drawOverMovie(Renderer& renderer, CGSize screen) = 0;
};

// A text label laid over the movie (the subtitles). Its picture goes into a
// texture of its own when its look changed; each frame draws that texture at
// the label's centre and transform, given in the window's portrait points,
// seen through the label's shown alpha. Only the part of the picture with ink
// in it is uploaded and drawn: the clear rest would change no pixel. The
// texture needs the GL context current when the label goes away (or unload
// first).
class MovieLabel : public Label, public MovieOverlayDrawable {
public:
    explicit MovieLabel(CGRect frame) : Label(frame) {}
    ~MovieLabel() override;

    void drawOverMovie(Renderer& renderer, CGSize screen) override;
    void unload();

    GLuint texture() const { return texture_; }
    // How many pictures were uploaded.
    uint64_t uploadCount() const { return uploads_; }

private:
    bool upload(Renderer& renderer);

    GLuint texture_ = 0;
    unsigned textureWidth_ = 0, textureHeight_ = 0;
    // The uploaded part of the picture, in its pixels; empty when it is clear.
    int inkX_ = 0, inkY_ = 0, inkWidth_ = 0, inkHeight_ = 0;
    uint64_t uploadedSerial_ = 0;
    uint64_t uploads_ = 0;
};

class MovieLayer {
public:
    MovieLayer() = default;
    ~MovieLayer();
    MovieLayer(const MovieLayer&) = delete;
    MovieLayer& operator=(const MovieLayer&) = delete;

    // Draws the player's view, `frame` in points of a landscape screen of
    // `screen` points (origin top left): its black background, and the
    // picture placed inside it by the player's scaling mode.
    void draw(Renderer& renderer, const MoviePlayer& player, CGSize screen, CGRect frame);
    // The same with a view covering the whole screen.
    void draw(Renderer& renderer, const MoviePlayer& player, CGSize screen) {
        draw(renderer, player, screen, CGRectMake(0, 0, screen.width, screen.height));
    }
    // Deletes the texture (the GL context must be current).
    void unload();

    GLuint texture() const { return texture_; }
    // How many frames were uploaded.
    uint64_t uploadCount() const { return uploads_; }

private:
    void upload(Renderer& renderer, const MoviePlayer& player);

    GLuint texture_ = 0;
    unsigned textureWidth_ = 0, textureHeight_ = 0;
    int frameWidth_ = 0, frameHeight_ = 0;
    const MoviePlayer* uploadedPlayer_ = nullptr;
    uint64_t uploadedSerial_ = 0;
    uint64_t uploads_ = 0;
};
