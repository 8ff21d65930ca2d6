// The game in progress (slot 0), the six save slots with their previews and
// photos, the settings file and the play-time text.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/GameEngine.h"
#include "engine/GameEngine_Localization.h"
#include "engine/SoundEngine.h"
#include "game/GameEngine_Menu.h"
#include "platform/Documents.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "render/Renderer.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECondition.h"
#include "scene/TEZone.h"

namespace {

// Saves and restores the player's progress, with slot 0 as the working copy. A save to a player
// slot writes slot 0 first and then copies its files; a load checks the slot's state, copies it
// over slot 0 and fills the menu's members from the dictionary already read. State, photo and
// preview information live in separate files, so a missing picture does not cost the game.
// Pictures come from rendering the scene into the snapshot framebuffer with readBackScene, which
// endReadBack must follow. Saved values are checked for type on the way in, and unusable ones fall
// back to defaults or are skipped.
constexpr int kPreviewSide = 256;
// A menu text that is missing reads so in every alert.
const std::string kMissingText(TESceneLocalization::kMissingText);

// Slot 0 passes here because loading and existence checks may address the game in progress. Saving
// to a slot tests with playerSlot, which excludes it.
bool validSlot(int slot) { return slot >= 0 && slot <= GameEngine_Menu::kSlotCount; }
bool playerSlot(int slot) { return slot >= 1 && slot <= GameEngine_Menu::kSlotCount; }

// A number that is neither NaN nor infinite; booleans and other types are not numbers here.
std::optional<double> finiteNumber(const PlistValue& value) {
    if (!value.isReal() && !value.isInteger()) return std::nullopt;
    // Integers are accepted as well as reals, so a volume saved as 1 reads the same as 1.0.
    double d = value.realValue();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

double savedSeconds(const PlistValue& value) {
    std::optional<double> d = finiteNumber(value);
    return d && *d > 0 ? *d : 0;
}

// A saved name that may name a file: anything else counts as missing.
std::optional<std::string> savedName(const PlistValue& value) {
    const std::string* s = value.asString();
    if (!s || !Paths::isSafeName(*s)) return std::nullopt;
    return *s;
}

// Inflates into exactly `expected` bytes: a stream that ends early, runs
// longer or is damaged gives null Data, and no more than `expected` bytes are
// ever held, whatever the saved file says.
Data inflateExactly(const Data& compressed, size_t expected) {
    // zlib counts its input in 32 bits; a longer length would be cut short by the cast below.
    if (compressed.isNull() || compressed.empty() || compressed.length() > UINT32_MAX) return {};
    std::vector<uint8_t> out(expected);
    z_stream strm{};
    // 15 is the largest window, and adding 32 makes zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&strm, 15 + 32) != Z_OK) return {};
    strm.next_in = const_cast<Bytef*>(compressed.bytes());
    strm.avail_in = static_cast<uInt>(compressed.length());
    strm.next_out = out.data();
    strm.avail_out = static_cast<uInt>(out.size());
    // One call with Z_FINISH has to do all the work. If the stream holds more than the buffer can
    // take, the status is not Z_STREAM_END and the picture is rejected.
    int status = inflate(&strm, Z_FINISH);
    // Both tests are needed: a valid stream can end early with fewer bytes, which the status alone
    // would accept. total_out is read before inflateEnd releases the stream.
    const bool whole = status == Z_STREAM_END && strm.total_out == expected;
    inflateEnd(&strm);
    return whole ? Data(std::move(out)) : Data();
}

// The picture of a saved dictionary when its size key and its inflated bytes
// are both the expected length.
Data savedPicture(const PlistValue& dictionary, const char* sizeKey, const char* dataKey, uint32_t expected) {
    const PlistValue& size = dictionary[sizeKey];
    const PlistValue& bytes = dictionary[dataKey];
    // The saved size can only confirm the caller's expectation; it never sets the buffer size. The
    // type test comes first, so integerValue is read from an integer alone.
    if (!size.isInteger() || size.integerValue() != static_cast<int64_t>(expected) || !bytes.isData()) return {};
    return inflateExactly(bytes.dataValue(), expected);
}

// The size key holds the length before compression, which is the number savedPicture compares on
// loading. Both sides must use the same pair of keys.
PlistDict pictureDictionary(const Data& picture, const char* sizeKey, const char* dataKey) {
    PlistDict d;
    d.reserve(4);
    d.set(sizeKey, PlistValue(static_cast<long long>(picture.length())));
    d.set(dataKey, PlistValue(Utility::gzipDeflate(picture)));
    return d;
}

// Copies a saved file through a temporary file renamed over the destination,
// so the destination is either the old file or the whole new one.
bool replaceSavedFile(const std::string& source, const std::string& destination) {
    // Held from the path lookup to the end of the write, so the read and the replacement happen
    // under one lock.
    FileAccessLock lock;
    auto from = Documents::pathFor(source);
    auto to = Documents::pathFor(destination);
    if (!from || !to) return false;
    Data bytes = Data::mapFile(*from);
    if (!bytes) return false;
    return Paths::writeFileAtomically(*to, bytes.bytes(), bytes.length());
}

// The calendar moment now, as property-list dates count it (from 2001-01-01 UTC).
PlistDate dateNow() {
    constexpr double kUnixToReferenceDate = 978307200;
    const std::chrono::duration<double> sinceUnix = std::chrono::system_clock::now().time_since_epoch();
    // A Unix time of 978307260 becomes 60, one minute after the reference date.
    return PlistDate{sinceUnix.count() - kUnixToReferenceDate};
}

std::string menuString(const char* key) {
    GameEngine_Localization* l = GameEngine_Localization::instance();
    return l ? l->localizedStringMenu(key) : std::string("??");
}

}  // namespace

std::string GameEngine_Menu::gameStateSlotFileName(int slot) { return "gameState" + std::to_string(slot); }
std::string GameEngine_Menu::gameStateSlotCameraFileName(int slot) { return gameStateSlotFileName(slot) + "Camera"; }
std::string GameEngine_Menu::gameStateSlotInfoFileName(int slot) { return gameStateSlotFileName(slot) + "Info"; }

void GameEngine_Menu::clearRestoredCamera() {
    restoreCamera_ = false;
    restoredCameraZoom_ = false;
    restoredCameraPosition_ = {0, 0};
}

// ---- Slot 0

GameEngine_Menu::SaveResult GameEngine_Menu::writeGameState() {
    // Refused means that the game may not be saved now or that there is nothing to save; Failed
    // means that the engine is missing or the write did not succeed. saveGameStateSlotReplace
    // treats the two differently.
    if (saveDisabled_) return SaveResult::Refused;
    if (sceneMiniScript_ && !sceneMiniScript_->saveEnabled()) return SaveResult::Refused;
    if (sceneName_.empty() || !variables_) return SaveResult::Refused;
    GameEngine* engine = GameEngine::instance();
    if (!engine) return SaveResult::Failed;

    PlistDict state;
    state.reserve(10);
    // Optional parts are left out when empty. The loader treats a missing key as an empty value,
    // so the two forms restore alike.
    if (previousSceneName_ && !previousSceneName_->empty()) state.set("previousScene", *previousSceneName_);
    state.set("scene", sceneName_);
    if (!variables_->empty()) {
        PlistDict variables;
        variables.reserve(variables_->size());
        // Entries are appended without sorting, so finishUnsorted must close the batch before the
        // dictionary is moved into the state.
        for (const auto& [name, value] : *variables_) variables.appendUnsorted(name, value);
        variables.finishUnsorted();
        state.set("variables", std::move(variables));
    }
    if (!miscDataDictionary_->empty()) state.set("miscData", *miscDataDictionary_);
    if (!inventoryItemOrderArray_->empty())
        state.set("inventoryItemOrder",
                  PlistValue::Array(inventoryItemOrderArray_->begin(), inventoryItemOrderArray_->end()));
    if (!characterInfoOrderArray_->empty())
        state.set("characterInfoOrder",
                  PlistValue::Array(characterInfoOrderArray_->begin(), characterInfoOrderArray_->end()));
    state.set("playTime", playTime_);
    // With no scene or anchor the three camera keys are left out, and loading then falls back to
    // no zoom and position 0, 0.
    if (TEAnchor* camera = scene_ ? scene_->anchor() : nullptr) {
        // The root's corner: where the scene's origin lies on the screen.
        const CGPoint p = camera->position(), a = camera->anchor(), scale = camera->scale();
        const CGSize size = camera->size();
        state.set("sceneZoom", scene_->zoom());
        // With position 160, width 480, scale 1 and anchor 0.5 this gives 160 - 240 = -80: the
        // scene's left edge lies 80 units off the screen.
        state.set("sceneX", static_cast<float>(p.x - size.width * scale.x * a.x));
        state.set("sceneY", static_cast<float>(p.y - size.height * scale.y * a.y));
    }
    return engine->writePropertyList(PlistValue(std::move(state)), gameStateSlotFileName(0)) ? SaveResult::Written
                                                                                              : SaveResult::Failed;
}

// Refused and Failed both come out as false; a caller that must tell them apart needs
// writeGameState.
bool GameEngine_Menu::saveGameState() { return writeGameState() == SaveResult::Written; }

void GameEngine_Menu::eraseGameStateFiles() {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    // The photo goes first, so a stop between the two calls leaves a game without a photo, which
    // loading accepts, and not a photo without its game.
    engine->removeFile(gameStateSlotCameraFileName(0));
    engine->removeFile(gameStateSlotFileName(0));
}

// Tells that a file is there, not that it can be loaded; loadGameStateSlot does its own checks on
// the content.
bool GameEngine_Menu::gameStateSlotExists(int slot) {
    GameEngine* engine = GameEngine::instance();
    return engine && validSlot(slot) && engine->fileExists(gameStateSlotFileName(slot));
}

// ---- Slots 1 to 6

void GameEngine_Menu::saveGameStateSlot(int slot) {
    if (!playerSlot(slot)) return;
    AlertView* alert = interfaceAlertView_.get();
    // Tested before the slot is looked at, so the player is not asked about replacing a save that
    // could not be written anyway.
    if (saveDisabled_) {
        if (alert)
            alert->showWithType(0, localizedMenuString("AlertSaveGameNotAllowed").value_or(kMissingText), nullptr,
                                nullptr, nullptr, nullptr);
        return;
    }
    if (gameStateSlotExists(slot)) {
        // Replacing a save needs the player's consent, so without an alert view an occupied slot
        // stays as it is.
        if (!alert) return;
        // A question asked while another alert is up is refused: the open
        // question keeps its own slot.
        if (!alert->active()) saveGameStateSlotPending_ = slot;
        alert->showWithType(1, localizedMenuString("AlertSaveGameReplace").value_or(kMissingText), this,
                            selector(&GameEngine_Menu::saveGameStateSlotReplaceYes), nullptr, nullptr);
        return;
    }
    saveGameStateSlotReplace(slot);
}

void GameEngine_Menu::saveGameStateSlotReplaceYes(Object*) {
    // One answer per question: a second yes finds no slot.
    const int slot = saveGameStateSlotPending_;
    // 0 stands for no open question, because playerSlot rejects it and the replacement then does
    // nothing. It is cleared before the save begins.
    saveGameStateSlotPending_ = 0;
    saveGameStateSlotReplace(slot);
}

void GameEngine_Menu::saveGameStateSlotReplace(int slot) {
    // saveDisabled_ is tested again because the player's yes arrives later than the question, and
    // saving may have been disabled in between.
    if (!playerSlot(slot) || saveDisabled_) return;
    const SaveResult saved = writeGameState();
    // A write that failed changed nothing: the slot page must not show a save.
    if (saved == SaveResult::Failed) return;
    if (saved == SaveResult::Written) {
        if (GameEngine* engine = GameEngine::instance()) {
            // The slot receives copies of slot 0, so writeGameState must have just succeeded;
            // otherwise an older state would be copied.
            engine->copyFile(gameStateSlotFileName(0), gameStateSlotFileName(slot));
            // Without a photo in slot 0 the copy leaves the slot none either.
            engine->copyFile(gameStateSlotCameraFileName(0), gameStateSlotCameraFileName(slot));
        }
        saveGameStateSlotInfo(slot);
    }
    if (interfaceMenu_) interfaceMenu_->saveSlotDidChange(slot);
}

// True means that the file was written and contains a picture. False can still leave a usable file
// with just the date and play time.
bool GameEngine_Menu::saveGameStateSlotInfo(int slot) {
    GameEngine* engine = GameEngine::instance();
    if (!engine || !playerSlot(slot)) return false;
    // Without a picture of the scene the slot still tells its date and play
    // time; it shows no picture rather than a black one or the old save's.
    const Data picture = screenshotTextureData();
    PlistDict info = picture ? pictureDictionary(picture, "screenshotsize", "screenshot") : PlistDict();
    info.set("date", dateNow());
    info.set("playtime", playTime_);
    return engine->writePropertyList(PlistValue(std::move(info)), gameStateSlotInfoFileName(slot)) && picture;
}

void GameEngine_Menu::loadGameStateSlotInfo(TEGameStateSlotInfo* info, int slot) {
    if (!info) return;
    // Reset comes before the checks, so each early return leaves the caller with an empty slot and
    // not with details of the one shown before.
    info->reset();
    GameEngine* engine = GameEngine::instance();
    if (!engine || !playerSlot(slot)) return;
    std::optional<PlistValue> read = engine->readPropertyListFromFile(gameStateSlotInfoFileName(slot));
    if (!read || !read->isDict()) return;
    const PlistValue& d = *read;
    // A picture of the wrong size or with damaged data is dropped alone; date and play time are
    // still filled in, and the slot still counts as occupied.
    Data picture = savedPicture(d, "screenshotsize", "screenshot", kScreenshotSize);
    if (picture)
        info->setScreenshot(Texture2D::initWithData(picture.bytes(), Texture2D::kFormatRGB565, kPreviewSide,
                                                    kPreviewSide,
                                                    {GameEngine::screenHeight() / 2, GameEngine::screenWidth() / 2}));
    if (d["date"].isDate()) info->setDate(d["date"].dateValue());
    info->setPlaytime(savedSeconds(d["playtime"]));
    info->setEmpty(false);
}

// ---- Loading

bool GameEngine_Menu::loadGameStateSlot(int slot) {
    // The running game is cleared before anything is checked, so a false result leaves a reset
    // game and not the earlier one.
    resetGameState();
    GameEngine* engine = GameEngine::instance();
    if (!engine || !validSlot(slot)) return false;
    std::optional<PlistValue> state = engine->readPropertyListFromFile(gameStateSlotFileName(slot));
    // Slot 0 is touched only for a state that can be played.
    if (!state || !state->isDict()) return false;
    // The name is checked for safety before sceneExists sees it.
    std::optional<std::string> scene = savedName((*state)["scene"]);
    if (!scene || !TEScene::sceneExists(*scene)) return false;
    if (slot != 0) {
        // The state file is copied before the photo. If this fails, the function returns with slot
        // 0's state and photo as they were.
        if (!replaceSavedFile(gameStateSlotFileName(slot), gameStateSlotFileName(0))) return false;
        // The photo goes with its game: none (or one that cannot be copied) leaves slot 0 none.
        if (!engine->fileExists(gameStateSlotCameraFileName(slot)) ||
            !replaceSavedFile(gameStateSlotCameraFileName(slot), gameStateSlotCameraFileName(0)))
            engine->removeFile(gameStateSlotCameraFileName(0));
    }
    // Uses the dictionary read from the chosen slot, so slot 0 need not be read back after the
    // copy.
    loadGameStateData(*state);
    return true;
}

void GameEngine_Menu::loadGameStateData(const PlistValue& state) {
    if (!state.isDict()) return;
    // Repeats the reset made by loadGameStateSlot, so the function also starts from a clean state
    // when called by itself. The order arrays below are appended to and would otherwise keep old
    // entries.
    resetGameState();
    // Stored directly: the inventory order comes as saved, not from the variables.
    if (const PlistDict* variables = state["variables"].asDict())
        for (const auto& [name, value] : *variables)
            if (value.isString() && !name.empty()) (*variables_)[name] = value.stringValue();
    // Entries that are not binary data are skipped; the others are kept.
    if (const PlistDict* misc = state["miscData"].asDict())
        for (const auto& [key, value] : *misc)
            if (value.isData()) miscDataDictionary_->set(key, value);
    // Appends in saved order. Entries that are not strings drop out without disturbing the order
    // of the rest, and a value that is not an array adds nothing.
    auto appendStrings = [](const PlistValue& saved, std::vector<std::string>& order) {
        if (const PlistValue::Array* names = saved.asArray())
            for (const PlistValue& name : *names)
                if (const std::string* s = name.asString()) order.push_back(*s);
    };
    appendStrings(state["inventoryItemOrder"], *inventoryItemOrderArray_);
    appendStrings(state["characterInfoOrder"], *characterInfoOrderArray_);

    previousSceneName_ = savedName(state["previousScene"]);
    // The scene is only noted here, not loaded. An unusable name becomes an empty string.
    sceneToResume_ = savedName(state["scene"]).value_or(std::string());

    playTimeLastReading_ = 0;
    playTime_ = savedSeconds(state["playTime"]);

    // Set even when the save holds no camera keys; the restored position is then 0, 0 without
    // zoom.
    restoreCamera_ = true;
    const PlistValue& zoom = state["sceneZoom"];
    // Only a real boolean counts: an integer 1 under this key reads as no zoom.
    restoredCameraZoom_ = zoom.isBool() && zoom.boolValue();
    restoredCameraPosition_ = {static_cast<float>(finiteNumber(state["sceneX"]).value_or(0)),
                               static_cast<float>(finiteNumber(state["sceneY"]).value_or(0))};
}

// ---- Pictures

bool GameEngine_Menu::readBackScene(GLint* previous) {
    Renderer* renderer = Renderer::shared();
    Texture2D* target = textureSnapshot_.get();
    // All checks come before the framebuffer is switched, so a false result leaves nothing to undo
    // and the caller must not call endReadBack.
    if (!renderer || !target || !target->nameA() || !pixels_ || !pixelsRgba_) return false;
    if (!readBackFits(*target)) return false;
    GameEngine* engine = GameEngine::instance();
    // The present binding is asked for only when there is no view; with a view, endReadBack binds
    // the view's own framebuffer and ignores this value.
    if (!engine || !engine->glView()) gl::GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, previous);

    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, target->nameA());
    // Where the scene draws nothing the picture is black, not an older snapshot.
    gl::Clear(GL_COLOR_BUFFER_BIT);
    renderer->loadOrthoProjection();
    renderer->enableAlphaTest(false);
    renderer->enableDepthTest(false, false);
    // Without a scene the cleared target is read as it is: the result is a black picture and still
    // true.
    if (scene_) scene_->render();

    // Width and height trade places: the picture is screenHeight() wide and screenWidth() tall.
    // The code that reads pixels_ later must use the same w as its row length.
    const int w = static_cast<int>(GameEngine::screenHeight()), h = static_cast<int>(GameEngine::screenWidth());
    // Fills four bytes for each pixel, so pixelsRgba_ needs w * h * 4 bytes. The loop below packs
    // them into one 16-bit value each, w * h values in pixels_.
    gl::ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixelsRgba_);
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t i = 0; i < count; ++i) pixels_[i] = rgb565FromRgba(pixelsRgba_ + 4 * i);
    return true;
}

void GameEngine_Menu::endReadBack(GLint previous) {
    GameEngine* engine = GameEngine::instance();
    GLSurfaceView* view = engine ? engine->glView() : nullptr;
    // The snapshot framebuffer would stay bound without this, and later drawing would go into the
    // picture instead of the screen.
    gl::BindFramebufferOES(GL_FRAMEBUFFER_OES, view ? view->framebuffer() : static_cast<GLuint>(previous));
    // The scene render overwrote the frozen picture of the overlay modes: take it anew.
    if (renderMode_ != 1) {
        const int mode = renderMode_;
        setRenderMode(1);
        setRenderMode(mode);
    }
}

// Halves the scene by averaging blocks of 2 by 2 pixels and places it in the corner of a square of
// kPreviewSide. Null Data means that no picture could be taken.
Data GameEngine_Menu::screenshotTextureData() {
    GLint previous = 0;
    if (!readBackScene(&previous)) return {};
    // Zeroed so that the area outside the scaled picture is black. The loop addresses rows of 256
    // two-byte pixels, so a full square takes 256 * 256 * 2 = 131072 bytes.
    std::vector<uint8_t> bytes(kScreenshotSize, 0);
    {
        auto* out = reinterpret_cast<uint16_t*>(bytes.data());
        const int w = static_cast<int>(GameEngine::screenHeight()), h = static_cast<int>(GameEngine::screenWidth());
        // A 480 by 320 picture gives 240 by 160. A larger one is cropped at 256 on each side, not
        // scaled further, and an odd last row or column is dropped.
        const int outW = std::min(w / 2, kPreviewSide), outH = std::min(h / 2, kPreviewSide);
        for (int y = 0; y < outH; ++y) {
            // Two source rows feed one output row: y = 3 reads rows 6 and 7.
            const uint16_t* row0 = pixels_ + static_cast<size_t>(2 * y) * static_cast<size_t>(w);
            const uint16_t* row1 = row0 + w;
            for (int x = 0; x < outW; ++x) {
                const uint16_t p[4] = {row0[2 * x], row0[2 * x + 1], row1[2 * x], row1[2 * x + 1]};
                unsigned r = 0, g = 0, b = 0;
                for (uint16_t q : p) {
                    // RGB565 keeps red in the top 5 bits, green in the middle 6 and blue in the
                    // low 5. Each channel is summed on its own so that no carry runs into its
                    // neighbour.
                    r += q >> 11;
                    g += (q >> 5) & 0x3F;
                    b += q & 0x1F;
                }
                // Shifting by 2 divides the sum of four by 4, rounding down: reds of 31, 31, 30
                // and 29 add up to 121 and give 30. The largest sum, 124, gives 31 and still fits
                // in 5 bits.
                out[static_cast<size_t>(y) * kPreviewSide + static_cast<size_t>(x)] =
                    static_cast<uint16_t>(((r >> 2) << 11) | ((g >> 2) << 5) | (b >> 2));
            }
        }
        endReadBack(previous);
    }
    return Data(std::move(bytes));
}

// Keeps the scene at full size, unlike the preview, inside a square texture. Its byte count, side
// * side * 2, is what loadGameStateCameraShot expects to find.
Data GameEngine_Menu::camerashotTextureData() {
    const int w = static_cast<int>(GameEngine::screenHeight()), h = static_cast<int>(GameEngine::screenWidth());
    const size_t side = std::max(Texture2D::powerOfTwo(static_cast<unsigned>(w)),
                                 Texture2D::powerOfTwo(static_cast<unsigned>(h)));
    GLint previous = 0;
    if (!readBackScene(&previous)) return {};
    std::vector<uint8_t> bytes(side * side * 2, 0);
    {
        auto* out = reinterpret_cast<uint16_t*>(bytes.data());
        // Rows are copied singly because the row lengths differ. With a width of 480 and a side of
        // 512, source row 2 starts at pixel 960 and goes to pixel 1024; the 32 pixels left over in
        // each row stay black.
        for (int y = 0; y < h; ++y)
            std::memcpy(out + static_cast<size_t>(y) * side, pixels_ + static_cast<size_t>(y) * static_cast<size_t>(w),
                        static_cast<size_t>(w) * 2);
        endReadBack(previous);
    }
    return Data(std::move(bytes));
}

bool GameEngine_Menu::saveGameStateCameraShot() {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return false;
    // No picture of the scene: the photo the player has stays.
    const Data picture = camerashotTextureData();
    if (!picture) return false;
    // The photo goes to slot 0 alone. It reaches a player slot when saveGameStateSlotReplace
    // copies the files.
    return engine->writePropertyList(PlistValue(pictureDictionary(picture, "camerashotsize", "camerashot")),
                                     gameStateSlotCameraFileName(0));
}

Ref<Texture2D> GameEngine_Menu::loadGameStateCameraShot() {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return nullptr;
    const unsigned sideW = Texture2D::powerOfTwo(static_cast<unsigned>(GameEngine::screenWidth()));
    const unsigned sideH = Texture2D::powerOfTwo(static_cast<unsigned>(GameEngine::screenHeight()));
    // The photo is square: a screen whose sides round to different powers has none that fits.
    if (sideW != sideH) return nullptr;
    std::optional<PlistValue> read = engine->readPropertyListFromFile(gameStateSlotCameraFileName(0));
    if (!read || !read->isDict()) return nullptr;
    // The expected size comes from the present screen, so a photo taken for another texture size
    // is refused and not stretched.
    Data picture = savedPicture(*read, "camerashotsize", "camerashot", sideW * sideW * 2);
    if (!picture) return nullptr;
    // The texture is the whole square, while the size given is that of the screen, since the
    // picture fills just that part of it.
    return Texture2D::initWithData(picture.bytes(), Texture2D::kFormatRGB565, sideW, sideW,
                                   {GameEngine::screenHeight(), GameEngine::screenWidth()});
}

// ---- Settings

void GameEngine_Menu::saveSettings() {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    PlistDict settings;
    settings.reserve(10);
    if (GameEngine_Localization* l = GameEngine_Localization::instance()) settings.set("locale", l->locale());
    // The file is built anew on each save. Without a sound engine both volumes are left out, and
    // loadSettings then leaves the engine's volumes unchanged.
    if (SoundEngine* sound = engine->soundEngine()) {
        settings.set("music", sound->mainVolumeMusic());
        settings.set("sound", sound->mainVolumeSound());
    }
    engine->writePropertyList(PlistValue(std::move(settings)), "settings");
}

void GameEngine_Menu::loadSettings() {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    std::optional<PlistValue> read = engine->readPropertyListFromFile("settings");
    if (!read || !read->isDict()) return;
    const PlistValue& settings = *read;
    // The locale is applied before the sound engine is looked up, so a missing engine does not
    // cost the player the language setting.
    if (std::optional<std::string> locale = savedName(settings["locale"]))
        if (GameEngine_Localization* l = GameEngine_Localization::instance()) l->setLocaleFromSettings(*locale);
    SoundEngine* sound = engine->soundEngine();
    if (!sound) return;
    auto volume = [&](const char* key) -> std::optional<float> {
        std::optional<double> v = finiteNumber(settings[key]);
        if (!v) return std::nullopt;
        // 1.5 becomes 1 and -0.2 becomes 0. finiteNumber has to filter first, because clamp would
        // let NaN through.
        return static_cast<float>(std::clamp(*v, 0.0, 1.0));
    };
    if (std::optional<float> v = volume("music")) sound->setMainVolumeMusic(*v);
    if (std::optional<float> v = volume("sound")) sound->setMainVolumeSound(*v);
}

void GameEngine_Menu::setLocale(const std::string& name) {
    // The locale has to change before the two reloads, which refresh the shared actions and the
    // loaded scene. The choice is not written to the settings file here.
    if (GameEngine_Localization* l = GameEngine_Localization::instance()) l->setLocale(name);
    if (miscActions_) miscActions_->reloadLocalization();
    if (scene_) scene_->reloadLocalization();
}

// ---- Play time

std::string GameEngine_Menu::playTimeString(double seconds, bool prefix, bool uppercase) {
    // Negative, infinite and NaN times count as 0. Fractions are cut, not rounded: 3725.9 becomes
    // 3725, which is 1 hour and, in the next lines, 125 / 60 = 2 full minutes.
    const double whole = std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0;
    const double hours = std::floor(whole / 3600);
    const int minutes = static_cast<int>((whole - hours * 3600) / 60);
    // Converting a double beyond int's range is undefined in C++, so the hours are capped first.
    const int h = hours >= INT_MAX ? INT_MAX : static_cast<int>(hours);
    std::string text = std::to_string(h) + menuString("Record_Hours") + " ";
    char two[8];
    // Minutes are padded to two digits while hours are not, so 3725 seconds show 1 for the hours
    // and 02 for the minutes.
    std::snprintf(two, sizeof two, "%02d", minutes);
    text += two + menuString("Record_Minutes");
    if (prefix) text = menuString("Record_PlayTime") + " " + text;
    // Upper case comes last, so it also covers the localized units and the prefix.
    return uppercase ? upperCase(text) : text;
}
