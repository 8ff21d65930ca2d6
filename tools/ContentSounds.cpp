// Sounds: the placeholder tones and tunes game.json lists, and the sound
// records the dialogue lines play (checked against those).

#include <algorithm>

#include "tools/ContentCompilerImpl.h"

namespace ContentCompiler {

namespace {

// Keeps the part after the last slash: "fx/door" gives "door", and a path without a slash comes
// back whole.
std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Takes a bare name or an object. The mode and volume start at their defaults, so the short form
// and an object that leaves them out make the same record. A value of another type is an error,
// yet the record is still filled in, with an empty name, and returned.
ArchiveRecord* Compiler::sound(const Json& s, const std::string& place) {
    ArchiveRecord* r = make({"TESound"});
    std::string name, mode = "NOWAIT", volume = "NORMAL";
    if (s.isString()) {
        name = s.string();
    } else if (s.isObject()) {
        name = string(s, "name", place).value_or("");
        mode = string(s, "mode", place).value_or(mode);
        volume = string(s, "volume", place).value_or(volume);
    } else {
        error(&s, place, "a sound is a name or an object");
    }
    static const std::set<std::string> modes{"NOWAIT", "WAIT", "LOOP"};
    static const std::set<std::string> volumes{"LOUD", "HIGH", "NORMAL", "QUIET", "SUBTLE"};
    // These three checks only warn: the record below gets the mode, volume and name as they were
    // given, not the value the warning says will play.
    if (!modes.count(mode)) warn(&s, place, "sound mode \"" + mode + "\" plays as NOWAIT");
    if (!volumes.count(volume)) warn(&s, place, "sound volume \"" + volume + "\" plays as NORMAL");
    // emitSound() adds a name to this set once its file is emitted, so sounds need to be emitted
    // before the records that play them. The set holds names without folders: "fx/door" is known
    // here as "door".
    if (!knownSounds_.count(name)) warn(&s, place, "unknown sound \"" + name + "\"");
    r->setString("SoundName", name);
    r->setString("SoundMode", mode);
    r->setString("SoundVolume", volume);
    if (s.isObject()) applyOmit(s, r, place);
    return r;
}

// Voices of a tune: each a string of steps apart by spaces, a note name,
// "-" for a rest or "." to hold the note before.
bool Compiler::tune(const Json& voices, const std::string& at, std::vector<std::vector<double>>& out) {
    if (!voices.isArray() || voices.items().empty()) {
        error(&voices, at, "\"voices\" is a list of strings of notes");
        return false;
    }
    for (const Json& v : voices.items()) {
        if (!v.isString()) {
            error(&v, at, "a voice is a string of notes");
            return false;
        }
        std::vector<double>& voice = out.emplace_back();
        std::string_view rest = v.string();
        while (!rest.empty()) {
            const size_t space = rest.find(' ');
            const std::string_view note = rest.substr(0, space);
            // The last note has no space after it. Without the npos case, space + 1 would wrap to
            // 0 and the loop would read the same note forever.
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            // Two spaces in a row give an empty note, which takes no step.
            if (note.empty()) continue;
            if (note == "-") {
                voice.push_back(0);
            } else if (note == ".") {
                voice.push_back(SoundSpec::kHeldNote);
            } else if (auto f = noteFrequency(note)) {
                voice.push_back(*f);
            } else {
                error(&v, at, "\"" + std::string(note) + "\" is no note (A4, C#5, Bb3, - or .)");
                return false;
            }
        }
        // Reached by an empty string or one of spaces alone.
        if (voice.empty()) {
            error(&v, at, "a voice without notes");
            return false;
        }
    }
    return true;
}

// Each failed check returns before the file is emitted, so the name is not registered as known
// either.
void Compiler::emitSound(const Json& s, const std::string& at) {
    auto name = string(s, "name", at);
    if (!name) return error(&s, at, "a sound needs a \"name\"");
    std::string type = string(s, "type", at).value_or("wav");
    if (type != "wav" && type != "caf") return error(s.find("type"), at, "a sound is wav or caf");
    SoundSpec spec;
    spec.frequency = number(s, "tone", 440, at);
    spec.seconds = number(s, "seconds", 0.5, at);
    spec.rate = static_cast<int>(integer(s, "rate", 22050, at, 1000, 192000));
    spec.channels = static_cast<int>(integer(s, "channels", 1, at, 1, 2));
    spec.volume = number(s, "volume", 0.5, at);
    if (spec.seconds < 0 || spec.seconds > 600) return error(&s, at, "a sound lasts 0 to 600 seconds");
    if (const Json* voices = s.find("voices")) {
        if (!tune(*voices, at + ".voices", spec.voices)) return;
        spec.step = number(s, "step", 0.25, at);
        if (!(spec.step >= 0.01 && spec.step <= 10)) return error(s.find("step"), at, "a step lasts 0.01 to 10 seconds");
        size_t steps = 0;
        // The voice with the most steps sets the length. At 0.25 seconds a step, 2400 steps make
        // exactly 600 seconds and pass; 2401 make 600.25 and are refused.
        for (const auto& voice : spec.voices) steps = std::max(steps, voice.size());
        if (double(steps) * spec.step > 600) return error(voices, at, "a sound lasts 0 to 600 seconds");
    }
    std::vector<int16_t> samples = synthesize(spec);
    emit(*name + "." + type, type == "wav" ? wavFile(samples, spec.rate, spec.channels)
                                            : cafFile(samples, spec.rate, spec.channels),
         &s, at);
    // Registered without folder or extension, the form that sound() looks up.
    knownSounds_.insert(baseName(*name));
    // Music is looked for in the bundle root only.
    if (name->find('/') == std::string::npos) musicTracks_.insert(lowerCase(*name));
}

}  // namespace ContentCompiler
