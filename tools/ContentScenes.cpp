// Scene archives: the camera, the layers, characters, exit hotspots, zones
// with their actions and dialogue lines, and the named scripts.

#include <algorithm>
#include <cmath>

#include "platform/Ascii.h"
#include "tools/ContentCompilerImpl.h"

namespace ContentCompiler {

namespace {

// Sizes at which a scene's camera is archived zoomed out and its zone points
// are given in that camera's view.
constexpr float kZoomableMinHeight = 320, kZoomableMaxHeight = 600;
constexpr float kZoomedOutScale = 0.55f;

// The lower bound is exclusive and the upper inclusive: a height of 320 does not zoom, 321 and 600
// do, 601 does not.
bool isZoomable(float h) { return h > kZoomableMinHeight && h <= kZoomableMaxHeight; }

// The camera's node-to-parent transform, applied to a point.
struct Affine {
    // The defaults are the identity, so in a scene that does not zoom the zone points pass through
    // unchanged.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    std::pair<double, double> apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
};

// Read from the right, the product moves the pivot (a fraction of the size) to the origin, scales,
// turns, then moves to the position, so the pivot point lands exactly on `position`. The angle is
// in degrees and negated: with y upwards, a positive rotation turns clockwise. For 1000 x 600,
// pivot (0.5, 0.5), scale 0.55, position (0, -5) and no rotation, tx is -275 and ty is -170, which
// takes (500, 300) to (0, -5).
Affine cameraTransform(double w, double h, std::pair<double, double> pivot, std::pair<double, double> scale,
                       std::pair<double, double> position, double rotation) {
    // T(p) . R(-r) . S(s) . T(-(w ax, h ay))
    double rad = -rotation / 180.0 * M_PI, cs = std::cos(rad), sn = std::sin(rad);
    Affine t;
    t.a = cs * scale.first;
    t.b = sn * scale.first;
    t.c = -sn * scale.second;
    t.d = cs * scale.second;
    double ox = -w * pivot.first, oy = -h * pivot.second;
    t.tx = position.first + t.a * ox + t.c * oy;
    t.ty = position.second + t.b * ox + t.d * oy;
    return t;
}

}  // namespace

// Builds the whole scene in an order that matters: the camera before the zone points it
// transforms, and layers, characters and exits before the zones and actions that look them up by
// name. Null comes back only when the size is missing or not positive; after any other error the
// reading goes on, so one run can report several.
const Object* Compiler::sceneRecord(const Json& doc) {
    auto size = numbers(doc.find("size"), 2, "size", "\"size\"");
    if (!size) return nullptr;
    const double w = (*size)[0], h = (*size)[1];
    // The exits divide by w and h below, so zero must not get past here.
    if (w <= 0 || h <= 0) {
        error(doc.find("size"), "size", "a scene has a positive size");
        return nullptr;
    }
    // Without "locales" the scene has all of the game's locales. A list replaces them rather than
    // adding to them, so an empty list leaves the scene with none.
    sceneLocales_ = locales_;
    if (const Json* list = doc.find("locales")) {
        sceneLocales_.clear();
        if (!list->isArray()) error(list, "locales", "\"locales\" must be a list");
        else
            for (const Json& loc : list->items()) {
                if (!loc.isString() || std::find(locales_.begin(), locales_.end(), loc.string()) == locales_.end())
                    error(&loc, "locales", "a scene locale must be one of the game's locales");
                else sceneLocales_.push_back(loc.string());
            }
    }
    ArchiveRecord* scene = make({"TEScene"});
    // Must be set before any action is read: condition() links each condition it makes to scene_.
    scene_ = scene;

    // The root's anchor is the camera: zoomed out and vertically centred for
    // scenes that zoom, else at rest at scale 1.
    const Json* camDesc = doc.find("camera");
    // A missing or malformed camera is read as an empty object, so the lookups below need no null
    // check and the defaults hold.
    const Json& cam = camDesc && camDesc->isObject() ? *camDesc : emptyObject();
    if (camDesc && !camDesc->isObject()) error(camDesc, "camera", "the camera is an object");
    const bool zoomable = isZoomable(static_cast<float>(h));
    AnchorFields camera;
    camera.size = {w, h};
    if (zoomable) camera.scale = {kZoomedOutScale, kZoomedOutScale};
    camera = anchorFields(cam, camera, "camera");
    // Set after anchorFields(), so a depth in the description cannot override it.
    camera.depth = 1;
    // Uses the scale as it stands after anchorFields(). At height 600 and scale 0.55 the view is
    // 330 high, 10 more than 320, so y becomes -5; at height 400 it is 220 high and y becomes 50.
    // A position given in the description is kept.
    if (zoomable && !cam.has("position"))
        camera.position = {0, -std::round((h * camera.scale.second - kZoomableMinHeight) / 2)};
    ArchiveRecord* root = make({"TERenderNode"});
    std::string rootName = string(doc, "rootName", "rootName").value_or("Root");
    // The root has to be the first entry, because nodes_.front() is taken for it just below;
    // nodes_ must therefore be empty when a scene begins.
    nodes_.push_back({rootName, root, nullptr, {}});
    camera_ = anchorRecord(camera);
    nodes_.front().anchor = camera_;
    applyOmit(cam, camera_, "camera");
    // Taken from the camera's fields, not its record, and only once the position is final; the
    // zone points would otherwise be placed for another view.
    Affine toCamera = zoomable ? cameraTransform(w, h, camera.pivot, camera.scale, camera.position, camera.rotation)
                               : Affine{};

    Records layers;
    std::map<std::string, const NodeEntry*> layerByName;
    eachItem(doc, "layers", "", [&](const Json& l, const std::string& at) {
        // The index at which node() will put this layer. It must add the layer's own entry before
        // those of its children, or the name read below would be a child's.
        size_t entry = nodes_.size();
        layers.push_back(node(l, at, true));
        // Only the name is noted here; the pointer is filled in by the loop below, when all layers
        // are read and nodes_ has stopped growing.
        if (!nodes_[entry].name.empty()) layerByName.emplace(nodes_[entry].name, nullptr);
    });
    // With duplicate names the first direct child wins, since a filled pointer is not replaced.
    // The root or a deeper node that shares a layer's name is passed over.
    for (const NodeEntry& e : nodes_)
        if (auto it = layerByName.find(e.name); it != layerByName.end() && !it->second) {
            // Only direct children of the root count for zones and animations.
            bool direct = std::find(layers.begin(), layers.end(), e.node) != layers.end();
            if (direct) it->second = &e;
        }
    root->setString("RenderNodeName", rootName);
    root->setObject("RenderNodeAnchor", camera_);
    // The list is moved away here, so the search for direct children above has to come first.
    if (!layers.empty()) root->setArray("RenderNodeChilds", std::move(layers));

    Records characters;
    std::map<std::string, ArchiveRecord*> characterByIdent;
    std::set<std::string> characterIdents;
    eachItem(doc, "characters", "", [&](const Json& c, const std::string& at) {
        auto id = ident(c, "ident", at, characterIdents, "character");
        if (!id) return;
        ArchiveRecord* r = make({"TECharacter"});
        r->setString("CharacterIdent", *id);
        r->setString("CharacterIdentifier", string(c, "identifier", at).value_or(*id));
        r->setObject("CharacterScene", scene);
        applyOmit(c, r, at);
        text(c.find("name"), *id + "_CharacterName", at);
        characters.push_back(r);
        // Lets action() resolve a dialogue line's "by" to the character's record.
        characterByIdent[*id] = r;
    });

    Records exits;
    std::set<std::string> exitNames;
    eachItem(doc, "exits", "", [&](const Json& e, const std::string& at) {
        auto name = ident(e, "name", at, exitNames, "exit hotspot");
        if (!name) return;
        // An exit without "at" sits in the middle of the scene.
        auto [x, y] = pair(e, "at", {w / 2, h / 2}, at);
        ArchiveRecord* r = make({"TEExitHotspot"});
        r->setObject("ExitHotspotScene", scene);
        r->setString("ExitHotspotName", *name);
        // Positions are stored as fractions of the size, with y turned to run upwards. In an 800 x
        // 600 scene, "at" (200, 150) becomes (0.25, 0.75).
        r->setFloat("ExitHotspotPositionX", static_cast<float>(x / w));
        r->setFloat("ExitHotspotPositionY", static_cast<float>((h - y) / h));
        r->setFloat("ExitHotspotAngle", static_cast<float>(number(e, "angle", 0, at)));
        applyOmit(e, r, at);
        exits.push_back(r);
    });

    Records zones;
    std::set<std::string> zoneIdents;
    size_t phoneMessages = 0;  // "_MESSAGE" actions with lines so far
    // Shared by zones and scripts. A script comes with an empty description, so it gets no mesh,
    // exit or polygon, and its actions are passed separately because they are the script's value
    // itself, not an "actions" member.
    auto zoneRecord = [&](const std::string& id, const Json& z, const std::string& at, bool script,
                          const Json* actionList) {
        ArchiveRecord* r = make({"TEZone"});
        r->setString("ZoneIdent", id);
        r->setObject("ZoneScene", scene);
        if (auto mesh = string(z, "mesh", at)) {
            // A null pointer counts as unknown too, so only names matched to a direct child of the
            // root pass.
            auto it = layerByName.find(*mesh);
            if (it == layerByName.end() || !it->second)
                error(z.find("mesh"), at, "unknown node \"" + *mesh + "\" (zones follow direct children of the root)");
            r->setString("ZoneLinkedMeshName", *mesh);
        }
        if (auto exit = string(z, "exit", at)) {
            if (!exitNames.count(*exit)) error(z.find("exit"), at, "unknown exit hotspot \"" + *exit + "\"");
            r->setString("ZoneLinkedExitHotspotName", *exit);
        }
        r->setBool("ZoneScript", script);
        Records points;
        if (const Json* poly = z.find("poly")) {
            if (script) warn(poly, at, "a script zone has no polygon");
            if (!poly->isArray()) error(poly, at, "\"poly\" must be a list of points");
            else
                for (size_t i = 0; i < poly->items().size(); ++i) {
                    auto p = numbers(&poly->items()[i], 2, at + ".poly[" + std::to_string(i) + "]", "a point");
                    if (!p) continue;
                    // The description counts y from the top, the camera from the bottom, so y is
                    // flipped before the transform. With the 1000 x 600 camera worked out at
                    // cameraTransform(), point (700, 100) becomes (700, 500) and then (110, 105).
                    auto [px, py] = toCamera.apply((*p)[0], h - (*p)[1]);
                    ArchiveRecord* pt = make({"TEPoint"});
                    pt->setFloat("PointX", static_cast<float>(px));
                    pt->setFloat("PointY", static_cast<float>(py));
                    points.push_back(pt);
                }
        } else if (!script) {
            warn(&z, at, "a zone without \"poly\" is never hit");
        }
        r->setArray("ZonePoints", std::move(points));
        Records actions;
        std::set<std::string> actionIdents;
        // The phone finds its scripts by the zone's name: a script's key, or a
        // zone whose name is one plain text.
        std::string phoneName = id;
        // A zone whose "name" is the string "_CALL" is checked like the "_CALL" script. A name
        // that is missing or not a plain string gives an empty phoneName, which matches none of
        // the phone's scripts.
        if (!script) {
            const Json* name = z.find("name");
            phoneName = name && name->isString() ? name->string() : std::string();
        }
        eachIn(actionList, at + (script ? "" : ".actions"), [&](const Json& a, const std::string& aat) {
            auto aid = ident(a, "ident", aat, actionIdents, "action");
            // An action without a usable ident is not built, but the phone check after it still
            // runs. The count it passes on is shared by every zone and script of the scene, so a
            // second "_MESSAGE" is noticed even in another zone.
            if (aid) actions.push_back(action(a, aat, id + "_" + *aid, *aid, r, characterByIdent, layerByName, script, id));
            checkPhoneAction(phoneName, a, aat, phoneMessages);
        });
        r->setArray("ZoneActions", std::move(actions));
        applyOmit(z, r, at);
        zones.push_back(r);
    };
    eachItem(doc, "zones", "", [&](const Json& z, const std::string& at) {
        auto id = ident(z, "ident", at, zoneIdents, "zone");
        if (!id) return;
        text(z.find("name"), *id + "_ZoneName", at);
        zoneRecord(*id, z, at, false, z.find("actions"));
    });
    if (const Json* scripts = doc.find("scripts")) {
        if (!scripts->isObject()) {
            error(scripts, "scripts", "\"scripts\" must be an object of named action lists");
        } else {
            for (const auto& [name, list] : scripts->members()) {
                std::string at = "scripts." + name;
                // Scripts become zone records as well and share the zones' set of idents, so a
                // script may not take the name of a zone.
                if (!zoneIdents.insert(name).second) {
                    error(&list, at, "duplicate zone ident \"" + name + "\"");
                    continue;
                }
                if (!list.isArray()) {
                    error(&list, at, "a script is a list of actions");
                    continue;
                }
                // The reserved name is the zone's name in every locale.
                reservedText(name, name + "_ZoneName", &list, at);
                static const std::set<std::string> lookupZones{"MENU", "ITEMCOMBINE", "ITEMACTION", "ITEMNAME",
                                                               "USE", "_STRING"};
                // Both members are read deep inside zoneRecord(): conditionMember() uses them to
                // check an "if" as a lookup key instead of KEY=VALUE pieces, and checkCommands()
                // to refuse commands that end the chain in ITEMCOMBINE and ITEMACTION.
                plainKeyConditions_ = lookupZones.count(name) > 0;
                lookupZone_ = plainKeyConditions_ ? name : std::string();
                zoneRecord(name, emptyObject(), at, true, &list);
                // Reset at once, or the conditions of whatever is read next would be taken for
                // plain keys.
                plainKeyConditions_ = false;
                lookupZone_.clear();
            }
        }
    }

    // Reads the description, not the records built above, so it does not depend on their state.
    checkExitHotspots(doc);

    scene->setObject("SceneRootNode", root);
    scene->setArray("SceneCharacters", std::move(characters));
    scene->setArray("SceneExitHotspots", std::move(exits));
    scene->setArray("SceneZones", std::move(zones));
    applyOmit(doc, scene, "");
    return scene;
}

// `key` is the prefix of the action's text keys. Action "Open" of zone "Door" has the key
// "Door_Open", which gives "Door_Open_ActionVerb" for the verb and "Door_Open_1_DialogLine_Dialog"
// for a first line without an ident. `zone` is stored as a link back to the owner.
ArchiveRecord* Compiler::action(const Json& a, const std::string& at, const std::string& key, const std::string& id,
                                ArchiveRecord* zone, const std::map<std::string, ArchiveRecord*>& characters,
                                const std::map<std::string, const NodeEntry*>& layers, bool script,
                                const std::string& zoneIdent) {
    ArchiveRecord* r = make({"TEAction"});
    r->setString("ActionIdent", id);
    r->setObject("ActionZone", zone);
    for (const auto& [member, field] : {std::pair{"in", "ActionAnimationIn"}, std::pair{"out", "ActionAnimationOut"}}) {
        auto anim = string(a, member, at);
        if (!anim) continue;
        checkAnimation(a.find(member), *anim, at, layers);
        r->setString(field, *anim);
    }
    if (auto c = conditionMember(a, "if", at)) r->setObject("ActionCondition", *c);
    // "do" is kept in the same kind of record as "if" and also passes checkCondition(), even in
    // the lookup zones, where only "if" is exempt. A value here means the member was read as text,
    // so the find() below cannot be null.
    if (auto v = conditionMember(a, "do", at)) {
        checkCommands(a.find("do"), a.find("do")->string(), at, zoneIdent);
        r->setObject("ActionVariable", *v);
    }
    // The engine runs script actions itself; nobody reads their verbs.
    text(a.find("verb"), key + "_ActionVerb", at, !script);
    Records lines;
    std::set<std::string> lineIdents;
    size_t index = 0;
    eachItem(a, "lines", at, [&](const Json& l, const std::string& lat) {
        // Counted before any check, so a line's default ident is its place in the list: an unnamed
        // third line is "3" whatever the others are called. If the first line is named "2", an
        // unnamed second line collides with it and is refused.
        ++index;
        std::string lid = string(l, "ident", lat).value_or(std::to_string(index));
        if (!lineIdents.insert(lid).second) return error(&l, lat, "duplicate line ident \"" + lid + "\"");
        ArchiveRecord* line = make({"TEDialogLine"});
        line->setString("DialogLineIdent", lid);
        line->setObject("DialogLineAction", r);
        if (const Json* s = l.find("sound")) line->setObject("DialogLineSoundObject", sound(*s, lat));
        if (auto by = string(l, "by", lat)) {
            auto it = characters.find(*by);
            if (it == characters.end()) error(l.find("by"), lat, "unknown character \"" + *by + "\"");
            else line->setObject("DialogLineCharacter", it->second);
        }
        text(l.find("text"), key + "_" + lid + "_DialogLine_Dialog", lat, !script);
        applyOmit(l, line, lat);
        lines.push_back(line);
    });
    // Set even when there are no lines, unlike the condition and the animations, which are left
    // out when not given.
    r->setArray("ActionDialogLines", std::move(lines));
    applyOmit(a, r, at);
    return r;
}

}  // namespace ContentCompiler
