#pragma once
// The one object through which the program changes GL state. It keeps a copy
// of the states drawing code switches often and sends a call only when the
// requested value differs from the copy. It also holds the 2D interface
// projection with its orientation corrections, scissor and viewport boxes in
// interface pixels, the per-frame update and refresh, and the texture factory.

#include <optional>
#include <string_view>

#include "platform/GL.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "render/Matrix.h"

class Image;
class Texture2D;
class TileViewEngine;
class TileStringEngine;

// What the renderer needs from the engine and the game above it. The
// application shell installs one; without it the renderer assumes the phone's
// landscape-right 480 x 320 space on a 320 x 480 surface and drives no game.
class RendererHost {
public:
    virtual ~RendererHost() = default;
    // The frame's game-time step.
    virtual float deltaTime() const = 0;
    virtual bool needRefreshViews() const = 0;
    virtual bool needRefreshStrings() const = 0;
    virtual bool isOrientationLandscapeLeft() const = 0;
    // Landscape drawing space W x H (480 x 320 on the phone).
    virtual CGSize screenSize() const = 0;
    // The GL view's surface in pixels (portrait, 320 x 480 on the phone).
    virtual CGSize surfaceSize() const = 0;
    // One step of the whole game (the flow controller's update).
    virtual void updateGame() = 0;
};

class Renderer : public Object {
public:
    // init: becomes the process-wide renderer; destruction clears that.
    Renderer();
    ~Renderer() override;
    static Renderer* shared() { return shared_; }

    // Not retained; the shell clears it before the host goes away.
    void setHost(RendererHost* host) { host_ = host; }
    RendererHost* host() const { return host_; }

    // ---- Lifecycle
    // Creates the two batchers and configures them, views first.
    void configure();
    // Sends the whole initial GL state and fills the copies to match.
    void initView();

    // ---- Per frame
    // Game, then view batcher, then string batcher; only when the step is above 0.
    void update();
    // The batchers rebuild when their refresh flag is set.
    void refresh();

    // ---- Cached state
    void enableTexture(bool enable);
    void enableAlphaTest(bool enable);
    void enableCullFace(bool enable);
    void enableScissorTest(bool enable);
    // The test as cached; the mask always goes through enableDepthMask.
    void enableDepthTest(bool test, bool mask);
    void enableDepthMask(bool mask);
    void enableBlend(bool enable, GLenum srcFactor, GLenum dstFactor);
    void enableClientStateVertexArray(bool vertex, bool normal, bool color, bool texCoord);
    // Binds only a name that differs from the bound one, but then sends the
    // filters and the environment mode every time (for a non-zero name), so one
    // texture can be drawn with different filters by different drawers.
    void bindTexture(GLuint name, GLint minFilter, GLint magFilter, GLint envMode);
    // Deletes a texture name. GL binds 0 where the name was bound, and so does
    // the shared renderer's copy: a later name equal to it is then bound again.
    static void deleteTexture(GLuint name);

    // ---- Blend presets
    void enableBlendNormal();
    void enableBlendNormalPremultipliedAlpha();
    // Blending off; the factors stay as they are.
    void disableBlend();

    // ---- Second texture unit (not cached)
    // Leaves unit 1 active for server and client state until disableTextureStage1,
    // so the caller sets unit 1's coordinate pointer right after.
    void bindTextureStage1(GLuint name, GLint minFilter, GLint magFilter, GLint envMode);
    void disableTextureStage1();
    // The texture is drawn with its alpha texture on unit 1 (formats 4 and 7).
    static bool textureAlphaSplit(const Texture2D* texture);

    // ---- Projections and boxes (interface pixels)
    void loadOrthoProjection();
    void glUpdateProjectionMatrixFromCurrentOrientation_2d();
    void glUpdateProjectionMatrixFromCurrentOrientation_3d();
    void scissor(int x, int y, int width, int height);
    void viewport(int x, int y, int width, int height);
    void scissorRestore();
    void viewportRestore();

    // ---- Texture factory
    // The bundle texture `name` from "gtca", else "gtc", else "png"; nil when
    // none of them exists or the file does not decode.
    Ref<Texture2D> createTexture(std::string_view name, bool allowAlphaSplit);
    // The bundle file "<name>.png" decoded; nil when it is missing or does not decode.
    Ref<Image> allocImageNamed(std::string_view name);
    // A render target with its own framebuffer.
    Ref<Texture2D> createTextureFramebuffer(CGSize size);
    // An empty RGB 565 texture without framebuffer.
    Ref<Texture2D> createTextureFramebufferMipMap(CGSize size);

    // ---- Accessors
    TileViewEngine* tileViewEngine() const { return tileViewEngine_.get(); }
    TileStringEngine* tileStringEngine() const { return tileStringEngine_.get(); }
    const SMatrix& interfaceProjectionMatrix() const { return interfaceProjectionMatrix_; }
    const SMatrix& interfaceModelMatrix() const { return interfaceModelMatrix_; }

    // The state copies, in the order they are kept.
    bool scissorTestEnabled = false, cullFaceEnabled = false, alphaTestEnabled = false,
         depthTestEnabled = false, depthMaskEnabled = false;
    bool blendEnabled = false;
    GLenum blendSrcFactor = GL_SRC_ALPHA, blendDstFactor = GL_ONE_MINUS_SRC_ALPHA;
    bool textureEnabled = false;
    GLuint bindedTexture = 0;
    GLint textureMinFilter = GL_NEAREST, textureMagFilter = GL_NEAREST, textureEnvMode = GL_MODULATE;
    bool vertexArrayEnabled = false, normalArrayEnabled = false, colorArrayEnabled = false,
         texCoordArrayEnabled = false;

private:
    CGSize screenSize() const;
    CGSize surfaceSize() const;
    bool landscapeLeft() const;
    // The box mirrored for landscape left.
    void orientBox(int& x, int& y, int width, int height) const;

    static inline Renderer* shared_ = nullptr;

    RendererHost* host_ = nullptr;
    Ref<TileViewEngine> tileViewEngine_;
    Ref<TileStringEngine> tileStringEngine_;
    SMatrix interfaceProjectionMatrix_ = SMatrix::identity();
    SMatrix interfaceModelMatrix_ = SMatrix::identity();
};
