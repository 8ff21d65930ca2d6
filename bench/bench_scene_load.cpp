// A compiled scene of about 2 MB (360 mesh layers of two frames each, 200
// zones with actions and spoken lines, six textures) decoded into the scene
// classes, against libplist parsing the same archive bytes and inflating its
// texture buffers. Texture uploads go to a GL recorder. Goal: the decode takes
// at most twice the parse plus inflate.

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/Utility.h"
#include "platform/GLRecorder.h"
#include "platform/Image.h"
#include "platform/KeyedArchive.h"
#include "render/Renderer.h"
#include "scene/SceneArchive.h"
#include "scene/TEScene.h"
#include "tools/ContentCompiler.h"

namespace {

void writeFile(const std::filesystem::path& path, const void* bytes, size_t length) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
}

// Pictures of coloured noise: they stay large after deflate, as painted art does.
void writeNoisePng(const std::filesystem::path& path, unsigned side, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> rgba(size_t(side) * side * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        uint32_t r = random();
        // Runs of one colour, so the stream compresses like a picture, not like dust.
        if (i >= 4 && (r & 3)) std::copy_n(&rgba[i - 4], 4, &rgba[i]);
        else rgba[i] = uint8_t(r), rgba[i + 1] = uint8_t(r >> 8), rgba[i + 2] = uint8_t(r >> 16), rgba[i + 3] = 255;
    }
    Data png = Image::encodePNG(rgba.data(), side, side, false);
    writeFile(path, png.bytes(), png.length());
}

std::string sceneDescription() {
    std::string s = R"({"size": [960, 320], "textures": {)";
    for (int t = 0; t < 6; ++t) s += (t ? "," : "") + std::string("\"t") + std::to_string(t) + "\": {\"png\": \"t" + std::to_string(t) + ".png\"}";
    s += R"(}, "characters": [{"ident": "A", "name": "Anna"}, {"ident": "B", "name": "Bob"}], "layers": [)";
    for (int n = 0; n < 360; ++n) {
        std::string t = "t" + std::to_string(n % 6);
        std::string quads;
        for (int q = 0; q < 8; ++q)
            quads += (q ? "," : "") + std::string("{\"rect\": [") + std::to_string(q * 16) + ", 0, 16, 16], \"at\": [" +
                     std::to_string(n + q * 20) + ", " + std::to_string(q * 10) + "]}";
        std::string split = "{\"texture\": \"" + t + "\", \"quads\": [" + quads + "]}";
        std::string frame = "{\"split1\": " + split + ", \"split2\": " + split + "}";
        s += (n ? "," : "") + std::string("{\"name\": \"L") + std::to_string(n) + "\", \"anchor\": {\"depth\": " +
             std::to_string(n % 3 + 2) + ", \"ratio\": 0.5, \"position\": [" + std::to_string(n) +
             ", 10]}, \"frames\": [" + frame + "," + frame + "], \"anims\": {\"idle\": {\"if\": \"v" +
             std::to_string(n) + "=1\", \"keys\": [{\"frame\": 0, \"min\": 0.2, \"max\": 0.4}, {\"frame\": 1}]}}}";
    }
    s += R"(], "zones": [)";
    for (int z = 0; z < 200; ++z) {
        std::string id = "Z" + std::to_string(z);
        s += (z ? "," : "") + std::string("{\"ident\": \"") + id + "\", \"name\": \"Zone " + id + "\", \"mesh\": \"L" +
             std::to_string(z) + "\", \"poly\": [[0, 0], [40, 0], [40, 40], [0, 40]], \"actions\": [";
        for (int a = 0; a < 2; ++a)
            s += (a ? "," : "") + std::string("{\"ident\": \"A") + std::to_string(a) + "\", \"verb\": \"Look\", \"if\": \"" + id +
                 "=0\", \"do\": \"" + id + "=1,GOTO=Hall\", \"lines\": [{\"by\": \"A\", \"text\": \"Hello\"}, "
                 "{\"by\": \"B\", \"text\": \"Bye\", \"sound\": {\"name\": \"s\", \"mode\": \"WAIT\"}}]}";
        s += "]}";
    }
    return s + "]}";
}

// The archive payload of the compiled scene.
const Data& sceneArchive() {
    static const Data payload = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-scene-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::filesystem::path dir = pattern;
        for (unsigned t = 0; t < 6; ++t) writeNoisePng(dir / ("t" + std::to_string(t) + ".png"), 512, t + 1);
        std::string desc = sceneDescription();
        writeFile(dir / "scenes" / "Big.json", desc.data(), desc.size());
        ContentBundle bundle = ContentCompiler::compile(dir.string());
        std::filesystem::remove_all(dir);
        if (!bundle.ok()) {
            for (const std::string& e : bundle.errors) std::fprintf(stderr, "%s\n", e.c_str());
            std::abort();
        }
        Data archive = Utility::readGameData(Utility::kGameDataIdentifier, bundle.files.at("Big.dat"));
        std::fprintf(stderr, "scene archive: %.2f MB\n", archive.length() / 1048576.0);
        return archive;
    }();
    return payload;
}

plist_t dictValue(plist_t dict, const char* key) { return dict ? plist_dict_get_item(dict, key) : nullptr; }

// libplist's parse, then every texture buffer inflated, as the reader must.
size_t parseAndInflate(const Data& bytes) {
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.bytes()), static_cast<uint32_t>(bytes.length()), &root);
    // The object table as a vector: libplist finds array items by walking a list.
    std::vector<plist_t> objects;
    if (plist_t table = dictValue(root, "$objects")) {
        plist_array_iter it = nullptr;
        plist_array_new_iter(table, &it);
        for (plist_t item = nullptr; plist_array_next_item(table, it, &item), item;) objects.push_back(item);
        free(it);
    }
    size_t inflated = 0;
    for (plist_t o : objects) {
        if (plist_get_node_type(o) != PLIST_DICT) continue;
        for (const char* key : {"TextureBufferColorData", "TextureBufferAlphaData"}) {
            plist_t ref = dictValue(o, key);
            if (!ref || plist_get_node_type(ref) != PLIST_UID) continue;
            uint64_t uid = 0;
            plist_get_uid_val(ref, &uid);
            plist_t data = uid < objects.size() ? objects[uid] : nullptr;
            uint64_t size = 0;
            plist_t sizeNode = dictValue(o, std::string(key).append("Size").c_str());
            if (sizeNode) plist_get_uint_val(sizeNode, &size);
            const char* ptr = nullptr;
            uint64_t length = 0;
            if (data && plist_get_node_type(data) == PLIST_DATA) ptr = plist_get_data_ptr(data, &length);
            if (!ptr || length == size) continue;
            inflated += Utility::gzipInflate(Data(reinterpret_cast<const uint8_t*>(ptr), length), uint32_t(size)).length();
        }
    }
    plist_free(root);
    return inflated;
}

void BM_LibplistParseAndInflate(benchmark::State& state) {
    const Data& bytes = sceneArchive();
    for (auto _ : state) benchmark::DoNotOptimize(parseAndInflate(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.length()));
}

void BM_DecodeScene(benchmark::State& state) {
    const Data& bytes = sceneArchive();
    GLRecorder gl;
    Ref<Renderer> renderer = makeRef<Renderer>();
    for (auto _ : state) {
        Ref<TEScene> scene = refCast<TEScene>(KeyedUnarchiver::unarchiveObjectWithData(bytes, sceneArchiveClasses()));
        if (!scene || scene->zones().size() != 200) state.SkipWithError("the scene did not decode");
        state.PauseTiming();
        if (scene) scene->unload();
        scene.reset();
        gl.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.length()));
}

}  // namespace

BENCHMARK(BM_LibplistParseAndInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeScene)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
