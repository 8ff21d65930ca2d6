/*
 * Compiles small JSON descriptions and the demo content into bundles, then checks the archives,
 * text tables, sounds and messages that come out. A typical test writes a Description, calls
 * compile, requires ok() and only then opens a bundle file, since a refused bundle holds no files.
 * ArchiveGraph walks the archives: field follows a reference to its record, while uidOf gives the
 * reference itself, so comparing uids proves that two places share one record. Sounds take a
 * further step through ContentCompiler::write and AudioDecoder, and the descriptions in kBadCases
 * end in errors and no output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <filesystem>
#include <map>
#include <set>

#include "ContentFixtures.h"
#include "ToolRun.h"
#include "platform/AudioDecoder.h"
#include "tests/support/Python.h"

namespace {

// Both languages here apply to Office, which names no locales, whereas Hall's own list narrows it
// to French. The sound is named by its bundle path without an extension; the test of the bundle
// files finds it as bip.wav, so wav is the type when none is given.
const char* kGame = R"({
  "locales": ["French", "English"],
  "info": {"UIInterfaceOrientation": "UIInterfaceOrientationLandscapeRight"},
  "strings": {"menu": {"Record_PlayTime": {"French": "Temps de jeu", "English": "Play time"}}},
  "sounds": [{"name": "Data/Sounds/bip", "tone": 880, "seconds": 0.25}],
  "data": [{"name": "GameDesc.dat", "plist": {"music": ["a", "b"], "count": 2}}]
})";

// An 800 x 600 scene: zoomable, so its zone points go through the camera.
const char* kOffice = R"({
  "size": [800, 600],
  "textures": {"wall": {"paint": {"size": [100, 50], "fill": [200, 10, 10]}, "format": 3}},
  "layers": [{"name": "Wall", "anchor": {"depth": 3, "ratio": 0.5},
              "frames": [{"split1": {"texture": "wall", "quads": [{}]}}],
              "anims": {"open": {"keys": [{"frame": 0}]}}}],
  "characters": [{"ident": "Sec", "identifier": "Secretary", "name": {"French": "Secrétaire", "English": "Secretary"}}],
  "exits": [{"name": "Hall", "at": [400, 150], "angle": 90}],
  "zones": [{"ident": "Door", "name": {"French": "Porte", "English": "Door"}, "mesh": "Wall", "exit": "Hall",
             "poly": [[0, 0], [100, 0], [100, 100]],
             "actions": [{"ident": "Open", "verb": {"French": "Ouvrir", "English": "Open"},
                          "if": "dooropen=0", "do": "GOTO=Hall,dooropen=1", "in": "Wall#open", "out": "ZOOM=10:20",
                          "lines": [{"by": "Sec", "text": {"French": "Bonjour", "English": "Hello"},
                                     "sound": {"name": "bip", "mode": "WAIT", "volume": "LOUD"}},
                                    {"by": "Sec", "text": {"French": "Entrez", "English": "Come in"}}]}]}],
  "scripts": {"_LOAD": [{"ident": "First", "do": "visited=1"}]}
})";

const char* kHall = R"({
  "size": [960, 320], "locales": ["French"],
  "zones": [{"ident": "Lamp", "name": "Lampe", "poly": [[10, 20], [30, 20], [30, 40]],
             "actions": [{"ident": "Look", "verb": "Regarder"}]}]
})";

void writeDemo(Description& d) {
    d.file("game.json", kGame).file("scenes/Office.json", kOffice).file("scenes/Hall.json", kHall);
}

std::pair<double, double> point(const ArchiveGraph& g, const PlistValue& p) {
    return {g.field(p, "PointX").realValue(), g.field(p, "PointY").realValue()};
}

TEST(ContentCompiler, SceneRecordsKeepTheirIdentityAndBackReferences) {
    Description d;
    writeDemo(d);
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    ArchiveGraph g(bundle.files.at("Office.dat"));
    ASSERT_TRUE(g.valid());
    const PlistValue& scene = g.root();
    const uint64_t sceneUid = g.rootUid();
    ASSERT_EQ(g.className(scene), "TEScene");

    const PlistValue& root = g.field(scene, "SceneRootNode");
    EXPECT_EQ(g.className(root), "TERenderNode");
    const uint64_t cameraUid = g.uidOf(root, "RenderNodeAnchor");
    const PlistValue& camera = g.object(cameraUid);
    EXPECT_EQ(g.field(camera, "AnchorSizeW").realValue(), 800);
    // Scaled by 0.55 the 600 high picture measures 330, which is 10 more than the 320 of the view;
    // half of that excess gives the position -5 checked next. The cast keeps the comparison in
    // float precision, where 0.55 is rounded alike on both sides.
    EXPECT_FLOAT_EQ(static_cast<float>(g.field(camera, "AnchorScaleX").realValue()), 0.55f);
    EXPECT_EQ(g.field(camera, "AnchorPositionY").realValue(), -5) << "zoomed out and centred vertically";

    auto layers = g.elements(root, "RenderNodeChilds");
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(g.className(*layers[0]), "TERenderMesh");
    const PlistValue& layerAnchor = g.field(*layers[0], "RenderNodeAnchor");
    EXPECT_EQ(g.uidOf(layerAnchor, "AnchorReferenceAnchor"), cameraUid) << "layers follow the live camera";
    EXPECT_EQ(g.field(layerAnchor, "AnchorDepth").integerValue(), 3);
    EXPECT_EQ(g.field(layerAnchor, "AnchorDepthRatio").realValue(), 0.5);
    EXPECT_EQ(g.field(layerAnchor, "AnchorScaleY").realValue(), 1) << "every key written";

    auto characterUids = g.elementUids(scene, "SceneCharacters");
    ASSERT_EQ(characterUids.size(), 1u);
    const PlistValue& character = g.object(characterUids[0]);
    EXPECT_EQ(g.field(character, "CharacterIdentifier").stringValue(), "Secretary");
    EXPECT_EQ(g.uidOf(character, "CharacterScene"), sceneUid);

    auto exits = g.elements(scene, "SceneExitHotspots");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(g.uidOf(*exits[0], "ExitHotspotScene"), sceneUid);
    // The exit at 400,150 in an 800 x 600 picture becomes 400 / 800 = 0.5 across and 1 - 150 / 600
    // = 0.75 up, so it does not depend on the camera's scale.
    EXPECT_EQ(g.field(*exits[0], "ExitHotspotPositionX").realValue(), 0.5);
    EXPECT_EQ(g.field(*exits[0], "ExitHotspotPositionY").realValue(), 0.75) << "fractions with y up";

    auto zoneUids = g.elementUids(scene, "SceneZones");
    // Two zones come from one described zone: the _LOAD script follows Door as a zone of its own,
    // flagged ZoneScript and without points.
    ASSERT_EQ(zoneUids.size(), 2u);
    const PlistValue& door = g.object(zoneUids[0]);
    EXPECT_EQ(g.uidOf(door, "ZoneScene"), sceneUid);
    EXPECT_EQ(g.field(door, "ZoneLinkedMeshName").stringValue(), "Wall");
    EXPECT_EQ(g.field(door, "ZoneLinkedExitHotspotName").stringValue(), "Hall");
    EXPECT_FALSE(g.field(door, "ZoneScript").boolValue());
    // Picture points (y down) in the archived camera's view: scale 0.55, moved down 5.
    auto points = g.elements(door, "ZonePoints");
    ASSERT_EQ(points.size(), 3u);
    // Each point is turned to y up, scaled and shifted: 0,0 gives (600 - 0) * 0.55 - 5 = 325, and
    // 100,100 gives x 55 and (600 - 100) * 0.55 - 5 = 270.
    const std::pair<double, double> want[] = {{0, 325}, {55, 325}, {55, 270}};
    for (size_t i = 0; i < 3; ++i) {
        auto [x, y] = point(g, *points[i]);
        EXPECT_NEAR(x, want[i].first, 1e-3) << i;
        EXPECT_NEAR(y, want[i].second, 1e-3) << i;
    }

    auto actionUids = g.elementUids(door, "ZoneActions");
    ASSERT_EQ(actionUids.size(), 1u);
    const PlistValue& open = g.object(actionUids[0]);
    EXPECT_EQ(g.uidOf(open, "ActionZone"), zoneUids[0]);
    EXPECT_EQ(g.field(open, "ActionAnimationIn").stringValue(), "Wall#open");
    EXPECT_EQ(g.field(open, "ActionAnimationOut").stringValue(), "ZOOM=10:20");
    // Both "if" and "do" become records with a ConditionContent, and their texts are kept as
    // written, commas included, so splitting them into pieces is left to whoever reads the
    // archive.
    const PlistValue& condition = g.field(open, "ActionCondition");
    EXPECT_EQ(g.className(condition), "TECondition");
    EXPECT_EQ(g.field(condition, "ConditionContent").stringValue(), "dooropen=0");
    EXPECT_EQ(g.uidOf(condition, "ConditionScene"), sceneUid);
    EXPECT_EQ(g.field(g.field(open, "ActionVariable"), "ConditionContent").stringValue(), "GOTO=Hall,dooropen=1");

    auto lines = g.elements(open, "ActionDialogLines");
    ASSERT_EQ(lines.size(), 2u);
    for (const PlistValue* line : lines) {
        EXPECT_EQ(g.uidOf(*line, "DialogLineCharacter"), characterUids[0]) << "one character per speaker";
        EXPECT_EQ(g.uidOf(*line, "DialogLineAction"), actionUids[0]);
    }
    // Line idents are counted from 1 within the action, and the text table uses the same number,
    // as in Door_Open_1_DialogLine_Dialog; the two have to stay in step or a line loses its text.
    EXPECT_EQ(g.field(*lines[0], "DialogLineIdent").stringValue(), "1");
    const PlistValue& sound = g.field(*lines[0], "DialogLineSoundObject");
    EXPECT_EQ(g.field(sound, "SoundName").stringValue(), "bip");
    EXPECT_EQ(g.field(sound, "SoundMode").stringValue(), "WAIT");
    EXPECT_EQ(g.field(sound, "SoundVolume").stringValue(), "LOUD");
    // The key itself must be absent, so the raw dictionary is asked instead of field.
    EXPECT_FALSE(lines[1]->dictValue().contains("DialogLineSoundObject")) << "a silent line has no sound";

    const PlistValue& script = g.object(zoneUids[1]);
    EXPECT_TRUE(g.field(script, "ZoneScript").boolValue());
    EXPECT_TRUE(g.elements(script, "ZonePoints").empty());
}

TEST(ContentCompiler, TextsGoIntoEachLocalesTableByTheKeyScheme) {
    Description d;
    writeDemo(d);
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    PlistDict french = textTable(bundle, "Office-French.dat"), english = textTable(bundle, "Office-English.dat");
    struct Case {
        const char* key;
        const char* french;
        const char* english;
    } cases[] = {
        {"Door_ZoneName", "Porte", "Door"},
        {"Door_Open_ActionVerb", "Ouvrir", "Open"},
        {"Door_Open_1_DialogLine_Dialog", "Bonjour", "Hello"},
        {"Door_Open_2_DialogLine_Dialog", "Entrez", "Come in"},
        {"Sec_CharacterName", "Secrétaire", "Secretary"},
        {"_LOAD_ZoneName", "_LOAD", "_LOAD"},  // reserved names in every locale
    };
    for (const Case& c : cases) {
        const PlistValue* f = french.find(c.key);
        const PlistValue* e = english.find(c.key);
        ASSERT_TRUE(f && e) << c.key;
        EXPECT_EQ(f->stringValue(), c.french) << c.key;
        EXPECT_EQ(e->stringValue(), c.english) << c.key;
    }
    // The _LOAD action First has no verb, and a text that is not described gets no entry instead
    // of an empty one.
    EXPECT_FALSE(french.contains("_LOAD_First_ActionVerb"));

    // A French-only scene has no English table (the game falls back to French);
    // its points are only turned to y up.
    EXPECT_TRUE(bundle.files.count("Hall-French.dat"));
    EXPECT_FALSE(bundle.files.count("Hall-English.dat"));
    ArchiveGraph hall(bundle.files.at("Hall.dat"));
    auto zone = hall.elements(hall.root(), "SceneZones");
    ASSERT_EQ(zone.size(), 1u);
    auto first = hall.elements(*zone[0], "ZonePoints");
    ASSERT_FALSE(first.empty());
    // Without a camera scale 10,20 becomes x 10 and y 320 - 20 = 300, exact in doubles, so the
    // pairs are compared directly.
    EXPECT_EQ(point(hall, *first[0]), (std::pair<double, double>{10, 300}));
}

TEST(ContentCompiler, BundleFilesAroundTheArchives) {
    Description d;
    writeDemo(d);
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);

    auto info = PlistValue::parse(bundle.files.at("Info.plist"));
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["UIInterfaceOrientation"].stringValue(), "UIInterfaceOrientationLandscapeRight");
    for (const char* loc : {"French", "English"}) {
        auto table = PlistValue::parse(bundle.files.at(std::string(loc) + ".lproj/defaultLocale.strings"));
        ASSERT_TRUE(table) << loc;
        EXPECT_EQ((*table)["defaultLocale"].stringValue(), loc);
    }
    auto strings = PlistValue::parse(bundle.files.at("localizedStrings.English"));
    ASSERT_TRUE(strings);
    EXPECT_EQ((*strings)["menu"]["Record_PlayTime"].stringValue(), "Play time");
    // The property list is wrapped, so readGameData has to unwrap it before it can be parsed. 907
    // is also the number the Python test below reads from the first four bytes of Office.dat.
    auto desc = PlistValue::parse(Utility::readGameData(907, bundle.files.at("GameDesc.dat")));
    ASSERT_TRUE(desc);
    EXPECT_EQ((*desc)["count"].integerValue(), 2);
    EXPECT_EQ((*desc)["music"].at(1).stringValue(), "b");
    EXPECT_TRUE(bundle.files.count("Data/Sounds/bip.wav"));
}

// Node archive of a mesh whose quads come from a texture rectangle, with a
// second split of explicit vertices and fixture overrides.
const char* kItem = R"({
  "textures": {
    "atlas": {"paint": {"size": [100, 50], "fill": [0, 0, 255, 128]}, "format": 1, "storage": "raw"}
  },
  "root": {"name": "Item", "anchor": {"size": [100, 50], "omit": ["AnchorScaleX"]},
    "frames": [
      {"split1": {"texture": "atlas", "opaque": true, "quads": [{"rect": [20, 10, 40, 30], "at": [5, 6], "z": -2}]},
       "split2": {"texture": "atlas", "vertices": [
            {"x": 0, "y": 0, "z": 1, "u": 0, "v": 50, "color": [1, 2, 3, 4]},
            {"x": 10, "y": 0, "z": 1, "u": 100, "v": 50},
            {"x": 0, "y": 10, "z": 1, "u": 0, "v": 0}],
          "indices": [0, 1, 2], "primitiveCount": 99}},
      {"split1": {"vertexBytes": "0102", "omit": ["MeshSplitTexture"]}}],
    "anims": {"b": {"pingpong": true, "if": "x=1", "keys": [
                {"frame": 1, "min": 0.5, "max": 0.7, "offset": [3, -4], "opacity": 40, "interpolate": true}]},
              "a": {"keys": []}},
    "children": [{"name": "Shadow", "anchor": {"depth": 2, "reference": "Item"}}]}
})";

// Reads little-endian byte pairs as signed 16-bit numbers: FE FF gives -2, as for the z of the
// quad below. The bound i + 1 < length ends the loop before an odd last byte and, unlike length -
// 1, cannot wrap round on empty data.
std::vector<int> shorts(const Data& d) {
    std::vector<int> out;
    for (size_t i = 0; i + 1 < d.length(); i += 2)
        out.push_back(static_cast<int16_t>(d.bytes()[i] | (d.bytes()[i + 1] << 8)));
    return out;
}

// Covers both ways of filling a split, quads cut from the texture and explicit vertices, in one
// frame so that the sharing of the atlas can be seen across them. The 100 x 50 picture is padded
// to 128 x 64, the next powers of two.
TEST(ContentCompiler, MeshesCutQuadsFromTheirTextureAndShareIt) {
    Description d;
    d.file("nodes/Item.json", kItem);
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    ArchiveGraph g(bundle.files.at("Item.dat"));
    const PlistValue& item = g.root();
    ASSERT_EQ(g.className(item), "TERenderMesh");
    const uint64_t anchorUid = g.uidOf(item, "RenderNodeAnchor");
    EXPECT_FALSE(g.object(anchorUid).dictValue().contains("AnchorScaleX")) << "left out for a fixture";
    EXPECT_TRUE(g.object(anchorUid).dictValue().contains("AnchorScaleY"));

    auto frames = g.elements(item, "RenderMeshArrayOfMesh");
    ASSERT_EQ(frames.size(), 2u);
    const PlistValue& split1 = g.field(*frames[0], "MeshMeshSplit1");
    const PlistValue& split2 = g.field(*frames[0], "MeshMeshSplit2");
    EXPECT_TRUE(g.field(split1, "MeshSplitOpaque").boolValue());
    EXPECT_EQ(g.uidOf(split1, "MeshSplitTexture"), g.uidOf(split2, "MeshSplitTexture")) << "one texture record";
    // Counting the records of the class catches a spare copy that no split refers to, which the
    // uid comparison above would miss.
    EXPECT_EQ(g.uidsOfClass("Texture2D").size(), 1u);

    // Texture 128 x 64: u = px * 8, v = py * 16, v = 0 at the picture's top.
    // Bottom-left, bottom-right, top-left, top-right; x, y, z, pad, rgba, u, v.
    std::vector<int> v = shorts(g.field(split1, "MeshSplitBufferData").dataValue());
    // Four colour bytes of 255 fill two shorts, and shorts() turns FFFF into -1, so the expected
    // value goes through the same cast.
    const int white = static_cast<int16_t>(0xFFFF);
    // The quad of 40 x 30 at 5,6 spans x 5 to 45 and y 6 to 36. Its rectangle starts at 20,10 in
    // the picture, so u runs from 20 * 8 = 160 to 60 * 8 = 480, and v from 10 * 16 = 160 at the
    // top edge to 40 * 16 = 640 at the bottom; the lower vertices therefore carry the larger v. A
    // whole side of the texture is 1024 in these units, whatever its size in pixels.
    std::vector<int> want = {5,  6,  -2, 0, white, white, 160, 640, 45, 6,  -2, 0, white, white, 480, 640,
                             5,  36, -2, 0, white, white, 160, 160, 45, 36, -2, 0, white, white, 480, 160};
    EXPECT_EQ(v, want);
    // Both triangles turn counter-clockwise in y-up coordinates: the first goes bottom-left,
    // bottom-right, top-left, and the second top-left, bottom-right, top-right. Listing the second
    // as 1, 2, 3 would turn it the other way.
    EXPECT_EQ(shorts(g.field(split1, "MeshSplitIndicesData").dataValue()), (std::vector<int>{0, 1, 2, 2, 1, 3}));
    // The count is that of indices, two triangles of three, and not of triangles.
    EXPECT_EQ(g.field(split1, "MeshSplitPrimitiveCount").integerValue(), 6);

    Data explicitBytes = g.field(split2, "MeshSplitBufferData").dataValue();
    // Three vertices of 16 bytes each: x, y, z and pad, then four colour bytes, then u and v.
    ASSERT_EQ(explicitBytes.length(), 48u);
    // Index 7 is the last short of the first vertex, its v: 50 * 16 = 800. Explicit vertices thus
    // give u and v in picture pixels, as the quads do.
    EXPECT_EQ(shorts(explicitBytes)[7], 800) << "v of 50 pixels";
    // Colour bytes are kept in the order given and start after the four position shorts, at byte
    // 8.
    EXPECT_EQ(std::vector<int>(explicitBytes.bytes() + 8, explicitBytes.bytes() + 12), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(g.field(split2, "MeshSplitPrimitiveCount").integerValue(), 99) << "a raw count as given";

    const PlistValue& raw = g.field(*frames[1], "MeshMeshSplit1");
    EXPECT_EQ(g.field(raw, "MeshSplitBufferData").dataValue().length(), 2u);
    EXPECT_FALSE(raw.dictValue().contains("MeshSplitTexture"));

    const PlistValue& texture = g.field(split1, "MeshSplitTexture");
    EXPECT_EQ(g.field(texture, "TextureFormat").integerValue(), 1);
    EXPECT_EQ(g.field(texture, "TextureSizeWidth").integerValue(), 128);
    EXPECT_EQ(g.field(texture, "TextureSizeHeight").integerValue(), 64);
    EXPECT_EQ(g.field(texture, "TextureBufferColorData").dataValue().length(), 128u * 64 * 4) << "stored raw";
    EXPECT_EQ(g.field(texture, "TextureBufferColorDataSize").integerValue(), 128 * 64 * 4);
    EXPECT_EQ(g.field(texture, "TextureDigest").dataValue().length(), 16u);

    // Animations in name order, every field written.
    const PlistValue& anims = g.field(item, "RenderMeshDictionaryOfMeshAnim");
    // The dictionary is archived as two parallel lists, so the place of a name in NS.keys is the
    // place of its animation in NS.objects: "a" at 0 and "b" at 1, though the description has them
    // the other way round.
    ASSERT_EQ(anims["NS.keys"].count(), 2u);
    EXPECT_EQ(g.object(anims["NS.keys"].at(0).uidValue()).stringValue(), "a");
    const PlistValue& b = g.object(anims["NS.objects"].at(1).uidValue());
    EXPECT_TRUE(g.field(b, "RenderMeshAnimReverse").boolValue());
    EXPECT_EQ(g.field(g.field(b, "RenderMeshAnimCondition"), "ConditionContent").stringValue(), "x=1");
    EXPECT_FALSE(g.field(b, "RenderMeshAnimCondition").dictValue().contains("ConditionScene"));
    auto keys = g.elements(b, "RenderMeshAnimKeys");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(g.field(*keys[0], "MeshAnimKeyDurationMin").realValue()), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(g.field(*keys[0], "MeshAnimKeyDurationMax").realValue()), 0.7f);
    // Offsets keep the sign they were described with; unlike zone points they are not turned to y
    // up.
    EXPECT_EQ(g.field(*keys[0], "MeshAnimKeyOffsetY").realValue(), -4);
    EXPECT_EQ(g.field(*keys[0], "MeshAnimKeyFrame").integerValue(), 1);
    EXPECT_EQ(g.field(*keys[0], "MeshAnimKeyOpacity").integerValue(), 40);
    EXPECT_TRUE(g.field(*keys[0], "MeshAnimKeyInterpolation").boolValue());

    auto children = g.elements(item, "RenderNodeChilds");
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(g.className(*children[0]), "TERenderNode") << "a node without frames is a plain node";
    // The reference is a name in the description and must become the uid of the root's own anchor,
    // so that the child refers to the live one and not to a copy.
    EXPECT_EQ(g.uidOf(g.field(*children[0], "RenderNodeAnchor"), "AnchorReferenceAnchor"), anchorUid)
        << "reference anchors by node name";
}

// Without a format, an opaque picture is stored as 565 and one with any
// transparency as RGBA 8888.
TEST(ContentCompiler, ThePictureDecidesTheDefaultTextureFormat) {
    // Both pictures are 8 x 8 and need no padding. The fill of solid has three components and so
    // is opaque, while the alpha of 254 in glass is one step below opaque and tests the edge of
    // the rule.
    Description d;
    d.file("nodes/Item.json", R"({
      "textures": {"solid": {"paint": {"size": [8, 8], "fill": [10, 20, 30]}},
                   "glass": {"paint": {"size": [8, 8], "fill": [10, 20, 30, 254]}}},
      "root": {"name": "Item", "frames": [{"split1": {"texture": "solid", "quads": [{}]},
                                           "split2": {"texture": "glass", "quads": [{}]}}]}
    })");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    ArchiveGraph g(bundle.files.at("Item.dat"));
    auto frames = g.elements(g.root(), "RenderMeshArrayOfMesh");
    ASSERT_EQ(frames.size(), 1u);
    const PlistValue& solid = g.field(g.field(*frames[0], "MeshMeshSplit1"), "MeshSplitTexture");
    const PlistValue& glass = g.field(g.field(*frames[0], "MeshMeshSplit2"), "MeshSplitTexture");
    EXPECT_EQ(g.field(solid, "TextureFormat").integerValue(), 3);
    EXPECT_EQ(g.field(solid, "TextureBufferColorDataSize").integerValue(), 8 * 8 * 2);
    EXPECT_EQ(g.field(glass, "TextureFormat").integerValue(), 1);
    EXPECT_EQ(g.field(glass, "TextureBufferColorDataSize").integerValue(), 8 * 8 * 4);
}

TEST(ContentCompiler, TwoCompilesGiveIdenticalBytes) {
    // The demo content of the game and a small description of every kind.
    for (const std::string& dir : {std::string(ADVENTURE_SOURCE_DIR) + "/content", std::string()}) {
        SCOPED_TRACE(dir.empty() ? "small description" : dir);
        Description d;
    writeDemo(d);
        d.file("nodes/Item.json", kItem);
        std::string from = dir.empty() ? d.dir.path() : dir;
        ContentBundle a = ContentCompiler::compile(from), b = ContentCompiler::compile(from);
        ASSERT_TRUE(a.ok()) << joined(a.errors);
        // With equal counts, finding each path of a in b proves that the two sets of paths are the
        // same; without this check, files present only in b would go unnoticed.
        ASSERT_EQ(a.files.size(), b.files.size());
        for (const auto& [path, bytes] : a.files) {
            const Data& other = b.files.at(path);
            EXPECT_EQ(bytes.view(), other.view()) << path;
        }
    }
}

// Reads the archive with Python's plistlib, so a mistake that the compiler and the C++ reader
// share would still show.
TEST(ContentCompiler, PythonReadsTheCompiledArchive) {
    if (!pythonInterpreter()) GTEST_SKIP() << "python3 missing";
    Description d;
    writeDemo(d);
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    std::string error;
    ASSERT_TRUE(ContentCompiler::write(bundle, d.dir.file("bundle"), &error)) << error;
    // The script relies on a 64-byte header with 907 at byte 0 and the length of the property list
    // at byte 32, both little-endian, and on the list starting at byte 64. References are UIDs,
    // indices into $objects where entry 0 is the null object, so the last check, an index above 0,
    // means that the volume is set.
    const char* script = R"(
import plistlib, struct, sys
raw = open(sys.argv[1], 'rb').read()
assert struct.unpack('<I', raw[:4])[0] == 907
size = struct.unpack('<I', raw[32:36])[0]
archive = plistlib.loads(raw[64:64 + size])
objects = archive['$objects']
def obj(uid): return objects[uid.data]
def cls(o): return obj(o['$class'])['$classname']
scene = obj(archive['$top']['root'])
zones = [obj(u) for u in obj(scene['SceneZones'])['NS.objects']]
actions = [obj(u) for u in obj(zones[0]['ZoneActions'])['NS.objects']]
lines = [obj(u) for u in obj(actions[0]['DialogLineAction' and 'ActionDialogLines'])['NS.objects']]
speakers = {l['DialogLineCharacter'].data for l in lines}
characters = [u.data for u in obj(scene['SceneCharacters'])['NS.objects']]
print(cls(scene), archive['$archiver'], len(zones), obj(zones[0]['ZoneIdent']),
      speakers == set(characters), obj(lines[0]['DialogLineSoundObject'])['SoundVolume'].data > 0)
)";
    auto out = runPython(script, d.dir.file("bundle/Office.dat"));
    ASSERT_TRUE(out);
    // The two zones are Door and the _LOAD script. The first True says that the speakers of the
    // lines are just the characters listed by the scene, and the newline is the one print adds.
    EXPECT_EQ(*out, "TEScene NSKeyedArchiver 2 Door True True\n");
}

// One description that must be refused. The name labels the trace, and the file chooses the path
// and so whether the text is read as a node, a scene or the game.
struct BadCase {
    const char* name;
    const char* file;
    const char* description;
    // Searched for within the joined errors, so it may be a part of the message: entries that
    // begin with a path such as zones[0] leave out the file and line in front of it.
    const char* message;
};

const BadCase kBadCases[] = {
    {"a card without its reverse", "nodes/A.json",
     R"({"textures": {"t": {"paint": {"size": [8, 4], "fill": [9, 9, 9]}}},
        "root": {"name": "A", "frames": [{"split1": {"texture": "t", "card": {"size": [100, 50], "face": [0, 0, 4, 4]}}}]}})",
     "root.frames[0].split1.card: a card needs \"face\" and \"reverse\" rectangles"},
    {"a card beyond 16 bits", "nodes/A.json",
     R"({"textures": {"t": {"paint": {"size": [8, 4], "fill": [9, 9, 9]}}},
        "root": {"name": "A", "frames": [{"split1": {"texture": "t",
          "card": {"size": [70000, 50], "face": [0, 0, 4, 4], "reverse": [4, 0, 4, 4]}}}]}})",
     "coordinate -35000 is beyond 16 bits"},
    {"a card's picture outside its texture", "nodes/A.json",
     R"({"textures": {"t": {"paint": {"size": [8, 4], "fill": [9, 9, 9]}}},
        "root": {"name": "A", "frames": [{"split1": {"texture": "t",
          "card": {"size": [100, 50], "face": [0, 0, 4, 4], "reverse": [6, 0, 4, 4]}}}]}})",
     "rectangle lies outside its texture's picture"},
    {"unknown texture", "nodes/A.json",
     R"({"root": {"name": "A", "frames": [{"split1": {"texture": "nope", "quads": []}}]}})",
     "nodes/A.json:1: root.frames[0].split1: unknown texture \"nope\""},
    {"unknown reference node", "nodes/A.json",
     R"({"root": {"name": "A", "anchor": {"depth": 2,
        "reference": "Ghost"}}})",
     "nodes/A.json:2: root.anchor: unknown node \"Ghost\""},
    {"unknown linked mesh", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "mesh": "Ghost", "poly": [[0, 0]], "actions": []}]})",
     "scenes/S.json:1: zones[0]: unknown node \"Ghost\""},
    {"unknown animation node", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "in": "Ghost#x"}]}]})",
     "zones[0].actions[0]: unknown node \"Ghost\""},
    {"unknown character", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]],
        "actions": [{"ident": "A", "lines": [{"by": "Bob", "text": "Hi"}]}]}]})",
     "scenes/S.json:2: zones[0].actions[0].lines[0]: unknown character \"Bob\""},
    {"coordinate beyond 16 bits", "nodes/A.json",
     R"({"root": {"name": "A", "frames": [{"split1": {"quads": [{"at": [40000, 0], "size": [1, 1]}]}}]}})",
     "root.frames[0].split1.quads[0]: coordinate 40000 is beyond 16 bits"},
    {"duplicate zone", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]]}, {"ident": "Z", "poly": [[0, 0]]}]})",
     "zones[1]: duplicate zone ident \"Z\""},
    {"duplicate action", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A"}, {"ident": "A"}]}]})",
     "zones[0].actions[1]: duplicate action ident \"A\""},
    {"duplicate character", "scenes/S.json",
     R"({"size": [480, 320], "characters": [{"ident": "C"}, {"ident": "C"}]})",
     "characters[1]: duplicate character ident \"C\""},
    {"colliding text keys", "scenes/S.json",
     R"({"size": [480, 320], "zones": [
        {"ident": "A_B", "poly": [[0, 0]], "actions": [{"ident": "C", "verb": "x"}]},
        {"ident": "A", "poly": [[0, 0]], "actions": [{"ident": "B_C", "verb": "y"}]}]})",
     "zones[1].actions[0]: text key \"A_B_C_ActionVerb\" collides with zones[0].actions[0]"},
    {"texture above 1024", "nodes/A.json",
     R"({"textures": {"big": {"paint": {"size": [1025, 8]}}}, "root": {"name": "A"}})",
     "textures.big: picture of 1025 x 8 is larger than 1024 on a side"},
    {"texture format 2", "nodes/A.json",
     R"({"textures": {"t": {"paint": {"size": [8, 8]}, "format": 2}}, "root": {"name": "A"}})",
     "textures.t: texture format 2 is not 1, 3, 4 or 5"},
    {"depth not a whole number", "nodes/A.json", R"({"root": {"name": "A", "anchor": {"depth": 1.5}}})",
     "root.anchor: \"depth\" must be a whole number from 0 to 4294967295"},
    {"paint far off the picture", "nodes/A.json",
     R"({"textures": {"t": {"paint": {"size": [8, 8], "ops": [{"disc": [4, 4, 1e300], "color": [1, 2, 3]}]}}},
        "root": {"name": "A"}})",
     "textures.t.paint.ops[0]: \"disc\" lies too far off the picture"},
    {"picture outside the folder", "nodes/A.json",
     R"({"textures": {"t": {"png": "../secret.png"}}, "root": {"name": "A"}})",
     "textures.t: picture \"../secret.png\" lies outside the description folder"},
    {"file outside the bundle", "game.json", R"({"data": [{"name": "../x.txt", "text": "x"}]})",
     "game.json:1: data[0]: file name \"../x.txt\" leaves the bundle"},
    {"tune with no note", "game.json", R"({"sounds": [{"name": "t", "voices": ["A4 H2"]}]})",
     "sounds[0].voices: \"H2\" is no note (A4, C#5, Bb3, - or .)"},
    {"tune of no voices", "game.json", R"({"sounds": [{"name": "t", "voices": []}]})",
     "sounds[0].voices: \"voices\" is a list of strings of notes"},
    {"tune voice not a string", "game.json", R"({"sounds": [{"name": "t", "voices": [["A4"]]}]})",
     "sounds[0].voices: a voice is a string of notes"},
    {"tune voice empty", "game.json", R"({"sounds": [{"name": "t", "voices": ["A4", "  "]}]})",
     "sounds[0].voices: a voice without notes"},
    {"tune step of nothing", "game.json", R"({"sounds": [{"name": "t", "voices": ["A4"], "step": 0}]})",
     "sounds[0]: a step lasts 0.01 to 10 seconds"},
    // What the action runner would quietly skip, or hang on.
    {"unknown animation", "scenes/S.json",
     R"({"size": [480, 320], "layers": [{"name": "L", "anims": {"open": {"keys": [{"frame": 0}]}}}],
        "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "out": "L#opne"}]}]})",
     "scenes/S.json:2: zones[0].actions[0]: node \"L\" has no animation \"opne\""},
    {"camera spec without numbers", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "in": "OFFSET=left"}]}]})",
     "zones[0].actions[0]: camera spec \"OFFSET=left\" is not NAME=x or NAME=x:y"},
    {"camera spec with an empty value", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "in": "ZOOM="}]}]})",
     "zones[0].actions[0]: camera spec \"ZOOM=\" is not NAME=x or NAME=x:y"},
    {"camera spec of three numbers", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "out": "ZOOM=1:2:3"}]}]})",
     "zones[0].actions[0]: camera spec \"ZOOM=1:2:3\" is not NAME=x or NAME=x:y"},
    {"camera spec with a second equals", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "in": "OFFSET=1=2"}]}]})",
     "zones[0].actions[0]: camera spec \"OFFSET=1=2\" is not NAME=x or NAME=x:y"},
    {"camera spec with an empty y", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "in": "OFFSET=5:"}]}]})",
     "zones[0].actions[0]: camera spec \"OFFSET=5:\" is not NAME=x or NAME=x:y"},
    {"item outside the table", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "do": "ITEM=Phone+Cake"}]}]})",
     "zones[0].actions[0]: \"Cake\" is not an inventory item"},
    {"item spelt in another case", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "do": "x=1,item=phone"}]}]})",
     "zones[0].actions[0]: \"phone\" is not an inventory item"},
    {"item list with an empty name", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "do": "ITEM=Gloves+"}]}]})",
     "zones[0].actions[0]: \"\" is not an inventory item"},
    {"crowbar while the scene loads", "scenes/S.json",
     R"({"size": [480, 320], "scripts": {"_LOAD": [{"ident": "A", "do": "CROWBAR=WOOD"}]}})",
     "scripts._LOAD[0]: CROWBAR in \"_LOAD\": a crowbar given up would never end the scene's script"},
    {"crowbar while the scene shows", "scenes/S.json",
     R"({"size": [480, 320], "scripts": {"_show": [{"ident": "A", "do": "x=1,crowbar=CAR"}]}})",
     "scripts._show[0]: CROWBAR in \"_show\": a crowbar given up would never end the scene's script"},
    // The menu waits for an item reply's end; these commands never give it.
    {"scene change in a combination", "scenes/S.json",
     R"({"size": [480, 320], "scripts": {"ITEMCOMBINE": [{"ident": "A", "if": "Phone+Gloves", "do": "x=1,GOTO=Hallway"}]}})",
     "scripts.ITEMCOMBINE[0]: GOTO in \"ITEMCOMBINE\": it ends the action chain"},
    {"crowbar in a combination", "scenes/S.json",
     R"({"size": [480, 320], "scripts": {"ITEMCOMBINE": [{"ident": "A", "if": "Phone+Gloves", "do": "crowbar=WOOD"}]}})",
     "scripts.ITEMCOMBINE[0]: crowbar in \"ITEMCOMBINE\": it ends the action chain"},
    {"movie in an item description", "scenes/S.json",
     R"({"size": [480, 320], "scripts": {"ITEMACTION": [{"ident": "A", "if": "Phone", "do": "MOVIE=M"}]}})",
     "scripts.ITEMACTION[0]: MOVIE in \"ITEMACTION\": it ends the action chain"},
    // Item lookups and uses by names outside the table would never be found.
    {"combination of an unknown item", "scenes/S.json",
     R"({"size": [480, 320], "scripts": {"ITEMCOMBINE": [{"ident": "A", "if": "Phone+Fone,X"}]}})",
     "scripts.ITEMCOMBINE[0]: ITEMCOMBINE: \"Fone\" is not an inventory item"},
    {"combination of one item", "scenes/S.json",
     R"({"size": [480, 320], "scripts": {"ITEMCOMBINE": [{"ident": "A", "if": "Phone"}]}})",
     "ITEMCOMBINE: \"Phone\" is not two items joined by \"+\""},
    {"description of an unknown item", "scenes/S.json",
     R"({"size": [480, 320], "scripts": {"ITEMACTION": [{"ident": "A", "if": "Paper,FRONT"}]}})",
     "scripts.ITEMACTION[0]: ITEMACTION: \"Paper\" is not an inventory item"},
    {"name of an unknown item", "scenes/S.json",
     R"({"size": [480, 320], "scripts": {"ITEMNAME": [{"ident": "A", "if": "gloves"}]}})",
     "scripts.ITEMNAME[0]: ITEMNAME: \"gloves\" is not an inventory item"},
    {"use of an unknown item", "scenes/S.json",
     R"({"size": [480, 320], "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [{"ident": "A", "if": "x=1,USE=Glove"}]}]})",
     "zones[0].actions[0]: USE: \"Glove\" is not an inventory item"},
    // The exit overlay takes a zone's way out by a GOTO that begins with the
    // hotspot's name: one named otherwise is never shown.
    {"an exit hotspot its zone's way out does not name", "scenes/S.json",
     R"({"size": [480, 320], "exits": [{"name": "ExitYard"}], "zones": [{"ident": "Door", "exit": "ExitYard", "poly": [[0, 0]], "actions": [{"ident": "Leave", "do": "GOTO=Yard"}]}], "scripts": {"_AUTO": [{"ident": "A", "do": "GOTO=Hall"}]}})",
     "scenes/S.json:1: exits[0]: exit hotspot \"ExitYard\": no GOTO of a zone linked to it (nor of \"_AUTO\") begins with its name"},
    {"an exit hotspot no zone links", "scenes/S.json",
     R"({"size": [480, 320], "exits": [{"name": "Yard"}], "zones": [{"ident": "Door", "poly": [[0, 0]], "actions": [{"ident": "Leave", "do": "GOTO=Yard"}]}]})",
     "exits[0]: exit hotspot \"Yard\": no GOTO of a zone linked to it begins with its name"},
    {"broken json", "nodes/A.json", "{\"root\": {\"name\": \"A\",\n}}", "nodes/A.json: line 2: a member name in quotes expected"},
    // Beside nodes/Fine.json, a scene of the same name makes "Fine.dat" again.
    {"one file from two descriptions", "scenes/Fine.json", R"({"size": [480, 320]})",
     "file \"Fine.dat\" is made twice"},
    {"one data file given twice", "game.json",
     R"({"data": [{"name": "x.txt", "text": "a"}, {"name": "x.txt", "text": "b"}]})", "file \"x.txt\" is made twice"},
};

TEST(ContentCompiler, BadDescriptionsAreRefusedByPlaceAndWriteNothing) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.name);
        Description d;
        d.file(c.file, c.description);
        // A good node beside the bad file shows that one error withholds the output of the whole
        // bundle. For scenes/Fine.json it is also what makes the clash, as both would give
        // Fine.dat. The nodes/A.json cases do without it.
        if (std::string(c.file) != "nodes/A.json") d.file("nodes/Fine.json", R"({"root": {"name": "Fine"}})");
        ContentBundle bundle = d.compile();
        EXPECT_FALSE(bundle.ok());
        EXPECT_NE(joined(bundle.errors).find(c.message), std::string::npos) << joined(bundle.errors);
        // Even files that compiled are dropped, so no caller can pick up half a bundle.
        EXPECT_TRUE(bundle.files.empty());
        std::string error;
        // write turns down a bundle with errors by itself and leaves no folder behind, so the
        // refusal does not depend on the caller asking ok() first.
        EXPECT_FALSE(ContentCompiler::write(bundle, d.dir.file("out"), &error));
        EXPECT_FALSE(std::filesystem::exists(d.dir.file("out")));
    }
    // The tool says so and leaves its output folder alone.
    Description d;
    d.file(kBadCases[0].file, kBadCases[0].description);
    int status = 0;
    std::string out = runTool("compile " + d.dir.path() + " " + d.dir.file("out"), &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find(kBadCases[0].message), std::string::npos) << out;
    EXPECT_NE(out.find("nothing written"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(d.dir.file("out")));
}

// A way out counts by the start of its GOTO, the key in any case, from the
// zone's own action or from an "_AUTO" follow-up of it.
TEST(ContentCompiler, ExitHotspotsReachedByTheirZonesWayOutCompile) {
    Description d;
    // Yard is left by goto=YardNorth, which begins with the hotspot's name although it is not
    // equal to it. Stairs has no GOTO in its own zone: Climb only sets up=1, which satisfies the
    // condition of the _AUTO action that holds GOTO=Stairs.
    d.file("scenes/S.json", R"({"size": [480, 320],
      "exits": [{"name": "Yard"}, {"name": "Stairs"}],
      "zones": [{"ident": "Door", "exit": "Yard", "poly": [[0, 0]], "actions": [{"ident": "Leave", "do": "x=1,goto=YardNorth"}]},
                {"ident": "Steps", "exit": "Stairs", "poly": [[0, 0]], "actions": [{"ident": "Climb", "do": "up=1"}]}],
      "scripts": {"_AUTO": [{"ident": "Up", "if": "up=1", "do": "up=0,GOTO=Stairs"}]}})");
    const ContentBundle bundle = d.compile();
    EXPECT_TRUE(bundle.ok()) << joined(bundle.errors);
}

TEST(ContentCompiler, UnknownSoundsAndMissingTextsOnlyWarn) {
    Description d;
    // Tune lies at the bundle root and counts as music; bip lies under Data/Sounds and does not.
    // In the scene, tune#50 must find Tune despite its case and the part from # on, CURRENT must
    // pass as a word of its own, and Ghost must be noticed behind another command. Z is left
    // without an English name, while the mode wait differs from WAIT in its case alone.
    d.file("game.json", R"({"locales": ["French", "English"],
            "sounds": [{"name": "Tune", "voices": ["A4"]}, {"name": "Data/Sounds/bip"}]})")
        .file("scenes/S.json", R"({"size": [480, 320], "zones": [{"ident": "Z", "name": {"French": "Zed"},
            "poly": [[0, 0]], "actions": [{"ident": "A", "verb": "Voir",
            "lines": [{"text": "Oh", "sound": {"name": "ghost", "mode": "wait"}}]}]}],
            "scripts": {"_MUSIC": [{"ident": "M1", "if": "a=1", "do": "MUSIC=tune#50"},
                                   {"ident": "M2", "if": "a=2", "do": "MUSIC=CURRENT"},
                                   {"ident": "M3", "if": "a=3", "do": "x=1,MUSIC=Ghost#50"},
                                   {"ident": "M4", "if": "a=4", "do": "MUSIC=bip"}]}})");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    std::string warnings = joined(bundle.warnings);
    EXPECT_NE(warnings.find("scenes/S.json:1: zones[0]: no English text for \"Z_ZoneName\""), std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("zones[0].actions[0].lines[0]: unknown sound \"ghost\""), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("sound mode \"wait\" plays as NOWAIT"), std::string::npos) << warnings;
    // A track is a sound at the bundle root; an effect is none.
    EXPECT_NE(warnings.find("_MUSIC[2]: unknown music \"Ghost\""), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("_MUSIC[3]: unknown music \"bip\""), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("unknown music \"tune\""), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("unknown music \"CURRENT\""), std::string::npos) << warnings;
    // The warned text is left out of the English table and not filled in from French, so a reader
    // can tell that it is missing; the French table has it as given.
    EXPECT_FALSE(textTable(bundle, "S-English.dat").contains("Z_ZoneName"));
    EXPECT_EQ(textTable(bundle, "S-French.dat").find("Z_ZoneName")->stringValue(), "Zed");
}

TEST(ContentCompiler, RunnerCommandsThatPlayAreKeptAndLongWaitsWarn) {
    Description d;
    // These forms lie next to those that kBadCases refuses: numbers with a sign, a fraction or no
    // leading digit are valid camera values, and CROWBAR is allowed in a zone's action and in
    // _AUTO. For waits, 60 passes and 61 warns, 90s warns despite its letter, and soon, which has
    // no number, passes quietly.
    d.file("scenes/S.json", R"({"size": [480, 320],
            "layers": [{"name": "L", "anims": {"open": {"keys": [{"frame": 0}]}}}],
            "zones": [{"ident": "Z", "poly": [[0, 0]], "actions": [
              {"ident": "A", "in": "OFFSET=5", "out": "ZOOM=-1.5:20", "do": "ITEM=Phone+Gloves,CROWBAR=WOOD"},
              {"ident": "B", "in": "L#open", "out": "OFFSET=.5:+3", "do": "WAIT=60"},
              {"ident": "C", "do": "wait=61"},
              {"ident": "D", "do": "x=1,WAIT=90s"},
              {"ident": "E", "do": "WAIT=soon"}]}],
            "scripts": {"_AUTO": [{"ident": "F", "do": "CROWBAR=CAR"}]}})");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    const std::string warnings = joined(bundle.warnings);
    EXPECT_NE(warnings.find("zones[0].actions[2]: \"wait=61\" holds the player over a minute"), std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("zones[0].actions[3]: \"WAIT=90s\" holds the player"), std::string::npos) << warnings;
    // Nothing else about the commands or specs: the texts are missing on purpose.
    size_t runnerWarnings = 0;
    // Adds one for a warning that speaks of neither a missing verb nor a missing zone name; the
    // bool of the comparison counts as 0 or 1.
    for (const std::string& w : bundle.warnings) runnerWarnings += w.find("_ActionVerb") == std::string::npos &&
                                                                   w.find("_ZoneName") == std::string::npos;
    // C and D account for the two, so a warning about the other commands or camera specs would
    // raise the number.
    EXPECT_EQ(runnerWarnings, 2u) << warnings;
}

// A game-over kind outside the five plays as the jail: the compiler says so.
TEST(ContentCompiler, AGameOverKindOutsideTheFiveWarns) {
    // G1 to G5 use each of the five accepted kinds once. G6, found as _SHOW[5] because places
    // count from 0, has the key and the kind in lower case, and only the kind is objected to. G8
    // has a longer key, GAMEOVERS, which must not be taken for GAMEOVER.
    Description d;
    d.file("game.json", R"({"locales": ["French"]})")
        .file("scenes/S.json", R"({"size": [480, 320],
            "scripts": {"_SHOW": [{"ident": "G1", "do": "GAMEOVER=JAIL"}, {"ident": "G2", "do": "GAMEOVER=KILLED"},
                                  {"ident": "G3", "do": "GAMEOVER=DEAD"}, {"ident": "G4", "do": "x=1,GAMEOVER=END"},
                                  {"ident": "G5", "do": "GAMEOVER=ENDTUTORIAL"}, {"ident": "G6", "do": "gameover=jail"},
                                  {"ident": "G7", "do": "GAMEOVER=Drowned"}, {"ident": "G8", "do": "GAMEOVERS=x"}]}})");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    const std::string warnings = joined(bundle.warnings);
    // Kinds are compared with their case; the key is not.
    EXPECT_NE(warnings.find("_SHOW[5]: game-over kind \"jail\" plays as JAIL"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("_SHOW[6]: game-over kind \"Drowned\" plays as JAIL"), std::string::npos) << warnings;
    size_t count = 0;
    // Restarting one character further on finds the next warning; starting at the same place would
    // find the same one for ever.
    for (size_t at = warnings.find("game-over kind"); at != std::string::npos; at = warnings.find("game-over kind", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << warnings;
}

TEST(ContentCompiler, LookupZonesTakePlainKeysWhereOtherScriptsWarn) {
    Description d;
    // MENU, ITEMCOMBINE, ITEMACTION, ITEMNAME and USE take a plain key in "if", so a bare word is
    // right there, while the condition in _LOAD needs KEY=VALUE. The "do" of ITEMACTION holds
    // commands as elsewhere, which is why seen still warns.
    d.file("scenes/S.json", R"({"size": [480, 320], "scripts": {
            "MENU": [{"ident": "A", "if": "AppStoreLink", "lines": [{"text": "Go?"}]}],
            "ITEMCOMBINE": [{"ident": "B", "if": "VuzirerCard+Phone"}],
            "ITEMACTION": [{"ident": "C", "if": "PaperCode,FRONT", "do": "seen"}],
            "ITEMNAME": [{"ident": "D", "if": "PaperCode", "verb": "Code"}],
            "USE": [{"ident": "E", "if": "anything"}],
            "_LOAD": [{"ident": "F", "if": "broken"}]}})");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    std::string warnings = joined(bundle.warnings);
    EXPECT_NE(warnings.find("_LOAD[0]: condition piece \"broken\" is not KEY=VALUE"), std::string::npos) << warnings;
    // A command list stays checked in a lookup zone too.
    EXPECT_NE(warnings.find("condition piece \"seen\" is not KEY=VALUE"), std::string::npos) << warnings;
    for (const char* key : {"AppStoreLink", "VuzirerCard+Phone", "PaperCode", "anything"})
        EXPECT_EQ(warnings.find(key), std::string::npos) << key << ": " << warnings;
}

TEST(ContentCompiler, GeneratedSoundsDecodeAsDescribed) {
    Description d;
    // Seconds times rate gives 11025 frames for each of the three: 0.5 * 22050, 0.25 * 44100 and 1
    // * 11025. The stereo sound names no volume, and its expected peak of 0.5 is the default; tone
    // 0 means silence.
    d.file("game.json", R"({"sounds": [
        {"name": "Data/Sounds/tone", "type": "wav", "tone": 441, "seconds": 0.5, "rate": 22050, "channels": 1, "volume": 0.5},
        {"name": "Data/Sounds/stereo", "type": "caf", "tone": 220, "seconds": 0.25, "rate": 44100, "channels": 2},
        {"name": "hush", "type": "caf", "tone": 0, "seconds": 1, "rate": 11025, "channels": 1}]})");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    std::string error;
    ASSERT_TRUE(ContentCompiler::write(bundle, d.dir.file("b"), &error)) << error;
    struct Case {
        const char* file;
        int rate, channels;
        int64_t frames;
        double frequency, peak;
    } cases[] = {
        {"Data/Sounds/tone.wav", 22050, 1, 11025, 441, 0.5},
        {"Data/Sounds/stereo.caf", 44100, 2, 11025, 220, 0.5},
        {"hush.caf", 11025, 1, 11025, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto audio = AudioDecoder::decodeFile(d.dir.file(std::string("b/") + c.file));
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->sampleRate, c.rate);
        EXPECT_EQ(audio->channels, c.channels);
        EXPECT_EQ(audio->frames, c.frames);
        // For the 441 Hz tone 2 * 441 * 11025 / 22050 = 441 crossings are expected; the 3 allowed
        // below cover the ends of the sound.
        int peak = 0, crossings = 0;
        // Steps by whole frames through the interleaved samples, so i is on the first channel in
        // each turn.
        for (size_t i = 0; i < audio->samples.size(); i += size_t(c.channels)) {
            peak = std::max(peak, std::abs(int(audio->samples[i])));
            // Compares the sign with the frame before, which the first frame lacks, hence the
            // bound. Zero counts as not negative, so a wave that passes exactly through zero is
            // not counted twice, and silence gives no crossings.
            if (i >= size_t(c.channels) && (audio->samples[i - size_t(c.channels)] < 0) != (audio->samples[i] < 0)) ++crossings;
            if (c.channels == 2) {
                EXPECT_EQ(audio->samples[i], audio->samples[i + 1]);
            }
        }
        EXPECT_NEAR(peak, c.peak * 32767, 200);
        // A sine crosses zero twice a period.
        EXPECT_NEAR(crossings, 2 * c.frequency * double(c.frames) / c.rate, 3);
    }
}

// A note held over two steps, a rest, then a higher note and a second voice
// joining in: each step sounds its notes, the rest is silent, and the
// tune starts and ends at silence so that it loops without a click.
TEST(ContentCompiler, TunesPlayTheirNotesStepByStep) {
    Description d;
    // A step of 0.25 s at 8000 samples a second is 2000 frames, so the four steps of a voice fill
    // 8000. The first voice plays A4 in frames 0 to 3999, because the dot extends the note, then
    // rests for 2000 and ends with E5 in the last 2000, where the second voice, silent till then,
    // adds A4. Extra blanks between notes carry no meaning.
    d.file("game.json", R"({"sounds": [
        {"name": "tune", "rate": 8000, "step": 0.25, "volume": 0.8, "voices": ["A4 . - E5", "- - -   A4"]}]})");
    ContentBundle bundle = d.compile();
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    std::string error;
    ASSERT_TRUE(ContentCompiler::write(bundle, d.dir.file("b"), &error)) << error;
    auto audio = AudioDecoder::decodeFile(d.dir.file("b/tune.wav"));
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->frames, 8000);
    const std::vector<int16_t>& s = audio->samples;
    // Begins at from + 1 so that a sample is compared with one inside the range, not with the last
    // of the step before.
    auto crossings = [&](size_t from, size_t to) {
        int n = 0;
        for (size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
        return n;
    };
    auto peak = [&](size_t from, size_t to) {
        int p = 0;
        for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(int(s[i])));
        return p;
    };
    // Half a second of 440 Hz gives 440 crossings. If the dot rested instead of holding the note,
    // only about 220 would be counted.
    EXPECT_NEAR(crossings(0, 4000), 2 * 440 * 0.5, 3) << "A4, held across the step";
    EXPECT_EQ(peak(4000, 6000), 0) << "the rest";
    // A4 alone would give 220 in this quarter second, so more than that shows that the higher E5
    // is heard in the mix.
    EXPECT_GT(crossings(6000, 8000), 2 * 440 * 0.25) << "E5 over A4";
    // Two voices share the volume: each note peaks at half of it.
    EXPECT_NEAR(peak(0, 2000), 0.4 * 32767, 0.02 * 32767);
    // When both voices sound, their halves add up to the full volume at most, 0.8 * 32767, and the
    // 1 allows for rounding. Sharing the volume is what keeps the sum within 16 bits.
    EXPECT_LE(peak(6000, 8000), 0.8 * 32767 + 1);
    EXPECT_EQ(s.front(), 0);
    EXPECT_EQ(s.back(), 0);
}

}  // namespace

namespace {

// The first split's texture record of the current frame of a direct child mesh.
const PlistValue* childTexture(const ArchiveGraph& g, const PlistValue& node, const std::string& name) {
    // Goes through the direct children only. A node of the right name that is no mesh is passed
    // over, and the first mesh of that name decides, even if it has no frames and the answer is
    // null.
    for (const PlistValue* child : g.elements(node, "RenderNodeChilds")) {
        if (g.field(*child, "RenderNodeName").stringValue() != name || g.className(*child) != "TERenderMesh") continue;
        auto frames = g.elements(*child, "RenderMeshArrayOfMesh");
        if (frames.empty()) return nullptr;
        // The address is that of what field returns by reference, so the graph has to outlive the
        // result.
        return &g.field(g.field(*frames[0], "MeshMeshSplit1"), "MeshSplitTexture");
    }
    return nullptr;
}

// The bundle is built from JSON and code at every build; a budget keeps the
// demo's generated pictures, sounds and movies small as rooms are added.
TEST(DemoContent, HoldsWhatTheEngineOpensByNameInUnderFourMegabytes) {
    ContentBundle bundle = ContentCompiler::compile(std::string(ADVENTURE_SOURCE_DIR) + "/content");
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    // The demo is held to more than ok(): a missing text or an unknown sound only warns elsewhere
    // but fails here.
    EXPECT_TRUE(bundle.warnings.empty()) << joined(bundle.warnings);
    size_t total = 0;
    for (const auto& [path, bytes] : bundle.files) total += bytes.length();
    EXPECT_LT(total, 4u << 20);

    ArchiveGraph interface(bundle.files.at("Interface.dat"));
    const PlistValue* atlas = childTexture(interface, interface.root(), "SceneFilter");
    ASSERT_TRUE(atlas);
    EXPECT_EQ(interface.field(*atlas, "TextureFormat").integerValue(), 4);
    EXPECT_EQ(interface.uidsOfClass("Texture2D").size(), 1u) << "one atlas for every interface mesh";

    ArchiveGraph glass(bundle.files.at("GlassMask.dat"));
    const PlistValue* mask = childTexture(glass, glass.root(), "GlassMask");
    ASSERT_TRUE(mask);
    EXPECT_EQ(glass.field(*mask, "TextureFormat").integerValue(), 5);
    EXPECT_EQ(glass.field(*mask, "TextureSizeWidth").integerValue(), 128);

    PlistDict misc = textTable(bundle, "Misc-English.dat");
    for (const char* zone : {"MENU", "ITEMCOMBINE", "ITEMACTION", "ITEMNAME", "USE", "_MUSIC", "_SOUNDS"})
        EXPECT_EQ(misc.find(std::string(zone) + "_ZoneName")->stringValue(), zone);

    // Scenes of each size class, linked by GOTO; one of them in French only.
    const std::pair<const char*, std::pair<double, double>> scenes[] = {
        {"CashMachine", {480, 320}}, {"Room0907Day", {960, 320}}, {"VuzirerOutside", {880, 600}}};
    for (const auto& [name, size] : scenes) {
        SCOPED_TRACE(name);
        ArchiveGraph g(bundle.files.at(std::string(name) + ".dat"));
        const PlistValue& camera = g.field(g.field(g.root(), "SceneRootNode"), "RenderNodeAnchor");
        EXPECT_EQ(g.field(camera, "AnchorSizeW").realValue(), size.first);
        EXPECT_EQ(g.field(camera, "AnchorSizeH").realValue(), size.second);
        EXPECT_TRUE(bundle.files.count(std::string(name) + "-French.dat"));
        EXPECT_EQ(bundle.files.count(std::string(name) + "-English.dat"), std::string(name) == "CashMachine" ? 0u : 1u);
    }
    ArchiveGraph office(bundle.files.at("Room0907Day.dat"));
    std::set<int64_t> depths;
    for (const PlistValue* layer : office.elements(office.field(office.root(), "SceneRootNode"), "RenderNodeChilds"))
        depths.insert(office.field(office.field(*layer, "RenderNodeAnchor"), "AnchorDepth").integerValue());
    EXPECT_GE(depths.size(), 3u) << "layers of several depth codes";
    EXPECT_EQ(office.elements(office.root(), "SceneCharacters").size(), 2u);
}

// The sign test on each triangle and the edge count over the whole model need each other: the sign
// test cannot see a hole, and matched edges alone would also hold for a model turned inside out.
TEST(DemoContent, ItemModelsAreClosedWithTheirFrontsCounterClockwise) {
    ContentBundle bundle = ContentCompiler::compile(std::string(ADVENTURE_SOURCE_DIR) + "/content");
    ASSERT_TRUE(bundle.ok()) << joined(bundle.errors);
    for (const char* model : {"PaperCode", "Phone", "Gloves", "MessageHeap", "VuzirerCard", "Crowbar", "Dollars50",
                              "FlashLight", "Scalpel", "Screwdriver"}) {
    SCOPED_TRACE(model);
    ArchiveGraph g(bundle.files.at(std::string(model) + ".dat"));
    // The root itself is the mesh: the item views draw the root's frame.
    auto frames = g.elements(g.root(), "RenderMeshArrayOfMesh");
    ASSERT_FALSE(frames.empty());
    const PlistValue& split = g.field(*frames[0], "MeshMeshSplit1");
    std::vector<int> v = shorts(g.field(split, "MeshSplitBufferData").dataValue());
    std::vector<int> indices = shorts(g.field(split, "MeshSplitIndicesData").dataValue());
    // Whole triangles are needed, since the loop below reads indices t, t + 1 and t + 2 without a
    // further bound.
    ASSERT_EQ(indices.size() % 3, 0u);
    ASSERT_FALSE(indices.empty());
    using P = std::array<int, 3>;
    // A vertex is eight shorts, as in the Item test, and the first three are its position. Colour,
    // u and v are left out, so vertices doubled for different texture coordinates compare equal
    // and their edges can meet.
    auto at = [&](int i) { return P{v[size_t(i) * 8], v[size_t(i) * 8 + 1], v[size_t(i) * 8 + 2]}; };
    std::map<std::pair<P, P>, int> edges;
    for (size_t t = 0; t < indices.size(); t += 3) {
        P a = at(indices[t]), b = at(indices[t + 1]), c = at(indices[t + 2]);
        // The model sits around its origin: a front faces away from it.
        long ab[3], ac[3];
        // The two sides that start at a. They are long because a product of 16-bit differences can
        // reach 65535 * 65535, more than a 32-bit int holds.
        for (int k = 0; k < 3; ++k) ab[k] = b[size_t(k)] - a[size_t(k)], ac[k] = c[size_t(k)] - a[size_t(k)];
        // The cross product of the sides, which points to the side from which a, b, c run
        // counter-clockwise.
        long n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
        long outward = 0;
        // The sum of the corners is three times the triangle's centre, and as only the sign
        // matters it need not be divided. For corners 1,0,0 and 0,1,0 and 0,0,1 the normal is
        // 1,1,1 and the product 3; with two corners swapped it is -3.
        for (int k = 0; k < 3; ++k) outward += n[k] * (a[size_t(k)] + b[size_t(k)] + c[size_t(k)]);
        EXPECT_GT(outward, 0) << "triangle " << t / 3;
        // The three sides are entered in turning order, so a neighbour that turns the same way
        // enters the shared side reversed.
        ++edges[{a, b}], ++edges[{b, c}], ++edges[{c, a}];
    }
    // Closed and consistently turned: every edge is met once the other way round.
    for (const auto& [edge, count] : edges) {
        // A count of 2 means that two triangles run along the edge in the same direction, so one
        // is turned wrongly or doubled.
        EXPECT_EQ(count, 1);
        // A missing reverse is the rim of a hole. It is looked up with find because operator[]
        // would add the missing edge to the map while it is being walked.
        auto back = edges.find({edge.second, edge.first});
        EXPECT_TRUE(back != edges.end() && back->second == 1);
    }
    }
}

}  // namespace
