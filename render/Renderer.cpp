#include "render/Renderer.h"

#include "engine/GameEngine.h"
#include "game/GameEngine_Menu.h"

void Renderer::configure() {}
void Renderer::initView() {}

void Renderer::update() {
    if (!(GameEngine::deltaTime() > 0)) return;
    GameEngine* engine = GameEngine::instance();
    if (engine && engine->gameEngineMenu()) engine->gameEngineMenu()->update();
}

void Renderer::refresh() {}
