// The texture factory: bundle textures by name and empty render targets.

#include "engine/GameEngine.h"
#include "platform/Image.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

Ref<Texture2D> Renderer::createTexture(std::string_view name, bool allowAlphaSplit) {
    if (auto path = GameEngine::pathForResource(name, "gtca"))
        return Texture2D::initWithDataGTCA(Data::mapFile(*path));
    if (auto path = GameEngine::pathForResource(name, "gtc"))
        return Texture2D::initWithDataPVRTC(Data::mapFile(*path));
    if (GameEngine::pathForResource(name, "png")) {
        Ref<Image> image = allocImageNamed(name);
        return Texture2D::initWithImage(image.get(), allowAlphaSplit);
    }
    return nullptr;
}

Ref<Image> Renderer::allocImageNamed(std::string_view name) {
    auto path = GameEngine::pathForResource(name, "png");
    if (!path) return nullptr;
    return Image::imageWithContentsOfFile(*path);
}

Ref<Texture2D> Renderer::createTextureFramebuffer(CGSize size) { return Texture2D::initWithFramebufferTexture(size); }

Ref<Texture2D> Renderer::createTextureFramebufferMipMap(CGSize size) {
    return Texture2D::initWithFramebufferTextureMipMap(size);
}
