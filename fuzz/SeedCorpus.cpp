// Writes the seed corpus of every fuzz target: DIR/<target>/seed-NN, small
// valid inputs of each format, built with the program's own writers; with a
// bundle folder, the scene target also starts from the scenes in it.
//   fuzz_seeds DIR [BUNDLE]

#include <zlib.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzNode.h"
#include "FuzzMenu.h"
#include "FuzzPuzzles.h"
#include "engine/Utility.h"
#include "platform/Image.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "scene/SceneArchive.h"
#include "scene/TEScene.h"
#include "tests/scene/SceneArchiveFixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Makes an owning copy, so the result stays valid after a temporary Data such as the one
// gzipDeflate returns is gone.
Bytes bytesOf(const Data& d) { return Bytes(d.bytes(), d.bytes() + d.length()); }
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Writes numbered files into one target's folder. The counter belongs to the object, so two Seeds
// on the same folder need different prefixes, or the second would overwrite the first one's files.
// Files left by an earlier run are replaced by name but not removed.
class Seeds {
public:
    // The prefix is kept as a bare pointer, so it must outlive the object; string literals do.
    Seeds(std::filesystem::path root, const char* target, const char* prefix = "seed")
        : dir_(std::move(root) / target), prefix_(prefix) {
        std::filesystem::create_directories(dir_);
    }
    void add(const Bytes& b) {
        char name[48];
        // The number grows by one per call, so the order of the add calls decides the names: a
        // seed inserted in the middle shifts every later one in that folder. Past 99 the number
        // simply takes a third digit.
        snprintf(name, sizeof name, "%s-%02d", prefix_, next_++);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. Empty input still creates a file, of zero length.
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    void add(std::string_view s) { add(bytesOf(s)); }

private:
    std::filesystem::path dir_;
    const char* prefix_;
    int next_ = 0;
};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 32-byte aligned field holding one little-endian integer, or bytes.
Bytes field(uint32_t v) {
    Bytes f(32, 0);
    // Copies the integer in the host's byte order, which is little-endian on a little-endian
    // machine: 40 becomes 28 00 00 00 in hex, then 28 zero bytes.
    std::memcpy(f.data(), &v, 4);
    return f;
}
Bytes field(const Bytes& b) {
    Bytes f = b;
    // The padding isn't counted in any length. A caller puts the unpadded size in an integer field
    // of its own first, as field(3) stands before the field of "abc".
    f.resize(Utility::alignedSize(static_cast<uint32_t>(b.size())), 0);
    return f;
}

// Filler bytes that are the same on every run. The sum wraps at 256, and since 37 is odd the
// sequence repeats only after 256 bytes: seed 11 gives 11, 48, 85 and so on, and 14 at index 7,
// from 270 - 256.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 37);
    return b;
}

// Covers the value kinds in one dictionary, with nesting, an empty array and a dictionary reached
// from two places. The text mixes a two-byte and a four-byte UTF-8 character; the latter needs a
// surrogate pair when stored as UTF-16.
PlistValue samplePlist() {
    PlistDict inner;
    inner.set("name", "Hall");
    inner.set("accents", "caf\xC3\xA9 \xF0\x9F\x98\x80");
    PlistDict d;
    d.set("int", 7);
    // Too large in magnitude for 32 bits, so a reader has to take the eight-byte integer path.
    d.set("negative", -123456789012LL);
    d.set("real", 2.5);
    d.set("flag", true);
    d.set("date", PlistDate{86400.5});
    d.set("data", Data::fromString("bytes"));
    d.set("uid", PlistUid{3});
    d.set("items", PlistValue::Array{1, "two", 3.0, PlistValue(inner), PlistValue::Array{}});
    d.set("inner", inner);
    return d;
}

// A texture record as scene archives hold it.
class SeedTexture : public Coding {
public:
    int format = 1;
    int width = 2, height = 2;
    // Null unless the caller sets them, and a null buffer leaves both its data key and its size
    // key out of the record.
    Data color, alpha;
    // The class is only for writing, so reading is refused.
    bool initWithCoder(KeyedUnarchiver&) override { return false; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeInt(format, "TextureFormat");
        c.encodeInt(width, "TextureSizeWidth");
        c.encodeInt(height, "TextureSizeHeight");
        if (!color.isNull()) {
            // The buffer is stored compressed, while the size key holds its length before
            // compression: a 16-byte colour buffer is recorded as 16 whatever gzip makes of it.
            Data packed = Utility::gzipDeflate(color);
            c.encodeData(packed, "TextureBufferColorData");
            c.encodeInt64(static_cast<int64_t>(color.length()), "TextureBufferColorDataSize");
        }
        if (!alpha.isNull()) {
            Data packed = Utility::gzipDeflate(alpha);
            c.encodeData(packed, "TextureBufferAlphaData");
            c.encodeInt64(static_cast<int64_t>(alpha.length()), "TextureBufferAlphaDataSize");
        }
        // A fixed text, not computed from the pixels, so it is the same for each record.
        c.encodeData(Data::fromString("digest"), "TextureDigest");
    }
    // The archive names this class instead of SeedTexture, so a reader builds whatever it has
    // registered under that name.
    const char* archiveClassName() const override { return "Texture2D"; }
};

// A root that can't be archived gives empty bytes, which Seeds::add turns into an empty file; the
// numbering of the later seeds doesn't move.
Bytes archiveOf(const Object* root) {
    std::optional<Data> d = KeyedArchiver::archivedDataWithRootObject(root);
    return d ? bytesOf(*d) : Bytes();
}

// Most significant byte first, as PNG wants: 2 becomes 00 00 00 02. The shift has to be signed,
// since the loop ends when it drops to -8.
void appendBE32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
// Appends one PNG chunk: length, four-letter type, body, checksum. The length counts the body
// alone, but the checksum covers type and body, so an empty IEND has length 0 and a checksum over
// its four letters.
void appendChunk(Bytes& file, const char* type, const Bytes& body) {
    appendBE32(file, static_cast<uint32_t>(body.size()));
    // An index rather than a pointer, because the inserts below may move the vector's storage.
    size_t at = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    appendBE32(file, static_cast<uint32_t>(crc32(0, file.data() + at, static_cast<uInt>(4 + body.size()))));
}

// A crushed 2 x 2 file: CgBI chunk first, BGRA rows in headerless deflate.
Bytes crushedPng() {
    Bytes raw;
    for (int y = 0; y < 2; ++y) {
        // Every PNG row starts with its filter byte, 0 for none. Two rows of 1 + 2 * 4 bytes make
        // 18 bytes in all.
        raw.push_back(0);
        // Blue varies with x and green with y, so swapped channels, rows or columns would show.
        // Alpha is 255, where premultiplied and plain colour are the same.
        for (int x = 0; x < 2; ++x) raw.insert(raw.end(), {uint8_t(40 * x), uint8_t(60 * y), 200, 255});
    }
    // The single deflate call below must fit its whole output here, so the buffer takes zlib's
    // upper bound and a little more.
    Bytes packed(compressBound(static_cast<uLong>(raw.size())) + 16);
    z_stream z{};
    // Negative window bits ask zlib for a raw stream, without its two-byte header and checksum
    // trailer; 15 still means the full 32 KB window.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes actually produced; otherwise the unused zeros would end up in
    // the IDAT chunk.
    packed.resize(z.total_out);
    deflateEnd(&z);
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(file, "CgBI", {0x50, 0x00, 0x20, 0x02});
    Bytes ihdr;
    appendBE32(ihdr, 2);
    appendBE32(ihdr, 2);
    // Eight bits per channel, colour type 6 (colour with alpha), then the standard compression and
    // filter methods and no interlacing.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    appendChunk(file, "IHDR", ihdr);
    appendChunk(file, "IDAT", packed);
    appendChunk(file, "IEND", {});
    return file;
}

// The same 168 bytes of 7 x 6 four-channel pixels are encoded twice, the second time with a last
// argument of false; the mask has one byte per pixel, 15 for 5 x 3. Odd widths keep rows from
// falling on even boundaries.
std::vector<Bytes> pngs() {
    Bytes rgba = pattern(7 * 6 * 4, 11);
    Bytes mask = pattern(5 * 3, 3);
    return {bytesOf(Image::encodePNG(rgba.data(), 7, 6)), bytesOf(Image::encodePNG(rgba.data(), 7, 6, false)),
            bytesOf(Image::encodeMaskPNG(mask.data(), 5, 3)), crushedPng()};
}

// A saved file as the game writes it: its "0907" mark, then the binary
// property list after its own eight-byte header.
Bytes savedFile(PlistDict d) {
    // The result is used without a test, so the dictionary must be one that can be encoded; its
    // text has to be valid UTF-8, for example.
    const Data binary(*PlistValue(std::move(d)).toBinary());
    Bytes out{'0', '9', '0', '7'};
    // The plist's internal offsets still count from the start of the dropped header, so a reader
    // has to put eight bytes back before parsing. A 100-byte plist gives a 96-byte file: four for
    // the mark and 92 for the rest.
    out.insert(out.end(), binary.bytes() + 8, binary.bytes() + binary.length());
    return out;
}

// The six slot summaries, of one length: used, used, damaged, used, used, used.
Bytes slotSummaries() {
    Bytes slots;
    // The slots have the same keys, and a date and a real both take eight bytes, so all six
    // encodings come out equally long and can be joined without lengths between them.
    for (int n = 1; n <= 6; ++n) {
        PlistDict slot;
        slot.set("date", PlistValue(PlistDate{8.0e8 + n}));
        slot.set("playtime", 600.0 * n);
        const Data binary(*PlistValue(std::move(slot)).toBinary());
        Bytes bytes(binary.bytes(), binary.bytes() + binary.length());
        // Slot 3 keeps its eight-byte header and has the rest overwritten. Its length doesn't
        // change, so slots 4 to 6 still begin where a reader expects them.
        if (n == 3) std::fill(bytes.begin() + 8, bytes.end(), uint8_t{0xFF});
        slots.insert(slots.end(), bytes.begin(), bytes.end());
    }
    return slots;
}

// A game in the office: an item held, two characters met.
PlistDict officeGame() {
    PlistDict variables;
    // The item is named here as held and again in inventoryItemOrder below; the two agree in this
    // game, unlike in the odd one built in main.
    variables.set("ItemVuzirerCard", "1");
    variables.set("dooropen", "1");
    PlistDict misc;
    misc.set("sudoku", PlistValue(Data::fromString("grid")));
    PlistDict game;
    game.set("scene", "Room0907Day");
    game.set("previousScene", "Hallway");
    game.set("variables", PlistValue(variables));
    game.set("miscData", PlistValue(misc));
    game.set("inventoryItemOrder", PlistValue::Array{"ItemVuzirerCard"});
    game.set("characterInfoOrder", PlistValue::Array{"Varer", "Anna"});
    game.set("playTime", 3725.5);
    game.set("sceneX", -120.0);
    game.set("sceneY", 0.0);
    game.set("sceneZoom", true);
    return game;
}

}  // namespace

int main(int argc, char** argv) {
    // The bundle is optional. Without it the later blocks skip the demo's scenes and the puzzles,
    // and the puzzle folder is created but stays empty.
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: fuzz_seeds DIR [BUNDLE]\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);

    {
        Seeds s(root, "container");
        s.add(bytesOf(Utility::writeGameData(Utility::kGameDataIdentifier, Utility::gzipDeflate(Data::fromString("hello, container")))));
        s.add(bytesOf(Utility::writeGameData(Utility::kGameDataIdentifier, Data(*samplePlist().toBinary()))));
        // Built by hand instead of with writeGameData: a length field and its padded data, twice.
        // The 40-byte block is longer than one 32-byte unit, so its padding is exercised as well.
        s.add(concat({field(3), field(bytesOf("abc")), field(40), field(pattern(40, 1))}));
    }
    {
        Seeds s(root, "inflate");
        std::string text = "the quick brown fox jumps over the lazy dog, again and again and again";
        // The four leading bytes are the unpacked length in little-endian order: the text has 70
        // characters. The last seed of this block does the same with 0, 16, 0, 0, which is 16 *
        // 256 = 4096.
        s.add(concat({Bytes{70, 0, 0, 0}, bytesOf(Utility::gzipDeflate(Data::fromString(text)))}));
        Bytes z(compressBound(static_cast<uLong>(text.size())));
        uLongf zl = z.size();
        // Gives a zlib stream, where the other two seeds are gzip. zl goes in as the buffer's
        // capacity and comes back as the stream's length, which the resize then applies; this seed
        // has zeros in place of the length.
        compress2(z.data(), &zl, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
        z.resize(zl);
        s.add(concat({Bytes{0, 0, 0, 0}, z}));
        s.add(concat({Bytes{0, 16, 0, 0}, bytesOf(Utility::gzipDeflate(Data(pattern(4096, 5))))}));
    }
    {
        Seeds bin(root, "plist_binary"), xml(root, "plist_xml");
        PlistValue values[] = {samplePlist(), PlistValue(PlistValue::Array{"a", "b", 1}), PlistValue("lone string")};
        // Each value goes to both folders under the same number, so binary and XML seeds can be
        // compared; the handwritten XML below exists in plist_xml alone.
        for (const PlistValue& v : values) {
            bin.add(*v.toBinary());
            xml.add(*v.toXml());
        }
        // Written by hand for forms the values above don't bring: no DOCTYPE, a reference spelled
        // as a CF$UID dictionary, a negative real and everything on one line.
        xml.add("<?xml version=\"1.0\"?><plist><dict><key>$top</key><dict><key>root</key><dict><key>CF$UID</key>"
                "<integer>1</integer></dict></dict><key>n</key><real>-0.5</real><key>d</key><date>2010-05-17T12:00:00Z</date>"
                "<key>b</key><data>AAEC</data><key>t</key><true/></dict></plist>");
    }
    {
        Seeds s(root, "keyed_archive");
        auto dict = makeRef<DictionaryObject>(true);
        dict->setObject(makeRef<StringObject>("text"), "string");
        dict->setObject(makeRef<StringObject>("edit", true), "mutable");
        dict->setObject(makeRef<NumberObject>(-12), "int");
        dict->setObject(makeRef<NumberObject>(0.5), "real");
        dict->setObject(makeRef<DataObject>(Data::fromString("raw")), "data");
        dict->setObject(makeRef<DateObject>(1000.25), "date");
        auto set = makeRef<SetObject>(true);
        set->addObject(makeRef<StringObject>("member"));
        dict->setObject(set, "set");
        // Holds the very set and string object that the dictionary already has, not copies, so the
        // archive must refer to the same objects from two places.
        auto array = makeRef<ArrayObject>(std::vector<Ref<Object>>{set, Ref<Object>(dict->objectForKey("string"))}, true);
        dict->setObject(array, "array");
        s.add(archiveOf(dict.get()));
        // Must follow archiveOf, or the archive would be of an empty dictionary.
        dict->removeAllObjects();

        // One texture to archive. color and alpha are byte counts, and 0 means the buffer is left
        // null. The counts fit the sizes: format 1 has 4 bytes for each of 2 x 2 pixels, 16 in
        // all; format 6 has half a byte for each of 8 x 8, 32 in all; format 7 adds 64 bytes of
        // alpha, one per pixel.
        struct Record {
            int format, width, height;
            size_t color, alpha;
        };
        const Record records[] = {{1, 2, 2, 16, 0},  {3, 4, 4, 32, 0}, {4, 4, 4, 32, 16}, {5, 4, 2, 0, 8},
                                  {6, 8, 8, 32, 0},  {7, 8, 8, 32, 64}, {8, 2, 2, 8, 0},  {2, 2, 2, 8, 0}};
        auto textures = makeRef<ArrayObject>();
        for (const Record& r : records) {
            auto t = makeRef<SeedTexture>();
            t->format = r.format;
            t->width = r.width;
            t->height = r.height;
            // The format number seeds the pattern, and alpha adds 100 to it, so a mix-up of
            // buffers or records changes the bytes.
            if (r.color) t->color = Data(pattern(r.color, uint8_t(r.format)));
            if (r.alpha) t->alpha = Data(pattern(r.alpha, uint8_t(r.format + 100)));
            s.add(archiveOf(t.get()));
            textures->addObject(t);
        }
        s.add(archiveOf(textures.get()));

        // Nodes with back references, a shared child and a collection reached again.
        auto top = makeRef<FuzzNode>();
        top->name = "top";
        top->number = -3;
        top->real = 0.25f;
        top->bytes = Data::fromString("ab");
        auto shared = makeRef<FuzzNode>();
        // Closes a ring: top leads to list, list to shared, and shared back to top. list also
        // holds top itself, so the archiver meets an object it is still in the middle of writing.
        shared->parent = top;
        auto list = makeRef<ArrayObject>(true);
        list->addObject(shared);
        list->addObject(top);
        top->child = list;
        top->items = {shared, Ref<Object>(makeRef<StringObject>("item")), shared};
        shared->child = textures;
        s.add(archiveOf(top.get()));
        // The links are needed until the archive is made, so the nodes are unloaded and the list
        // emptied only afterwards. Rings of counted references would not be freed by themselves.
        top->unload();
        shared->unload();
        list->removeAllObjects();
    }
    {
        Seeds png(root, "png"), texture(root, "texture");
        for (const Bytes& p : pngs()) {
            png.add(p);
            texture.add(concat({Bytes{2, 0}, p}));
        }
        Bytes color = pattern(32, 9), alpha = pattern(64, 7);
        // The 32 and 64 are the lengths of the two buffers that follow, the same sizes as the 8 x
        // 8 record of format 7 above.
        texture.add(concat({Bytes{0}, field(8), field(8), field(32), field(64), field(color), field(alpha)}));
        texture.add(concat({Bytes{1}, pattern(32, 3)}));
        texture.add(concat({Bytes{1}, pattern(128, 4)}));
        texture.add(concat({Bytes{3, 4, 3}, pattern(16 * 8 / 2, 6)}));
    }
    {
        Seeds s(root, "strings_table");
        s.add("/* Menu */\n\"play\" = \"Jouer\";\n// line comment\n\"quit\" = \"Quitter\";\n");
        // Starts with a UTF-8 byte order mark, uses escaped quotes, newline and tab, and gives one
        // key twice with different values.
        s.add("\xEF\xBB\xBF\"esc\" = \"a \\\"quoted\\\" \\n line\\t tab\";\n\"dup\" = \"1\";\n\"dup\" = \"2\";\n");
        // Text outside ASCII on both sides, and no newline after the last entry.
        s.add("\"caf\xC3\xA9\" = \"\xE2\x82\xAC\";");
    }
    {
        // The first byte chooses the file: the game, a slot's summary, the photo, the settings.
        Seeds s(root, "saved_game");
        auto saved = [](uint8_t which, PlistDict d) { return concat({Bytes{which}, savedFile(std::move(d))}); };
        s.add(saved(0, officeGame()));
        // Items the inventory lists oddly: a value that is no number, one set
        // without an order entry, an order naming things outside the table,
        // twice, and not as text.
        PlistDict held;
        held.set("ItemPhone", "1");
        held.set("ItemGloves", "1");
        held.set("ItemBottle", "abc");
        held.set("ItemRing", "1");
        PlistDict odd;
        odd.set("scene", "Room0907Day");
        odd.set("variables", PlistValue(held));
        // ItemSpoon is not in the table, ItemGloves comes twice and 7 is not text. ItemRing is
        // held but missing here, and so is ItemBottle, whose value "abc" is no number.
        odd.set("inventoryItemOrder", PlistValue::Array{"ItemGloves", "ItemSpoon", "ItemPhone", "ItemGloves", 7});
        s.add(saved(0, odd));
        PlistDict info;
        info.set("date", PlistValue(PlistDate{1.0e8}));
        // Taken as seconds this is one day, one hour, one minute and one second, so every unit of
        // a formatted time is non-zero.
        info.set("playtime", 90061.0);
        info.set("screenshotsize", 131072);
        // The size stored beside it is the length before compression, so the two numbers must be
        // changed together. Equal bytes compress to almost nothing, which keeps the seed small.
        // The temporary buffer lives until the statement ends, long enough for gzipDeflate to read
        // it.
        info.set("screenshot", PlistValue(Utility::gzipDeflate(Data(Bytes(131072, 7).data(), 131072))));
        s.add(saved(1, info));
        PlistDict photo;
        photo.set("camerashotsize", 524288);
        photo.set("camerashot", PlistValue(Utility::gzipDeflate(Data(Bytes(524288, 3).data(), 524288))));
        s.add(saved(2, photo));
        PlistDict settings;
        settings.set("locale", "French");
        settings.set("music", 0.5);
        settings.set("sound", 1.0);
        s.add(saved(3, settings));
        // From 0xF0 up: the game in progress that the sudoku opens on, with
        // level 1's first grid, a pen 3, three notes and its clock; then the
        // same with a solution byte of 10 and a clock of "nan", which it refuses.
        auto sudoku = [&](uint8_t which, bool damaged, const char* clock) {
            const char* solution = "931764852826315749475289316568423971143976285792158634257631498389542167614897523";
            const char* givens = "901060802020000740400200016060023000103000205000150030250001008089000060604090503";
            // The solution and the givens have one byte per cell, row by row. The player's input
            // has four bytes per cell, hence 324 for 81 cells.
            Bytes full(81), fix(81), input(324, 0);
            for (size_t i = 0; i < 81; ++i) {
                full[i] = static_cast<uint8_t>(solution[i] - '0');
                fix[i] = static_cast<uint8_t>(givens[i] - '0');
            }
            // Index 40 is row 4, column 4, the middle cell; 10 lies just outside the digits 1 to
            // 9.
            if (damaged) full[40] = 10;
            input[4 * 1] = 1u << 3;                     // row 0, column 1: pen 3
            // In the cell's four bytes taken as one little-endian number, note n is bit n + 10:
            // note 1 is bit 11 and note 5 bit 15, both in byte 1, while note 9 is bit 19 and so
            // falls into byte 2 as bit 3. The givens leave this cell empty.
            input[4 * 40 + 1] = (1u << 3) | (1u << 7);  // row 4, column 4: notes 1 and 5
            input[4 * 40 + 2] = 1u << 3;                // and 9
            PlistDict misc;
            misc.set("sudokugamestate1full", PlistValue(Data(full.data(), full.size())));
            misc.set("sudokugamestate1fix", PlistValue(Data(fix.data(), fix.size())));
            misc.set("sudokugamestate1input", PlistValue(Data(input.data(), input.size())));
            PlistDict vars;
            vars.set("sudokulevel", "1");
            // The clock is a text among the variables, while the grids are data in miscData. The 1
            // in all four key names is the level set in the line above.
            vars.set("sudokugamestate1timer", clock);
            PlistDict state;
            state.set("scene", "Room0907Day");
            state.set("previousScene", "Room0907Day");
            state.set("variables", PlistValue(vars));
            state.set("miscData", PlistValue(misc));
            state.set("playTime", 412.0);
            return saved(which, state);
        };
        s.add(sudoku(0xF0, false, "83.25"));
        s.add(sudoku(0xF7, true, "nan"));
        // The load menu over the six summaries.
        s.add(concat({Bytes{0xE0}, slotSummaries()}));
    }
    {
        // The menu over the office game and the six summaries: each panel
        // asked for during the opening, with the gears and at once, opened
        // again, and a player's round of its buttons, strip, slots and lever.
        Seeds s(root, "menu");
        // Puts a two-byte little-endian length before a block, so that several can follow one
        // another: 300 bytes get the prefix 44, 1. A block has to stay below 65536 bytes.
        auto counted = [](const Bytes& b) {
            return concat({Bytes{static_cast<uint8_t>(b.size() & 0xFF), static_cast<uint8_t>(b.size() >> 8)}, b});
        };
        const Bytes files = concat({counted(savedFile(officeGame())), counted(slotSummaries())});
        using K = fuzz_menu::Step;
        // A step is four bytes, the first being its frame, so no step can come later than frame
        // 255. The sequences below list their steps in rising frame order.
        auto step = [](uint8_t frame, K kind, uint8_t x, uint8_t y) {
            return Bytes{frame, static_cast<uint8_t>(kind), x, y};
        };
        for (uint8_t panel = 1; panel <= 5; ++panel) {
            s.add(concat({Bytes{panel}, files}));
            // The flags share one byte with the panel number. The bitwise or gives an int, which
            // braces don't narrow without the cast.
            s.add(concat({Bytes{static_cast<uint8_t>(panel | fuzz_menu::kAtOnce | fuzz_menu::kReopen)}, files}));
        }
        // Views by index: 0 to 3 the buttons (inventory, pages, slots, options), 8 the first slot.
        s.add(concat({Bytes{fuzz_menu::kClose}, files, step(20, K::TapView, 1, 0), step(40, K::Drag, 120, 60),
                      step(45, K::Tap, 80, 100), step(55, K::TapView, 2, 0), step(75, K::TapView, 8, 0),
                      step(85, K::TapView, 3, 0)}));
        s.add(concat({Bytes{0}, files, step(20, K::Down, 160, 150), step(22, K::Move, 120, 150), step(24, K::Up, 100, 150),
                      step(30, K::Switch, 2, 1), step(50, K::Pull, 1, 40), step(70, K::Pull, 0, 250), step(72, K::Open, 0, 0),
                      step(90, K::Switch, 4, 0)}));
        // On the tutorial's scene, whose script hides the buttons but the inventory's.
        s.add(concat({Bytes{static_cast<uint8_t>(fuzz_menu::kTutorial | 4)}, files, step(30, K::TapView, 0, 0),
                      step(50, K::Drag, 100, 200)}));
    }
    {
        // One field a line: condition, variable, animation in and out, sound mode, text, and the
        // "_AUTO" action's condition and variable.
        Seeds s(root, "action");
        // The leading newline leaves the condition empty. ITEM names the two items fuzz_action
        // sets beforehand, and Door#Open and Out exist in its scene. That target also takes the
        // script zone from the input's length modulo 3 and the crowbar's answer from its parity:
        // this seed has 67 bytes, so it runs as "_LOAD". Adding or removing one character changes
        // both.
        s.add("\nused=1,ITEM=Key+Pen\nDoor#Open\nOFFSET=5\nWAIT\nHello.\nused=1\nGOTO=Out");
        s.add("k=0\nk=1,CROWBAR=CAR\nZOOM=200:100\nInner#Open\nNOWAIT\nHi.\nGOTO=1,actioncount=3\nk=2");
        // Lines left empty are keys left out of the scene: here there is no condition, no
        // animation and no script condition or variable, just the commands, the sound mode and a
        // text.
        s.add("\nRANDOMDIALOG=50,DIALOGWAIT=0.1,NOCHARACTER=1,DIALOG=Q\n\n\nLOOP\nText\n\n");
        s.add("\nCELLPHONEMESSAGE=M,WAIT=0.2,GOTO=Fuzz,MOVIE=None#1\n\n\n---\n\nGOTO=0\nloop=1");
        s.add("\nGAMEOVER=JAIL\n\n\n\n\n\n");
        s.add("\nITUNES=12,side=a\n\n\n\n\nside=a\nside=a");
    }
    {
        // The first byte chooses the save slot, a zoomed-in start and a tap.
        // The keyed-archive target reads the same scenes without that byte.
        Seeds s(root, "scene_load"), archives(root, "keyed_archive", "scene");
        // Both writers get the same archive. The "scene" prefix on the second keeps these files
        // from overwriting the seeds already written to keyed_archive, whose numbers also start at
        // 00.
        auto scene = [&](uint8_t choice, const Data& archive) {
            s.add(concat({Bytes{choice}, bytesOf(archive)}));
            archives.add(bytesOf(archive));
        };
        using namespace scene_test;
        SceneSpec wide;
        wide.camera->size = {960, 320};
        wide.layers = {{"Back", 1, {0, 0}}, {"Front", 2, {10, 0}}};
        wide.zones = {{"Door", rect(100, 100, 80, 120), {{"Look"}, {"Open", "dooropen=0", "dooropen=1"}}, std::nullopt, std::nullopt, false},
                      {"_LOAD", {}, {{"First", std::nullopt, "seen=1"}}, std::nullopt, std::nullopt, true}};
        wide.exits = {{"Out", {0.9f, 0.5f}}};
        scene(0x10, sceneArchive(wide));
        SceneSpec zoomable;
        zoomable.camera = zoomedOutCamera();
        // The crate names the exit "Out", which the line below defines; the two names have to
        // match for the link to lead anywhere.
        zoomable.zones = {{"Crate", rect(400, 200, 50, 50), {{"Look", std::nullopt, std::nullopt, {LineSpec{}}}},
                           std::nullopt, "Out", false}};
        zoomable.exits = {{"Out", {0.1f, 0.5f}}};
        scene(0x1B, sceneArchive(zoomable));
        // The demo's own scenes, as the bundle holds them.
        if (argc == 3) {
            // Has to come before the first unarchive call, so that the class names in the bundle's
            // archives can be resolved.
            registerSceneArchiveClasses();
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(argv[2]))
                if (entry.path().extension() == ".dat") files.push_back(entry.path());
            // Directory order is unspecified, so sorting is what gives a scene the same seed
            // number on every machine.
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                const Data payload = Utility::readGameData(Utility::kGameDataIdentifier, Data::mapFile(file.string()));
                Ref<Object> root = KeyedUnarchiver::unarchiveObjectWithData(payload);
                // The type is settled before unload takes the object graph apart. The seed is then
                // written from the payload's bytes, not from the object, so unloading first costs
                // nothing. A .dat file holding something else is passed over.
                Ref<TEScene> isScene = refCast<TEScene>(root);
                if (auto* coding = dynamic_cast<Coding*>(root.get())) coding->unload();
                if (isScene) scene(0x12, Data(bytesOf(payload)));
            }
        }
    }
    {
        // Each puzzle on its demo scene with the demo's files: untouched, its
        // zones tapped in turn (the cash machine's right code, enter and
        // withdraw), a finger dragged about, and a damaged first file.
        Seeds s(root, "puzzle_scene");
        const auto& table = fuzz_puzzles::classes();
        // The row is written as each seed's first byte and so identifies the puzzle: reordering
        // the table makes existing seeds run another one. One byte also limits the table to 256
        // rows.
        for (size_t row = 0; argc == 3 && row < table.size(); ++row) {
            const fuzz_puzzles::PuzzleClass& c = table[row];
            const std::filesystem::path bundle(argv[2]);
            const Bytes scene = bytesOf(Utility::readGameData(Utility::kGameDataIdentifier,
                                                              Data::mapFile((bundle / (std::string(c.scene) + ".dat")).string())));
            auto files = [&](bool damaged) {
                Bytes out;
                for (size_t i = 0; i < c.files.size(); ++i) {
                    Bytes file = bytesOf(Data::mapFile((bundle / c.files[i]).string()));
                    // The file is halved before its length is written, so the length still fits
                    // and the files and scene after it are found in their places; the damage stays
                    // inside the first file.
                    if (damaged && i == 0) file.resize(file.size() / 2);
                    // Two little-endian length bytes mark where each file ends, which requires
                    // files below 65536 bytes. The scene comes last and needs no length.
                    out.push_back(static_cast<uint8_t>(file.size() & 0xFF));
                    out.push_back(static_cast<uint8_t>(file.size() >> 8));
                    out.insert(out.end(), file.begin(), file.end());
                }
                return out;
            };
            using K = fuzz_puzzles::TouchKind;
            // Turns zone numbers into a count byte and four-byte steps twelve frames apart, from
            // frame 2. Ten taps end at 2 + 9 * 12 = 110, well within the byte that holds the
            // frame.
            auto taps = [](std::initializer_list<uint8_t> zones) {
                Bytes out{static_cast<uint8_t>(zones.size())};
                uint8_t frame = 2;
                for (uint8_t z : zones) {
                    out.insert(out.end(), {frame, static_cast<uint8_t>(K::TapZone), z, 0});
                    frame = static_cast<uint8_t>(frame + 12);
                }
                return out;
            };
            const uint8_t r = static_cast<uint8_t>(row);
            s.add(concat({Bytes{r, 0}, files(false), scene}));
            s.add(concat({Bytes{r}, taps({3, 1, 4, 2, 10, 11, 11, 1, 1, 1}), files(false), scene}));
            s.add(concat({Bytes{r}, taps({1, 1, 1, 1, 10, 0, 12}), files(true), scene}));
            // The 4 is the number of steps: down at frame 1, moves at 5 and 9, up at 12.
            s.add(concat({Bytes{r, 4, 1, static_cast<uint8_t>(K::Down), 120, 100, 5, static_cast<uint8_t>(K::Move), 140, 110,
                                9, static_cast<uint8_t>(K::Move), 200, 160, 12, static_cast<uint8_t>(K::Up), 0, 0},
                          files(false), scene}));
            // The fingerprint puzzles: a finger held in the middle from the first
            // frame, which the pad's scan completes in the last.
            if (std::string_view(c.className).rfind("MiniGameDigi", 0) == 0)
                s.add(concat({Bytes{r, 1, 0, static_cast<uint8_t>(K::Down), 128, 128}, files(false), scene}));
            // The slot machine with the scalpel in use: circles round the
            // arrow after its fade-in, enough for a screw, then one the wrong way.
            if (std::string_view(c.className) == "MiniGameSlotMachine") {
                // The low part of the second byte is the step count: five circles and the reversed
                // one make 6. The bit 0x10 goes with the tool in use, here and for the crate cover
                // below.
                Bytes circles{r, 0x10 | 6};
                for (uint8_t frame : {82, 84, 86, 88, 90})
                    circles.insert(circles.end(), {frame, static_cast<uint8_t>(K::Circle), 0, 0});
                circles.insert(circles.end(), {100, static_cast<uint8_t>(K::Circle), 0, 1});
                s.add(concat({circles, files(false), scene}));
                // Its wire game: the device tilted, a left and a right end
                // brought together by two fingers, a finger on the knot.
                s.add(concat({Bytes{r, 0x20 | 4, 20, static_cast<uint8_t>(K::Accelerometer), 64, 128, 70,
                                    static_cast<uint8_t>(K::Accelerometer), 128, 64, 100,
                                    static_cast<uint8_t>(K::TwoFingers), 33, 51, 110, static_cast<uint8_t>(K::Down),
                                    128, 60},
                              files(false), scene}));
            }
            // The crate cover with the screwdriver in use: the picture dragged
            // from its starting view until the left column's lower screw
            // comes under the cross, which snaps the camera onto it.
            if (std::string_view(c.className) == "MiniGamePaintingsCover") {
                Bytes drag{r, 0x10 | 6, 2, static_cast<uint8_t>(K::Down), 5, 80};
                // Four equal moves in frames 3 to 6 take the finger from (5, 80) to (249, 160).
                // The last x is 5 + 61 * 4, close to the 255 a byte can hold, so a longer drag
                // would wrap.
                for (uint8_t step = 1; step <= 4; ++step)
                    drag.insert(drag.end(), {static_cast<uint8_t>(2 + step), static_cast<uint8_t>(K::Move),
                                             static_cast<uint8_t>(5 + 61 * step), static_cast<uint8_t>(80 + 20 * step)});
                drag.insert(drag.end(), {8, static_cast<uint8_t>(K::Up), 0, 0});
                s.add(concat({drag, files(false), scene}));
            }
            // The main menu: the notice and the title skipped by double
            // taps, then a finger held on the first option and lifted.
            if (std::string_view(c.className) == "MiniGameMainMenu")
                s.add(concat({Bytes{r, 5, 55, static_cast<uint8_t>(K::DoubleTap), 128, 128, 75,
                                    static_cast<uint8_t>(K::DoubleTap), 128, 128, 110, static_cast<uint8_t>(K::Down), 60,
                                    30, 115, static_cast<uint8_t>(K::Move), 62, 32, 119, static_cast<uint8_t>(K::Up), 0, 0},
                              files(false), scene}));
        }
    }
    {
        Seeds s(root, "headless_script");
        // One command a line, with the frame first. The final cancel names a finger that has
        // already been lifted.
        s.add("# a tap and a drag\n0 down 1 100 100\n2 up 1 100 100\n10 down 1 10 20\n11 move 1 30 40\n12 up 1 30 40\n"
              "20 cancel 1\n");
        s.add("0 accel 0.1 -0.5 0.9\n3 shake\n4 orientation left\n5 orientation right\n6 resign\n7 activate\n"
              "8 background\n9 foreground\n10 memory-warning\n11 interruption-begin\n12 interruption-end\n"
              "13 terminate\n14 quit\n");
    }
    {
        Seeds s(root, "walk_script");
        s.add("# new game, the office, the hallway\ntap-view 96\nsettle\nact Secretary\ntalk take\nsettle\n"
              "expect askedkey 1\ndrag 460 160 0 160 0.3\nact Door 1\ntalk\nsettle 12.5\nexpect-scene Hallway\n");
        // Touches two opposite corners of a 480 x 320 screen and includes a wait of zero.
        s.add("tap 0 0\ntap 480 320\nhold 10 20 1.5\nidle 0\nexpect-file gameState0\ndump office\n");
        s.add("settle\nact Door 5\n");
    }
    {
        Seeds s(root, "text_layout");
        // Width and height are two little-endian bytes each, then the mode and the bare text: 300
        // is stored as 44, 1.
        auto layout = [&](uint16_t w, uint16_t h, uint8_t mode, std::string_view text) {
            Bytes b = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), mode};
            b.insert(b.end(), text.begin(), text.end());
            s.add(b);
        };
        layout(200, 100, 0, "Hello world, this wraps across a few lines of the box");
        layout(120, 60, 3, "Take the *KEY*golden key* to the door\\nthen|go on");
        // The literal is split before "ber" because a hex escape takes every hex digit that
        // follows, and b is one. This text has a real newline, where the one above spells out a
        // backslash and an n.
        layout(80, 300, 4, "caf\xC3\xA9 \xC3\xBC" "ber \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\nnext line");
        layout(50, 20, 8, "averyveryverylongwordthatneedsbreakingbycharacter and more");
        // A box without width or height, with blanks at both ends and around the breaks.
        layout(0, 0, 0x15, "  spaces  \\n\\n  and breaks  ");
    }
    {
        Seeds s(root, "interface_text");
        s.add("GAME OVER");
        s.add("\x10\xC3\x80 suivre...");
        s.add("\x05E\xCC\x81T\xC3\xA9 stra\xC3\x9F" "e \xF0\x9F\x98\x80");
        // Invalid UTF-8 of several kinds after the first byte: a byte that can't occur, an
        // overlong slash, a lone surrogate and a three-byte character cut off at the end.
        s.add("\x11\xFF\xC0\xAF\xED\xA0\x80\xE2\x82");
    }
    return 0;
}
