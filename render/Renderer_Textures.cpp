// The texture factory: bundle textures by name and empty render targets.

#include "engine/GameEngine.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

Ref<Texture2D> Renderer::createTexture(std::string_view name, bool allowAlphaSplit) {
    if (auto path = GameEngine::pathForResource(name, "gtca"))
        return Texture2D::initWithDataGTCA(Data::mapFile(*path));
    if (auto path = GameEngine::pathForResource(name, "gtc"))
        return Texture2D::initWithDataPVRTC(Data::mapFile(*path));
    (void)allowAlphaSplit;
    return nullptr;
}

Ref<Texture2D> Renderer::createTextureFramebuffer(CGSize size) { return Texture2D::initWithFramebufferTexture(size); }

Ref<Texture2D> Renderer::createTextureFramebufferMipMap(CGSize size) {
    return Texture2D::initWithFramebufferTextureMipMap(size);
}
