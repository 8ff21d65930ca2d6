#pragma once
// The content compiler's working state, shared by the files that each compile
// one kind of content:
//   ContentCompiler.cpp  the order of the passes, refusals ("file:line: place: what"),
//                        typed reads of description members, records
//   ContentGame.cpp      game.json: Info.plist, settings, data files, movies
//   ContentSounds.cpp    placeholder sounds and tunes; the sound records of dialogue lines
//   ContentTexts.cpp     scene text tables, string tables, localization folders
//   ContentTextures.cpp  pictures (PNG or painted) and texture records
//   ContentPaint.cpp     painted pictures: their steps, read and painted
//   ContentMeshes.cpp    mesh frames (quads, cards, explicit vertices) and animations
//   ContentNodes.cpp     render nodes and anchors, node archives
//   ContentScenes.cpp    scene archives: camera, layers, characters, exits, zones, actions
//   ContentScripts.cpp   the checks of conditions, commands and dialogue scenes

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Data.h"
#include "platform/PropertyList.h"
#include "tools/ArchiveRecord.h"
#include "tools/ContentAssets.h"
#include "tools/ContentCompiler.h"
#include "tools/Json.h"

namespace ContentCompiler {

using Records = ArchiveRecord::Objects;

// The largest side of one texture.
constexpr unsigned kMaxTextureSide = 1024;

// Each path component is a safe name, so nothing lands outside the bundle.
bool isSafeRelativePath(std::string_view path);
std::string lowerCase(std::string s);
// The bytes as a game-data container holds them.
Data gameData(Data payload);

struct Texture {
    ArchiveRecord* record = nullptr;
    unsigned width = 0, height = 0;  // the picture inside
    unsigned pixelsWide = 0, pixelsHigh = 0;

    // Texture coordinates (1024 across the buffer) of a picture pixel; 0 without a texture.
    std::pair<double, double> uv(double px, double py) const {
        if (!record) return {0, 0};
        return {px * 1024.0 / pixelsWide, py * 1024.0 / pixelsHigh};
    }
};

struct NodeEntry {
    std::string name;
    ArchiveRecord* node = nullptr;
    ArchiveRecord* anchor = nullptr;
    std::set<std::string> anims;
};

class Compiler {
public:
    Compiler(std::string dir, ContentBundle& out) : dir_(std::move(dir)), out_(out) {}

    void run();

    // Refusals and warnings, named by the current file, the line and the place.
    std::string where(const Json* at, const std::string& place) const;
    void error(const Json* at, const std::string& place, const std::string& what);
    void warn(const Json* at, const std::string& place, const std::string& what);
    void emit(const std::string& path, Data bytes, const Json* at, const std::string& place);

    // Typed reads of a member: the fallback when absent, refused when of the wrong kind.
    double number(const Json& obj, const char* key, double fallback, const std::string& place);
    int64_t integer(const Json& obj, const char* key, int64_t fallback, const std::string& place, int64_t lo, int64_t hi);
    bool boolean(const Json& obj, const char* key, bool fallback, const std::string& place);
    std::optional<std::string> string(const Json& obj, const char* key, const std::string& place);
    std::pair<double, double> pair(const Json& obj, const char* key, std::pair<double, double> fallback,
                                   const std::string& place, bool single = false);
    std::optional<std::vector<double>> numbers(const Json* v, size_t n, const std::string& place, const char* what);
    std::optional<Rgba8> color(const Json* v, const std::string& place);
    static const Json& emptyObject();
    // True for an object; anything else is refused with `refusal`.
    bool object(const Json& v, const std::string& place, const char* refusal);
    std::optional<std::string> ident(const Json& desc, const char* key, const std::string& place,
                                     std::set<std::string>& seen, const char* what);

    // Each object of a list, with its place; anything else in the list is refused.
    template <class F>
    void eachIn(const Json* list, const std::string& prefix, F f) {
        if (!list) return;
        if (!list->isArray()) return error(list, prefix, "a list expected");
        for (size_t i = 0; i < list->items().size(); ++i) {
            std::string at = prefix + "[" + std::to_string(i) + "]";
            if (!list->items()[i].isObject()) error(&list->items()[i], at, "an object expected");
            else f(list->items()[i], at);
        }
    }
    template <class F>
    void eachItem(const Json& desc, const char* key, const std::string& place, F f) {
        eachIn(desc.find(key), (place.empty() ? "" : place + ".") + key, f);
    }

    ArchiveRecord* make(std::vector<std::string> hierarchy);
    void applyOmit(const Json& desc, ArchiveRecord* record, const std::string& place);

    // Archives: nodes/N.json and scenes/N.json.
    void beginArchive(const std::string& folder, const std::string& name);
    void compileArchiveFile(const std::string& folder, const std::string& name, bool isScene);
    std::optional<Json> readDescription();

    // game.json
    void readGame();
    std::optional<PlistValue> plist(const Json& v, const std::string& place);
    Data xml(const PlistValue& v);
    void emitInfo(const Json* info);
    void emitSettings(const Json& settings);
    void emitMovie(const Json& m, const std::string& at);
    void emitData(const Json& d, const std::string& at);

    // Sounds
    bool tune(const Json& voices, const std::string& at, std::vector<std::vector<double>>& out);
    void emitSound(const Json& s, const std::string& at);
    ArchiveRecord* sound(const Json& s, const std::string& place);

    // Texts
    void text(const Json* value, const std::string& key, const std::string& place, bool required = true);
    void reservedText(const std::string& value, const std::string& key, const Json* at, const std::string& place);
    void emitTexts(const std::string& name, const Json& doc);
    void emitLocalizations(const Json* doc);
    void emitStrings(const Json& doc);

    // Pictures and textures
    std::optional<Pixmap> picture(const Json& spec, const std::string& place);
    std::optional<Pixmap> paint(const Json& spec, const std::string& place);
    void signature(Pixmap& p, const Json& sig, const std::string& place);
    void paintOp(Pixmap& p, const Json& op, const std::string& place);
    static bool opaque(const Pixmap& p);
    void defineTexture(const std::string& name, const Json& spec, const Pixmap& pic, const std::string& place);
    void readTextures(const Json& desc);

    // Meshes
    bool vertex(std::vector<uint8_t>& buf, double x, double y, double z, double u, double v, Rgba8 c,
                const Json* at, const std::string& place);
    ArchiveRecord* split(const Json& desc, const std::string& place);
    void writeSplit(ArchiveRecord* split, bool opaque, const Texture* texture, Data vertices,
                    const std::vector<uint16_t>& indices, int64_t primitives);
    void card(const Json& c, const std::string& place, const Texture* texture, std::vector<uint8_t>& buf,
              std::vector<uint16_t>& indices);
    void quad(const Json& q, const std::string& place, const Texture* texture, std::vector<uint8_t>& buf,
              std::vector<uint16_t>& indices);
    void quadVertices(std::vector<uint8_t>& buf, std::vector<uint16_t>& indices, const Texture& texture,
                      std::array<double, 4> rect, std::pair<double, double> at, std::pair<double, double> size,
                      double z, Rgba8 c, const Json* where, const std::string& place);
    ArchiveRecord* frame(const Json& desc, const std::string& place);
    ArchiveRecord* animation(const Json& desc, const std::string& place);

    // Nodes
    struct PendingReference {
        ArchiveRecord* anchor;
        std::string name;
        const Json* at;
        std::string place;
    };
    struct AnchorFields {
        int64_t depth = 1;
        double ratio = 1;
        std::pair<double, double> size{480, 320}, pivot{0, 0}, scale{1, 1}, position{0, 0};
        double rotation = 0, autoRotation = 0;
    };
    AnchorFields anchorFields(const Json& d, AnchorFields f, const std::string& place);
    ArchiveRecord* anchorRecord(const AnchorFields& f);
    ArchiveRecord* anchor(const Json& d, std::pair<double, double> size, const std::string& place, bool layer);
    ArchiveRecord* pictureFrame(const Json& spec, const std::string& name, const std::string& place,
                                std::pair<double, double>* size);
    ArchiveRecord* node(const Json& desc, const std::string& place, bool layer);
    void resolveReferences();
    const Object* nodeArchiveRoot(const Json& doc);

    // Scenes
    const Object* sceneRecord(const Json& doc);
    ArchiveRecord* action(const Json& a, const std::string& at, const std::string& key, const std::string& id,
                          ArchiveRecord* zone, const std::map<std::string, ArchiveRecord*>& characters,
                          const std::map<std::string, const NodeEntry*>& layers, bool script,
                          const std::string& zoneIdent);

    // Conditions, commands and dialogue scenes, checked
    ArchiveRecord* condition(const std::string& content);
    std::optional<ArchiveRecord*> conditionMember(const Json& desc, const char* key, const std::string& place);
    void checkCondition(const Json* at, const std::string& content, const std::string& place);
    void checkMusic(const Json* at, const std::string& piece, const std::string& place);
    void checkGameOver(const Json* at, const std::string& piece, const std::string& place);
    void checkItemName(const Json* at, const std::string& name, const std::string& place, const std::string& key);
    void checkLookupKey(const Json* at, const std::string& key, const std::string& place);
    void checkPhoneAction(const std::string& zoneName, const Json& a, const std::string& at, size_t& messages);
    void checkAnimation(const Json* at, const std::string& spec, const std::string& place,
                        const std::map<std::string, const NodeEntry*>& layers);
    void checkCommands(const Json* at, const std::string& content, const std::string& place,
                       const std::string& zoneIdent);
    void checkDialogScene(const std::string& name, const Json& doc);
    void checkExitHotspots(const Json& doc);
    void checkCustomRedirections();

    std::string dir_;
    ContentBundle& out_;
    std::string file_;
    std::vector<std::string> locales_;
    std::set<std::string> knownSounds_;
    std::set<std::string> musicTracks_;  // lower case
    std::set<std::string> customAnswers_;                                  // CUSTOM keys the dialogues answer
    std::vector<std::pair<std::string, std::string>> customRedirections_;  // key, place

    // Per archive.
    std::vector<Ref<ArchiveRecord>> arena_;
    std::map<std::string, Texture> textures_;
    std::vector<NodeEntry> nodes_;
    std::vector<PendingReference> pending_;
    std::map<std::string, std::map<std::string, std::string>> texts_;
    std::map<std::string, std::string> keyOwners_;
    std::vector<std::string> sceneLocales_;
    ArchiveRecord* scene_ = nullptr;
    ArchiveRecord* camera_ = nullptr;
    bool plainKeyConditions_ = false;
    std::string lookupZone_;  // the lookup zone whose actions are being read

private:
    const Json* typed(const Json& obj, const char* key, const std::string& place, bool (Json::*kind)() const,
                      const char* what);
};

}  // namespace ContentCompiler
