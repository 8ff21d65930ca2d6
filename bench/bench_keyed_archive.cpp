// How fast a scene-sized keyed archive becomes live objects, against the cost
// of libplist parsing the same bytes alone. Goal: parse + decode at most twice
// the bare parse.

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/KeyedArchive.h"

namespace {

class BenchTexture : public Coding {
public:
    std::string name;
    int32_t wide = 0, high = 0;
    bool initWithCoder(KeyedUnarchiver& c) override {
        name = c.decodeString("TextureName");
        wide = c.decodeInt("TextureWide");
        high = c.decodeInt("TextureHigh");
        return true;
    }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeString(name, "TextureName");
        c.encodeInt(wide, "TextureWide");
        c.encodeInt(high, "TextureHigh");
    }
    const char* archiveClassName() const override { return "Texture2D"; }
};

class BenchNode : public Coding {
public:
    std::string name;
    float x = 0, y = 0, scale = 0, alpha = 0;
    int32_t flags = 0;
    bool visible = false;
    Ref<BenchTexture> texture;
    Ref<BenchNode> parent;
    std::vector<Ref<BenchNode>> children;
    std::vector<Ref<NumberObject>> points;  // a hit polygon, x y pairs

    bool initWithCoder(KeyedUnarchiver& c) override {
        name = c.decodeString("NodeName");
        x = c.decodeFloat("NodeX");
        y = c.decodeFloat("NodeY");
        scale = c.decodeFloat("NodeScale");
        alpha = c.decodeFloat("NodeAlpha");
        flags = c.decodeInt("NodeFlags");
        visible = c.decodeBool("NodeVisible");
        texture = c.decodeObjectOfClass<BenchTexture>("NodeTexture");
        parent = c.decodeObjectOfClass<BenchNode>("NodeParent");
        children = c.decodeArray<BenchNode>("NodeChildren");
        points = c.decodeArray<NumberObject>("NodePoints");
        return true;
    }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeString(name, "NodeName");
        c.encodeFloat(x, "NodeX");
        c.encodeFloat(y, "NodeY");
        c.encodeFloat(scale, "NodeScale");
        c.encodeFloat(alpha, "NodeAlpha");
        c.encodeInt(flags, "NodeFlags");
        c.encodeBool(visible, "NodeVisible");
        c.encodeObject(texture.get(), "NodeTexture");
        c.encodeObject(parent.get(), "NodeParent");
        if (!children.empty()) c.encodeArray(children, "NodeChildren");
        c.encodeArray(points, "NodePoints");
    }
    const char* archiveClassName() const override { return "TERenderNode"; }
    void unload() override {
        parent.reset();
        texture.reset();
        for (auto& c : children) c->unload();
        children.clear();
    }
};

const ClassRegistry& benchRegistry() {
    static const ClassRegistry r = [] {
        ClassRegistry r;
        r.registerClass<BenchNode>("TERenderNode");
        r.registerClass<BenchTexture>("Texture2D");
        return r;
    }();
    return r;
}

// A scene-like tree: every node has a name, a transform, flags, a texture out
// of a small shared pool, a parent back reference, a polygon of ten numbers
// and an array of children (fan-out 4, depth 6).
struct Fixture {
    Data bytes;
    size_t objects = 0;
    size_t nodes = 0;

    Fixture() {
        std::vector<Ref<BenchTexture>> textures;
        for (int i = 0; i < 64; ++i) {
            auto t = makeRef<BenchTexture>();
            t->name = "Texture" + std::to_string(i);
            t->wide = 256;
            t->high = 128;
            textures.push_back(t);
        }
        auto root = build(nullptr, 0, textures);
        bytes = *KeyedArchiver::archivedDataWithRootObject(root.get());
        root->unload();
        objects = PlistValue::parse(bytes)->operator[]("$objects").count();
    }

    Ref<BenchNode> build(BenchNode* parent, int depth, const std::vector<Ref<BenchTexture>>& textures) {
        auto n = makeRef<BenchNode>();
        n->name = "Node" + std::to_string(nodes);
        n->x = static_cast<float>(nodes % 480) + 0.5f;
        n->y = static_cast<float>(nodes % 320) * 0.25f;
        n->scale = 1.0f + static_cast<float>(nodes % 7) / 8;
        n->alpha = static_cast<float>(nodes % 11) / 10;
        n->flags = static_cast<int32_t>(nodes % 5);
        n->visible = nodes % 3 != 0;
        n->texture = textures[nodes % textures.size()];
        n->parent = Ref<BenchNode>(parent);
        for (int i = 0; i < 10; ++i)
            n->points.push_back(makeRef<NumberObject>(static_cast<double>((nodes * 7 + i * 13) % 480) + 0.5));
        ++nodes;
        if (depth < 6)
            for (int i = 0; i < 4; ++i) n->children.push_back(build(n.get(), depth + 1, textures));
        return n;
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void setCounters(benchmark::State& state) {
    const Fixture& f = fixture();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.length()));
    state.counters["objects"] = static_cast<double>(f.objects);
    state.counters["KB"] = static_cast<double>(f.bytes.length()) / 1024;
}

void BM_LibplistParse(benchmark::State& state) {
    const Data& bytes = fixture().bytes;
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes.bytes()), static_cast<uint32_t>(bytes.length()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
    setCounters(state);
}

void BM_PlistValueParse(benchmark::State& state) {
    const Data& bytes = fixture().bytes;
    for (auto _ : state) {
        std::optional<PlistValue> v = PlistValue::parse(bytes);
        benchmark::DoNotOptimize(v);
    }
    setCounters(state);
}

void BM_DecodeParsedGraph(benchmark::State& state) {
    PlistValue plist = *PlistValue::parse(fixture().bytes);
    for (auto _ : state) {
        Ref<BenchNode> root = refCast<BenchNode>(KeyedUnarchiver::unarchiveObjectWithPlist(plist, benchRegistry()));
        state.PauseTiming();
        if (!root) state.SkipWithError("archive did not decode");
        if (root) root->unload();
        root.reset();
        state.ResumeTiming();
    }
    setCounters(state);
}

void BM_ParseAndDecode(benchmark::State& state) {
    const Data& bytes = fixture().bytes;
    for (auto _ : state) {
        Ref<BenchNode> root = refCast<BenchNode>(KeyedUnarchiver::unarchiveObjectWithData(bytes, benchRegistry()));
        state.PauseTiming();
        if (!root) state.SkipWithError("archive did not decode");
        if (root) root->unload();
        root.reset();
        state.ResumeTiming();
    }
    setCounters(state);
}

BENCHMARK(BM_LibplistParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlistValueParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeParsedGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndDecode)->Unit(benchmark::kMillisecond);

// Console output plus the ratio of the medians (or of single runs without repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto parse = medians_.find("BM_LibplistParse");
        auto total = medians_.find("BM_ParseAndDecode");
        if (parse == medians_.end() || total == medians_.end() || parse->second <= 0) return;
        std::printf("\narchive: %.0f KB, %zu objects, %zu nodes\n", fixture().bytes.length() / 1024.0,
                    fixture().objects, fixture().nodes);
        std::printf("libplist parse %.2f ms, parse + decode %.2f ms, ratio total/parse %.2f (goal <= 2)\n",
                    parse->second, total->second, total->second / parse->second);
    }

private:
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
