// Descriptions compiled by the content compiler and read back by the scene
// classes: what the reader gets is what the description says.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "ContentFixtures.h"
#include "engine/GameEngine_Localization.h"
#include "platform/GLRecorder.h"
#include "platform/KeyedArchive.h"
#include "platform/Settings.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"
#include "scene/NodeArchive.h"
#include "scene/SceneArchive.h"
#include "scene/TEAction.h"
#include "scene/TEAnchor.h"
#include "scene/TECharacter.h"
#include "scene/TECondition.h"
#include "scene/TEExitHotspot.h"
#include "scene/TEMesh.h"
#include "scene/TEMeshAnim.h"
#include "scene/TEMeshSplit.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"
#include "scene/TESound.h"
#include "scene/TEZone.h"

namespace {

// German is deliberately not among the locales: the loop over locales in the second test selects
// it to see the French texts come back. The one sound, "bip", is the sound that the dialog lines
// of kOffice name.
const char* kGame = R"({"locales": ["French", "English"], "sounds": [{"name": "bip", "seconds": 0.1}]})";

// An 800 x 600 scene (zoomable) with every record and every key.
const char* kOffice = R"({
  "size": [800, 600],
  "textures": {"wall": {"paint": {"size": [100, 50], "fill": [200, 10, 10]}, "format": 3}},
  "layers": [
    {"name": "Back", "anchor": {"depth": 2, "ratio": 0.25},
     "frames": [{"split1": {"texture": "wall", "opaque": true,
                            "quads": [{"rect": [0, 0, 50, 25], "at": [10, 20], "size": [40, 30], "z": 3}]},
                 "split2": {"texture": "wall",
                            "vertices": [{"x": 1, "y": 2, "z": 3, "u": 64, "v": 32, "color": [10, 20, 30, 40]},
                                         {"x": -4, "y": 5, "z": -6},
                                         {"x": 7, "y": 8, "z": 9}],
                            "indices": [0, 2, 1]}},
                {"split1": {"texture": "wall", "quads": [{}]}}],
     "anims": {"idle": {"if": "lamp=1", "pingpong": true,
                        "keys": [{"frame": 1, "min": 0.25, "max": 0.5, "offset": [3, -4], "opacity": 40,
                                  "interpolate": true},
                                 {}]},
               "blink": {"keys": [{"frame": 0}]}}},
    {"name": "Front",
     "anchor": {"size": [200, 100], "anchor": [0.5, 0.25], "scale": [2, 3], "position": [30, 40],
                "rotation": 15, "autoRotation": 7, "depth": 4, "ratio": 0.75},
     "children": [{"name": "Knob", "anchor": {"reference": "Back", "depth": 5}}]},
    {"name": "Plain", "children": []}
  ],
  "characters": [{"ident": "Sec", "identifier": "Secretary", "name": {"French": "Secrétaire", "English": "Secretary"}},
                 {"ident": "Boss", "name": "Patron"}],
  "exits": [{"name": "Hall", "at": [400, 150], "angle": 90}],
  "zones": [{"ident": "Door", "name": {"French": "Porte", "English": "Door"}, "mesh": "Back", "exit": "Hall",
             "poly": [[0, 0], [100, 0], [100, 100], [10, 590]],
             "actions": [{"ident": "Open", "verb": {"French": "Ouvrir", "English": "Open"},
                          "if": "dooropen=0", "do": "GOTO=Hall,dooropen=1", "in": "Back#idle", "out": "ZOOM=10:20",
                          "lines": [{"by": "Sec", "text": {"French": "Bonjour", "English": "Hello"},
                                     "sound": {"name": "bip", "mode": "WAIT", "volume": "LOUD"}},
                                    {"ident": "two", "by": "Sec", "sound": "bip",
                                     "text": {"French": "Entrez", "English": "Come in"}},
                                    {"by": "Boss", "sound": {"name": "bip", "mode": "LOOP", "volume": "SUBTLE"},
                                     "text": "..."}]},
                         {"ident": "Look", "verb": "Regarder"}]}],
  "scripts": {"_LOAD": [{"ident": "First", "do": "visited=1"}]}
})";

// Points the bundle at a folder for as long as it lives.
class BundleFolder {
public:
    // The old path is copied in the initializer list, before the body overwrites the setting it
    // came from.
    explicit BundleFolder(const std::string& path) : saved_(platformSettings().bundlePath) {
        platformSettings().bundlePath = path;
    }
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so a
    // later test finds the path it would have had. Where a TempDir is declared first, reverse
    // destruction order restores the path before that TempDir is destroyed.
    ~BundleFolder() { platformSettings().bundlePath = saved_; }

private:
    // Held by value: a reference would follow the setting and read back the new path.
    std::string saved_;
};

// googletest builds a fresh fixture for each test, so recorded uploads and the renderer do not
// carry over. The helpers are static because they work from their arguments alone, without the
// recorder or the renderer.
class RoundTrip : public testing::Test {
protected:
    GLRecorder gl;  // texture uploads go to the recorder
    // Declared after gl, so it is created once the recorder exists and its reference is dropped
    // before the recorder is destroyed.
    Ref<Renderer> renderer = makeRef<Renderer>();

    // Uses EXPECT because ASSERT needs a function returning void. A failed compilation is
    // therefore reported with its joined messages, the bundle is still returned, and the test goes
    // on to its own ASSERT on the decoded root.
    static ContentBundle compile(Description& d) {
        ContentBundle bundle = d.compile();
        EXPECT_TRUE(bundle.ok()) << joined(bundle.errors);
        return bundle;
    }
    // Undoes the two layers of a .dat file: the game data container, opened under the same
    // identifier that renamedClass writes with, then the keyed archive inside it, whose class
    // names are looked up in sceneArchiveClasses().
    static Ref<Object> decode(const Data& container) {
        Data payload = Utility::readGameData(Utility::kGameDataIdentifier, container);
        return KeyedUnarchiver::unarchiveObjectWithData(payload, sceneArchiveClasses());
    }
    // A name the bundle does not hold gives null instead of a failure here, so callers must check
    // the result before using it.
    static Ref<Object> decode(const ContentBundle& bundle, const std::string& file) {
        auto it = bundle.files.find(file);
        return it == bundle.files.end() ? nullptr : decode(it->second);
    }
    // Narrows the root to T. A root of another type is handed to discardArchiveRoot instead of
    // merely being released, and the caller gets null. An absent file takes the same path with a
    // null root, so a null result does not tell the two cases apart.
    template <class T>
    static Ref<T> decodeAs(const ContentBundle& bundle, const std::string& file) {
        Ref<Object> root = decode(bundle, file);
        Ref<T> typed = refCast<T>(root);
        if (!typed) discardArchiveRoot(std::move(root));
        return typed;
    }
};

// Mirrors one vertex of the split's buffer byte for byte: four 16-bit numbers (8 bytes), four
// colour bytes, two 16-bit texture coordinates, 16 in all and without padding. Changing a field
// breaks the 16-byte stride that vertexAt assumes.
struct Vertex {
    // pad fills the position up to 8 bytes, which puts the colour at offset 8 and u at offset 12.
    int16_t x, y, z, pad;
    uint8_t r, g, b, a;
    // Texture coordinates are fixed point with 1024 for the full width or height of the texture:
    // pixel 64 of 128 is stored as 512.
    int16_t u, v;
};

// Copies the bytes out instead of casting the buffer pointer, so the buffer's alignment does not
// matter.
Vertex vertexAt(const TEMeshSplit& s, size_t i) {
    Vertex v{};
    // The test is on the end of the vertex: with 64 bytes, index 3 ends at 64 and is copied, while
    // index 4 would end at 80 and leaves v all zero. An index past the end thus shows up as a
    // failed comparison, not as a read beyond the buffer.
    if ((i + 1) * 16 <= s.bufferData().length()) std::memcpy(&v, s.bufferData().bytes() + i * 16, 16);
    return v;
}

// Indices are 16 bits wide, so 12 bytes give the 6 indices of a quad; an odd last byte would be
// dropped by the division.
std::vector<uint16_t> indicesOf(const TEMeshSplit& s) {
    std::vector<uint16_t> out(s.indicesData().length() / 2);
    // Skipped when there are no indices, since memcpy must not be given a null pointer even for
    // zero bytes, and data() of an empty vector may be null.
    if (!out.empty()) std::memcpy(out.data(), s.indicesData().bytes(), out.size() * 2);
    return out;
}

// Decodes Office straight from the bundle in memory, with no folder and no texts, then walks from
// the camera through the nodes, their anchors, meshes and animations. The raw pointers taken on
// the way belong to the scene graph and must not be used after the unload at the end.
TEST_F(RoundTrip, NodeTreeAnchorsMeshesAndAnimationsReadAsDescribed) {
    Description d;
    d.file("game.json", kGame).file("scenes/Office.json", kOffice);
    ContentBundle bundle = compile(d);
    Ref<TEScene> scene = decodeAs<TEScene>(bundle, "Office.dat");
    ASSERT_TRUE(scene);
    TERenderNode* root = scene->rootNode();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "Root");
    TEAnchor* camera = scene->anchor();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->size(), (CGSize{800, 600}));
    EXPECT_EQ(camera->scale(), (CGPoint{0.55f, 0.55f})) << "a zoomable scene is archived zoomed out";
    // At scale 0.55 the 600 high scene is 330 high on a 320 high screen; half of the 10 left over
    // is the offset of -5.
    EXPECT_EQ(camera->position(), (CGPoint{0, -5})) << "and centred vertically";
    EXPECT_EQ(camera->depth(), 1u);
    // The camera ends the chain of references: layers follow it, and it follows nothing.
    EXPECT_FALSE(camera->referenceAnchor());

    ASSERT_EQ(root->childs().size(), 3u);
    // The cast succeeds because "Back" has frames, which makes its node a TERenderMesh; "Front"
    // has none and stays a plain node.
    auto* back = dynamic_cast<TERenderMesh*>(root->firstChildNamed("Back"));
    TERenderNode* front = root->firstChildNamed("Front");
    TERenderNode* plain = root->firstChildNamed("Plain");
    ASSERT_TRUE(back && front && plain);
    EXPECT_FALSE(front->isMesh());
    EXPECT_FALSE(plain->hasChilds()) << "an empty children list is none";

    // Layers follow the very camera object; every anchor field reads back.
    EXPECT_EQ(back->anchor()->referenceAnchor(), camera);
    // Depth 2 and ratio 0.25 differ from the camera's depth of 1, so a layer that took over the
    // camera's own values would be noticed.
    EXPECT_EQ(back->anchor()->depth(), 2u);
    EXPECT_FLOAT_EQ(back->anchor()->depthRatio(), 0.25f);
    TEAnchor* fa = front->anchor();
    EXPECT_EQ(fa->size(), (CGSize{200, 100}));
    EXPECT_EQ(fa->anchor(), (CGPoint{0.5f, 0.25f}));
    EXPECT_EQ(fa->scale(), (CGPoint{2, 3}));
    EXPECT_EQ(fa->position(), (CGPoint{30, 40}));
    EXPECT_FLOAT_EQ(fa->rotation(), 15);
    EXPECT_FLOAT_EQ(fa->autoRotation(), 7);
    EXPECT_EQ(fa->depth(), 4u);
    EXPECT_FLOAT_EQ(fa->depthRatio(), 0.75f);
    EXPECT_EQ(fa->referenceAnchor(), camera);
    ASSERT_EQ(front->childs().size(), 1u);
    TERenderNode* knob = front->childs()[0].get();
    EXPECT_EQ(knob->name(), "Knob");
    EXPECT_EQ(knob->anchor()->referenceAnchor(), back->anchor()) << "a reference by node name is that node's anchor";
    EXPECT_EQ(knob->anchor()->depth(), 5u);
    EXPECT_EQ(knob->anchor()->size(), (CGSize{480, 320})) << "an unsized node spans the screen";

    // Frames of two splits sharing one texture.
    ASSERT_EQ(back->meshCount(), 2u);
    TEMesh* f0 = back->meshAtIndex(0);
    TEMeshSplit* quad = f0->meshSplit1();
    TEMeshSplit* explicitSplit = f0->meshSplit2();
    // The second frame describes split1 alone, so its split2 has to read as null further down.
    ASSERT_TRUE(quad && explicitSplit && back->meshAtIndex(1)->meshSplit1());
    Texture2D* wall = quad->texture();
    ASSERT_TRUE(wall);
    // Compares pointers, not contents: two equal copies of the texture would fail.
    EXPECT_EQ(explicitSplit->texture(), wall);
    EXPECT_EQ(back->meshAtIndex(1)->meshSplit1()->texture(), wall) << "one texture per name in an archive";
    EXPECT_FALSE(back->meshAtIndex(1)->meshSplit2());
    EXPECT_EQ(wall->pixelFormat(), 3);
    // The 100 x 50 picture sits in a texture of 128 x 64, the next powers of two. Texture
    // coordinates are fractions of this larger size, not of the picture.
    EXPECT_EQ(wall->pixelsWide(), 128u);
    EXPECT_EQ(wall->pixelsHigh(), 64u);
    EXPECT_FALSE(wall->digest().isNull());
    EXPECT_TRUE(quad->opaque());
    // This split does not mention "opaque", and leaving it out means not opaque.
    EXPECT_FALSE(explicitSplit->opaque());

    // The quad: rectangle (0, 0, 50, 25) of the picture at (10, 20), 40 x 30, z 3.
    EXPECT_EQ(quad->primitiveCount(), 6);
    // Two triangles, 0 1 2 and 2 1 3, share the edge between corners 1 and 2, so four vertices are
    // enough for six indices.
    EXPECT_EQ(indicesOf(*quad), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(quad->vertexCount(), 4u);
    // Each row is x, y, u, v. The far corner is 10 + 40 = 50 and 20 + 30 = 50. The rectangle's far
    // edges are 50 / 128 x 1024 = 400 across and 25 / 64 x 1024 = 400 down. Because v runs against
    // y, the vertices at y 20 get v 400 and those at y 50 get v 0.
    const int want[4][4] = {{10, 20, 0, 400}, {50, 20, 400, 400}, {10, 50, 0, 0}, {50, 50, 400, 0}};
    for (int i = 0; i < 4; ++i) {
        Vertex v = vertexAt(*quad, i);
        EXPECT_EQ((std::array<int, 5>{v.x, v.y, v.z, v.u, v.v}),
                  (std::array<int, 5>{want[i][0], want[i][1], 3, want[i][2], want[i][3]}))
            << "vertex " << i;
        // A quad gives no colours, so its vertices come out opaque white and leave the texture
        // untinted.
        EXPECT_EQ((std::array<int, 4>{v.r, v.g, v.b, v.a}), (std::array<int, 4>{255, 255, 255, 255}));
    }
    // Explicit vertices keep their coordinates, colours and index order.
    EXPECT_EQ(explicitSplit->primitiveCount(), 3);
    EXPECT_EQ(indicesOf(*explicitSplit), (std::vector<uint16_t>{0, 2, 1}));
    Vertex v0 = vertexAt(*explicitSplit, 0), v1 = vertexAt(*explicitSplit, 1);
    // u is 64 / 128 x 1024 = 512 and v is 32 / 64 x 1024 = 512: explicit vertices give texture
    // positions in pixels too, and these are scaled by the 128 x 64 texture just like a quad's
    // rectangle.
    EXPECT_EQ((std::array<int, 9>{v0.x, v0.y, v0.z, v0.r, v0.g, v0.b, v0.a, v0.u, v0.v}),
              (std::array<int, 9>{1, 2, 3, 10, 20, 30, 40, 512, 512}));
    // The negative values show that coordinates are stored signed.
    EXPECT_EQ((std::array<int, 3>{v1.x, v1.y, v1.z}), (std::array<int, 3>{-4, 5, -6}));

    // Named animations with every field; the condition points at its scene.
    EXPECT_EQ(back->dictionaryOfMeshAnim().size(), 2u);
    TEMeshAnim* idle = back->meshAnimForKey("idle");
    ASSERT_TRUE(idle && back->meshAnimForKey("blink"));
    EXPECT_TRUE(idle->reverse());
    EXPECT_FALSE(back->meshAnimForKey("blink")->reverse());
    // "blink" has no "if", which reads as no condition object at all, not as one with empty
    // content.
    EXPECT_FALSE(back->meshAnimForKey("blink")->condition());
    ASSERT_TRUE(idle->condition());
    EXPECT_EQ(idle->condition()->content(), "lamp=1");
    EXPECT_EQ(idle->condition()->scene(), scene.get());
    ASSERT_EQ(idle->keys().size(), 2u);
    const TEMeshAnimKey& k0 = *idle->keys()[0];
    EXPECT_EQ(k0.frame(), 1u);
    EXPECT_FLOAT_EQ(k0.durationMin(), 0.25f);
    EXPECT_FLOAT_EQ(k0.durationMax(), 0.5f);
    EXPECT_EQ(k0.offset(), (CGPoint{3, -4}));
    EXPECT_EQ(k0.opacity(), 40u);
    EXPECT_TRUE(k0.interpolation());
    const TEMeshAnimKey& k1 = *idle->keys()[1];
    // The second key is described as {}, so these are the values written for an unspecified key:
    // frame 0, at least 0.1, -1 as maximum, opacity 100. They differ from what a key left out of
    // the archive reads as, which is 0.
    EXPECT_EQ(k1.frame(), 0u);
    EXPECT_FLOAT_EQ(k1.durationMin(), 0.1f);
    EXPECT_FLOAT_EQ(k1.durationMax(), -1.0f);
    EXPECT_EQ(k1.opacity(), 100u);
    EXPECT_FALSE(k1.interpolation());

    // Weak references are taken while the objects are still alive, as they are the one way left to
    // ask about them after the unload.
    Weak<TEScene> gone(scene);
    Weak<Texture2D> texture(wall);
    // The unload comes before the last reference is dropped. If a child, condition or record still
    // held the scene afterwards, gone would stay set.
    scene->unload();
    scene.reset();
    EXPECT_FALSE(gone);
    EXPECT_FALSE(texture) << "unload takes the whole graph apart";
}

// Goes through the files on disk because the localized texts are checked as well as the records.
// It follows each record to the one that holds it: line to action, action to zone, zone to scene.
TEST_F(RoundTrip, SceneRecordsReachTheirHoldersAndShareTheirSpeakers) {
    Description d;
    d.file("game.json", kGame).file("scenes/Office.json", kOffice);
    ContentBundle bundle = compile(d);
    // Opened from a written bundle, texts and all, the way the game opens scenes.
    TempDir dir;
    ASSERT_TRUE(ContentCompiler::write(bundle, dir.path(), nullptr));
    // Must be in place before openArchive, which is given a bare name and no folder.
    BundleFolder folder(dir.path());
    GameEngine_Localization localization;
    Ref<TEScene> scene = TEScene::openArchive("Office", sceneArchiveClasses());
    ASSERT_TRUE(scene);
    scene->set_FileName("Office");

    ASSERT_EQ(scene->characters().size(), 2u);
    TECharacter* sec = scene->characters()[0].get();
    EXPECT_EQ(sec->ident(), "Sec");
    EXPECT_EQ(sec->identifier(), "Secretary");
    // The second character is described without "identifier".
    EXPECT_EQ(scene->characters()[1]->identifier(), "Boss") << "the identifier defaults to the ident";
    for (const auto& c : scene->characters()) EXPECT_EQ(c->scene(), scene.get());

    ASSERT_EQ(scene->exitHotspots().size(), 1u);
    TEExitHotspot* out = scene->exitHotspots()[0].get();
    EXPECT_EQ(out->scene(), scene.get());
    EXPECT_EQ(out->name(), "Hall");
    // 400 / 800 = 0.5 from the left; 150 / 600 = 0.25 from the top, which is 1 - 0.25 = 0.75 when
    // y points up.
    EXPECT_EQ(out->position(), (CGPoint{0.5f, 0.75f})) << "fractions of the scene, y up";
    EXPECT_FLOAT_EQ(out->angle(), 90);

    // One described zone plus one for the "_LOAD" script: scripts are archived as zones, after the
    // ordinary ones.
    ASSERT_EQ(scene->zones().size(), 2u);
    TEZone* door = scene->zones()[0].get();
    EXPECT_EQ(door->ident(), "Door");
    EXPECT_EQ(door->scene(), scene.get());
    // Mesh and exit are linked by name, so what reads back is the text of the description, not a
    // pointer.
    EXPECT_EQ(door->linkedMeshName(), "Back");
    EXPECT_EQ(door->linkedExitHotspotName(), "Hall");
    EXPECT_FALSE(door->script());

    // Points given on the picture (y down) are archived in the camera's view:
    // the camera's inverse takes them back to the picture, y up.
    const CGAffineTransform toPicture = scene->anchor()->affineTransformInvert();
    const CGPoint described[] = {{0, 0}, {100, 0}, {100, 100}, {10, 590}};
    ASSERT_EQ(door->points().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        CGPoint p = CGPointApplyAffineTransform(door->points()[i]->point(), toPicture);
        EXPECT_NEAR(p.x, described[i].x, 1e-3) << i;
        // The flip to y up uses the scene height: the last point, described at 590, comes back at
        // 600 - 590 = 10. The tolerance absorbs the float rounding of going through the camera and
        // back.
        EXPECT_NEAR(p.y, 600 - described[i].y, 1e-3) << i;
    }

    ASSERT_EQ(door->actions().size(), 2u);
    TEAction* open = door->actions()[0].get();
    EXPECT_EQ(open->ident(), "Open");
    EXPECT_EQ(open->zone(), door);
    EXPECT_EQ(open->animationIn(), "Back#idle");
    EXPECT_EQ(open->animationOut(), "ZOOM=10:20");
    ASSERT_TRUE(open->condition() && open->variable());
    EXPECT_EQ(open->condition()->content(), "dooropen=0");
    EXPECT_EQ(open->condition()->scene(), scene.get());
    // "do" holds two assignments, GOTO=Hall and dooropen=1; the GOTO part is available on its own
    // as the target.
    EXPECT_EQ(open->variable()->actionGoto(), "Hall");
    TEAction* look = door->actions()[1].get();
    // "Look" describes an ident and a verb, and everything optional has to read as absent rather
    // than as empty objects.
    EXPECT_FALSE(look->condition() || look->variable() || look->animationIn() || look->animationOut());
    EXPECT_TRUE(look->dialogLines().empty());

    ASSERT_EQ(open->dialogLines().size(), 3u);
    const auto& lines = open->dialogLines();
    // A line without an ident gets its position counted from 1. A named line still uses up its
    // number, so the third line is "3", not "2".
    EXPECT_EQ(lines[0]->ident(), "1");
    EXPECT_EQ(lines[1]->ident(), "two");
    EXPECT_EQ(lines[2]->ident(), "3");
    for (const auto& line : lines) EXPECT_EQ(line->action(), open);
    EXPECT_EQ(lines[0]->character(), sec) << "two lines of one speaker share the scene's character";
    EXPECT_EQ(lines[1]->character(), sec);
    EXPECT_EQ(lines[2]->character(), scene->characters()[1].get());
    // Sounds by mode and volume names: a plain name plays without waiting at normal volume.
    const std::tuple<unsigned, unsigned, float> sounds[] = {{TESound::kModeWait, 0, 1.0f},
                                                            {TESound::kModeNoWait, 2, 0.6f},
                                                            {TESound::kModeLoop, 4, 0.2f}};
    for (size_t i = 0; i < 3; ++i) {
        TESound* s = lines[i]->sound();
        ASSERT_TRUE(s) << i;
        EXPECT_EQ(s->name(), "bip");
        EXPECT_EQ(s->modeInteger(), std::get<0>(sounds[i])) << i;
        EXPECT_EQ(s->volumeInteger(), std::get<1>(sounds[i])) << i;
        EXPECT_FLOAT_EQ(s->volumeFloat(), std::get<2>(sounds[i])) << i;
    }

    // The key under "scripts" becomes the zone's ident. Such a zone has no polygon, so it is told
    // apart by script() and by its reserved name.
    TEZone* load = scene->zones()[1].get();
    EXPECT_EQ(load->ident(), "_LOAD");
    EXPECT_TRUE(load->script());
    EXPECT_TRUE(load->points().empty());
    ASSERT_EQ(load->actions().size(), 1u);
    EXPECT_EQ(load->actions()[0]->zone(), load);

    // Texts of each locale, found by the records' own keys.
    struct Texts {
        const char* locale;
        const char* zone;
        const char* verb;
        const char* line;
        const char* speaker;
    };
    // German comes first, so the fallback is seen before this loop has selected a locale that does
    // have texts.
    for (const Texts& t : {Texts{"German", "Porte", "Ouvrir", "Entrez", "Secrétaire"},  // no German: the French
                           Texts{"English", "Door", "Open", "Come in", "Secretary"},
                           Texts{"French", "Porte", "Ouvrir", "Entrez", "Secrétaire"}}) {
        SCOPED_TRACE(t.locale);
        // The locale has to change before the reload, which looks the texts up again under the
        // locale then in force.
        localization.setLocale(t.locale);
        scene->reloadLocalization();
        EXPECT_EQ(door->localizedName(), t.zone);
        EXPECT_EQ(open->localizedVerb(), t.verb);
        // This verb is a plain string instead of a table by language, so it reads the same in each
        // locale, as does the "..." line.
        EXPECT_EQ(look->localizedVerb(), "Regarder");
        EXPECT_EQ(lines[1]->localizedDialog(), t.line);
        EXPECT_EQ(lines[2]->localizedDialog(), "...");
        EXPECT_EQ(sec->localizedName(), t.speaker);
        EXPECT_TRUE(load->isScript("_LOAD")) << "reserved names in every locale";
        // The script's action has no verb in the description; "---" is the text that stands for
        // none.
        EXPECT_EQ(load->actions()[0]->localizedVerb(), "---");
        EXPECT_TRUE(open->hasValidDialog());
    }

    // A zone and a speaker are watched because they are linked both ways, the zone with its scene
    // and actions, the speaker with its scene and lines.
    Weak<TEZone> zone(door);
    Weak<TECharacter> speaker(sec);
    scene->unload();
    scene.reset();
    EXPECT_FALSE(zone);
    EXPECT_FALSE(speaker);
}

// Zone points of a zoomable scene go through whatever camera the description
// gives: the reader's camera transform takes them back to the picture.
TEST_F(RoundTrip, ZonePointsFollowTheArchivedCamera) {
    // The empty camera leaves the choice to the compiler. The second one combines an off-origin
    // anchor point, unequal scales, an offset and a rotation, so a step left out of the transform
    // or applied in the wrong order moves the points.
    const char* cameras[] = {
        R"({})",
        R"({"anchor": [0.5, 0.5], "scale": [0.6, 0.7], "position": [240, 160], "rotation": 10})",
    };
    for (const char* camera : cameras) {
        SCOPED_TRACE(camera);
        Description d;
        // The JSON is joined from three pieces, with the camera object inserted as it stands. The
        // fourth point has a fractional x, to show that points are not rounded to whole pixels.
        d.file("scenes/Lobby.json", std::string(R"({"size": [700, 500], "camera": )") + camera +
                                        R"(, "zones": [{"ident": "Desk", "poly": [[0, 0], [700, 0], [350, 480], [12.5, 7]],
                                                       "actions": [{"ident": "Look"}]}]})");
        ContentBundle bundle = compile(d);
        Ref<TEScene> scene = decodeAs<TEScene>(bundle, "Lobby.dat");
        ASSERT_TRUE(scene && scene->anchor());
        ASSERT_EQ(scene->zones().size(), 1u);
        const CGAffineTransform toPicture = scene->anchor()->affineTransformInvert();
        const CGPoint described[] = {{0, 0}, {700, 0}, {350, 480}, {12.5f, 7}};
        ASSERT_EQ(scene->zones()[0]->points().size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            CGPoint p = CGPointApplyAffineTransform(scene->zones()[0]->points()[i]->point(), toPicture);
            EXPECT_NEAR(p.x, described[i].x, 1e-2) << i;
            // With a height of 500, the point described at y 480 comes back at 20. The tolerance
            // is wider than in the Office test, as rotation and unequal scales add rounding.
            EXPECT_NEAR(p.y, 500 - described[i].y, 1e-2) << i;
        }
        // Each pass compiles and opens a scene of its own, so it is also taken apart within the
        // pass.
        scene->unload();
    }
}

// Keys left out read as nothing, NO or 0 and overwrite the defaults; the
// sound tables turn absent names into their first mode and normal volume.
TEST_F(RoundTrip, KeysLeftOutReadAsNothing) {
    Description d;
    // "omit" names archive keys that the compiler leaves out of the record it stands in, even
    // where the description gives a value. Opacity 80, for example, is described and omitted, so
    // reading 0 shows that neither the description nor a default of 100 comes through.
    d.file("scenes/Bare.json", R"({
      "size": [480, 320],
      "textures": {"dot": {"paint": {"size": [4, 4], "fill": [1, 2, 3]}, "omit": ["TextureFormat"]}},
      "layers": [{"name": "Lamp", "anchor": {"depth": 3, "omit": ["AnchorScaleX", "AnchorDepth", "AnchorDepthRatio"]},
                  "frames": [{"split1": {"texture": "dot", "quads": [{}], "omit": ["MeshSplitPrimitiveCount"]},
                              "split2": {"texture": "dot", "quads": [{}], "omit": ["MeshSplitTexture", "MeshSplitOpaque"],
                                         "opaque": true},
                              "omit": ["MeshMeshSplit1"]}],
                  "anims": {"on": {"pingpong": true, "omit": ["RenderMeshAnimReverse"],
                                   "keys": [{"frame": 2, "min": 1, "max": 2, "opacity": 80,
                                             "omit": ["MeshAnimKeyOpacity", "MeshAnimKeyDurationMax", "MeshAnimKeyFrame"]}]}},
                  "children": [{"name": "Gone"}], "omit": ["RenderNodeChilds", "RenderNodeName"]}],
      "characters": [{"ident": "Cat", "identifier": "Kitty", "omit": ["CharacterIdentifier", "CharacterScene"]}],
      "exits": [{"name": "Way", "at": [240, 160], "angle": 45, "omit": ["ExitHotspotPositionX", "ExitHotspotAngle"]}],
      "zones": [{"ident": "Bed", "poly": [[0, 0], [10, 0], [10, 10]], "exit": "Way",
                 "omit": ["ZoneScene", "ZoneLinkedExitHotspotName", "ZonePoints"],
                 "actions": [{"ident": "Pet", "if": "a=1", "do": "GOTO=Way", "omit": ["ActionCondition", "ActionZone"],
                              "lines": [{"by": "Cat", "sound": {"name": "purr", "mode": "LOOP", "volume": "LOUD",
                                                                 "omit": ["SoundMode", "SoundVolume"]}},
                                        {"by": "Cat", "omit": ["DialogLineCharacter", "DialogLineIdent"]}]}]}],
      "omit": ["SceneExitHotspots"]
    })");
    ContentBundle bundle = compile(d);
    Ref<TEScene> scene = decodeAs<TEScene>(bundle, "Bare.dat");
    ASSERT_TRUE(scene);
    // The layer is reached by index because its name is among the omitted keys and cannot be
    // searched for.
    ASSERT_EQ(scene->rootNode()->childs().size(), 1u);
    auto* lamp = dynamic_cast<TERenderMesh*>(scene->rootNode()->childs()[0].get());
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->name(), "");
    // "Gone" is described as a child, but the list that would hold it is omitted.
    EXPECT_FALSE(lamp->hasChilds());
    TEAnchor* a = lamp->anchor();
    EXPECT_EQ(a->scale(), (CGPoint{0, 1})) << "no \"AnchorScaleX\" is scale 0";
    EXPECT_EQ(a->depth(), 0u);
    EXPECT_EQ(a->depthRatio(), 0.0f);
    // The reference was not omitted, so the layer still follows the camera although its own
    // numbers read as 0.
    EXPECT_EQ(a->referenceAnchor(), scene->anchor());

    ASSERT_EQ(lamp->meshCount(), 1u);
    TEMesh* frame = lamp->meshAtIndex(0);
    EXPECT_FALSE(frame->meshSplit1());
    ASSERT_TRUE(frame->meshSplit2());
    EXPECT_FALSE(frame->meshSplit2()->texture());
    EXPECT_FALSE(frame->meshSplit2()->opaque());
    // The count was kept for this split: one quad is two triangles, 6 indices.
    EXPECT_EQ(frame->meshSplit2()->primitiveCount(), 6);

    TEMeshAnim* on = lamp->meshAnimForKey("on");
    ASSERT_TRUE(on);
    EXPECT_FALSE(on->reverse()) << "no reverse key loops";
    ASSERT_EQ(on->keys().size(), 1u);
    EXPECT_EQ(on->keys()[0]->opacity(), 0u) << "no opacity key is opacity 0";
    // 0, not the -1 of an unspecified key: that -1 is written by the compiler and is not supplied
    // on reading.
    EXPECT_EQ(on->keys()[0]->durationMax(), 0.0f);
    EXPECT_EQ(on->keys()[0]->durationMin(), 1.0f);
    EXPECT_EQ(on->keys()[0]->frame(), 0u);

    EXPECT_TRUE(scene->exitHotspots().empty());
    ASSERT_EQ(scene->characters().size(), 1u);
    TECharacter* cat = scene->characters()[0].get();
    // Empty rather than "Cat": falling back to the ident happens when the description is compiled,
    // so the reader has nothing to fall back on.
    EXPECT_EQ(cat->identifier(), "");
    EXPECT_FALSE(cat->scene());

    ASSERT_EQ(scene->zones().size(), 1u);
    TEZone* bed = scene->zones()[0].get();
    EXPECT_FALSE(bed->scene());
    EXPECT_FALSE(bed->linkedExitHotspotName());
    EXPECT_TRUE(bed->points().empty());
    EXPECT_EQ(bed->localizedName(), "---") << "a zone without its scene has no texts";
    ASSERT_EQ(bed->actions().size(), 1u);
    TEAction* pet = bed->actions()[0].get();
    EXPECT_FALSE(pet->condition());
    // The action is still in its zone's list; just the pointer back to the zone is absent.
    EXPECT_FALSE(pet->zone());
    ASSERT_EQ(pet->dialogLines().size(), 2u);
    TESound* purr = pet->dialogLines()[0]->sound();
    ASSERT_TRUE(purr);
    EXPECT_EQ(purr->modeInteger(), TESound::kModeNoWait) << "no mode name reads \"NOWAIT\"";
    EXPECT_EQ(purr->volumeInteger(), TESound::kVolumeNormal) << "no volume name reads \"NORMAL\"";
    EXPECT_FLOAT_EQ(purr->volumeFloat(), 0.6f);
    // Both lines name "Cat"; the first keeps its character key and reaches the shared object,
    // while the second has that key omitted and reads none.
    EXPECT_EQ(pet->dialogLines()[0]->character(), cat);
    EXPECT_FALSE(pet->dialogLines()[1]->character());
    // Line numbers are given at compile time too, so an omitted ident stays empty and does not
    // become "2".
    EXPECT_EQ(pet->dialogLines()[1]->ident(), "");

    Weak<TEScene> gone(scene);
    // Works although the zone, the action and the character lack some of their links back: the
    // graph must come apart without relying on them.
    scene->unload();
    scene.reset();
    EXPECT_FALSE(gone);
}

// Key frames and opacities are unsigned 32-bit numbers, read as stored.
TEST_F(RoundTrip, AnimationKeyNumbersReadAsStoredAcrossTheirWholeRange) {
    Description d;
    // The empty frame makes the root a TERenderMesh, the type that carries animations. The numbers
    // are chosen to exceed a signed 32-bit value: 4294967295 is the largest unsigned one and
    // 2147483648 is one more than the signed maximum.
    d.file("nodes/Blink.json", R"({"root": {"name": "Eye", "frames": [{}], "anims": {"a": {"keys": [
          {"frame": 4294967295, "opacity": 3000000000}, {"frame": 2147483648, "opacity": 0}]}}}})");
    ContentBundle bundle = compile(d);
    Ref<TERenderMesh> eye = decodeAs<TERenderMesh>(bundle, "Blink.dat");
    ASSERT_TRUE(eye && eye->meshAnimForKey("a"));
    const auto& keys = eye->meshAnimForKey("a")->keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0]->frame(), 4294967295u);
    EXPECT_EQ(keys[0]->opacity(), 3000000000u);
    // The limit is applied when the opacity is turned into a byte; opacity() itself still returns
    // 3000000000.
    EXPECT_EQ(keys[0]->alphaByte(), 255) << "an opacity above 100 counts as 100";
    EXPECT_EQ(keys[1]->frame(), 2147483648u);
    eye->unload();
}

// The archive of `container` with every class record named `from` renamed `to`.
Data renamedClass(const Data& container, const std::string& from, const std::string& to) {
    // Edits the archive as a property list, without creating scene objects, which makes it
    // possible to produce combinations the compiler would not write.
    auto archive = PlistValue::parse(Utility::readGameData(Utility::kGameDataIdentifier, container));
    if (!archive || !archive->asDict()) return {};
    PlistValue* objects = archive->asDict()->find("$objects");
    if (!objects || !objects->asArray()) return {};
    // A keyed archive keeps its objects in one flat table, and instances refer to a shared class
    // record. Renaming that record therefore changes the class of every instance that points to
    // it.
    for (PlistValue& o : *objects->asArray()) {
        PlistDict* dict = o.asDict();
        // Skips strings, numbers and instance dictionaries, which have no "$classname", as well as
        // records of other classes.
        if (!dict || !dict->find("$classname") || dict->find("$classname")->stringValue() != from) continue;
        dict->set("$classname", to);
        // "$classes" lists the class followed by its ancestors, so it has to be replaced together
        // with the name, or the record would contradict itself.
        dict->set("$classes", PlistValue::Array{PlistValue(to), PlistValue("NSObject")});
    }
    auto bytes = archive->toBinary();
    // Wrapped in the container again so that decode can read the result like a compiled file. If
    // the list cannot be turned into bytes, the result is empty data.
    return bytes ? Utility::writeGameData(Utility::kGameDataIdentifier, Data(std::move(*bytes))) : Data();
}

TEST_F(RoundTrip, ElementsAndRootsOfAnotherClassGiveTheQuietResults) {
    Description d;
    d.file("game.json", kGame).file("scenes/Office.json", kOffice).file("nodes/Panel.json", R"({"root": {"name": "Panel",
          "children": [{"name": "A"}, {"name": "B", "frames": [{}]}]}})");
    ContentBundle bundle = compile(d);

    // Elements of another class are left out of their lists; the rest reads as before.
    struct Case {
        const char* from;
        const char* to;
    };
    // Each case swaps one element class for another class of the scene format, so the list meets
    // an object of the wrong type rather than an unknown name.
    for (const Case& c : {Case{"TEExitHotspot", "TEPoint"}, Case{"TECharacter", "TESound"}, Case{"TEDialogLine", "TECharacter"},
                          Case{"TEMesh", "TEMeshAnimKey"}}) {
        SCOPED_TRACE(std::string(c.from) + " as " + c.to);
        Ref<TEScene> scene = refCast<TEScene>(decode(renamedClass(bundle.files.at("Office.dat"), c.from, c.to)));
        ASSERT_TRUE(scene);
        // Made a std::string so that the comparisons below look at the text; two const char
        // pointers would be compared by address.
        const std::string from = c.from;
        // In this and the following counts, the list of the renamed class must be empty while the
        // others keep their Office sizes: 1 exit, 2 characters, 3 lines, 2 frames.
        EXPECT_EQ(scene->exitHotspots().size(), from == "TEExitHotspot" ? 0u : 1u);
        EXPECT_EQ(scene->characters().size(), from == "TECharacter" ? 0u : 2u);
        ASSERT_EQ(scene->zones().size(), 2u);
        TEAction* open = scene->zones()[0]->actions()[0].get();
        EXPECT_EQ(open->dialogLines().size(), from == "TEDialogLine" ? 0u : 3u);
        if (from == "TECharacter") {
            // The lines themselves stay in the list; they lose just the speaker.
            EXPECT_FALSE(open->dialogLines()[0]->character()) << "a speaker of another class is none";
        }
        // "Back" remains a mesh node even when its frames are rejected; it then simply has none.
        auto* back = dynamic_cast<TERenderMesh*>(scene->rootNode()->firstChildNamed("Back"));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->meshCount(), from == "TEMesh" ? 0u : 2u);
        Weak<TEScene> gone(scene);
        scene->unload();
        scene.reset();
        // Also covers the elements that were left out: one that still held on to the scene would
        // keep it alive here.
        EXPECT_FALSE(gone);
    }

    // Roots of another class are refused by the openers and taken apart.
    TempDir dir;
    ASSERT_TRUE(ContentCompiler::write(bundle, dir.path(), nullptr));
    BundleFolder folder(dir.path());
    EXPECT_FALSE(TEScene::openArchive("Panel", sceneArchiveClasses()));
    EXPECT_FALSE(loadNodeArchive("Office", sceneArchiveClasses()));
    EXPECT_FALSE(loadNodeArchive<TERenderMesh>("Panel", sceneArchiveClasses())) << "the panel's root is a plain node";
    // The same file opens when asked for as a plain node, which shows that the refusals above came
    // from the root's class and not from an unreadable file.
    Ref<TERenderNode> panel = loadNodeArchive("Panel", sceneArchiveClasses());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->childs().size(), 2u);
    panel->unload();
    panel.reset();
}

// Every archive of the demo content, as the build compiled it, opens with its
// root class and comes apart again.
TEST_F(RoundTrip, DemoArchivesOpenWithTheirRootClass) {
    namespace fs = std::filesystem;
    // Reads the bundle made by the build instead of compiling here, so this test depends on the
    // content having been built first.
    const std::string bundle = std::string(ADVENTURE_BINARY_DIR) + "/content/bundle";
    ASSERT_TRUE(fs::is_directory(bundle)) << "the build compiles the demo content";
    BundleFolder folder(bundle);
    size_t opened = 0;
    // This folder hides the BundleFolder of the same name, which stays in force until the test
    // ends.
    for (const char* folder : {"scenes", "nodes"}) {
        // Walks the descriptions, not the compiled files, so a description the build did not
        // compile is noticed.
        for (const auto& entry : fs::directory_iterator(std::string(ADVENTURE_SOURCE_DIR) + "/content/" + folder)) {
            if (entry.path().extension() != ".json") continue;
            const std::string name = entry.path().stem().string();
            SCOPED_TRACE(name);
            // Archives of both folders lie side by side in the bundle under their bare names, so a
            // scene and a node tree cannot share one.
            ASSERT_TRUE(fs::exists(bundle + "/" + name + ".dat"));
            // Declared outside the branches: the strong reference ends with its branch, and this
            // weak one is then asked whether anything else still holds the root.
            Weak<Object> root;
            if (std::string(folder) == "scenes") {
                Ref<TEScene> scene = TEScene::openArchive(name, sceneArchiveClasses());
                ASSERT_TRUE(scene);
                ASSERT_TRUE(scene->rootNode() && scene->anchor());
                // Each archive is also given to the opener for the other kind, which has to refuse
                // it while the first copy is open.
                EXPECT_FALSE(loadNodeArchive(name, sceneArchiveClasses())) << "a scene is no node archive";
                root = Weak<Object>(scene.get());
                scene->unload();
            } else {
                Ref<TERenderNode> node = loadNodeArchive(name, sceneArchiveClasses());
                ASSERT_TRUE(node);
                EXPECT_FALSE(TEScene::openArchive(name, sceneArchiveClasses())) << "a node tree is no scene";
                root = Weak<Object>(node.get());
                node->unload();
            }
            EXPECT_FALSE(root) << "nothing keeps the unloaded root alive";
            ++opened;
        }
    }
    // Without a lower bound, empty content folders would let the loops pass without checking
    // anything.
    EXPECT_GE(opened, 7u);
}

}  // namespace
