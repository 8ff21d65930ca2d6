/*
 * Paints numbered frames, pipes them as raw RGB into an ffmpeg process together with a synthesized
 * hum, and returns the finished mp4 as bytes. The order in encode() matters: the sound file is
 * written before ffmpeg starts, because ffmpeg opens it by path, and the movie is read only after
 * the pipe is closed, which waits for ffmpeg to finish. Both files live in a temporary folder
 * whose destructor removes them on every return, failed or not. A frame depends on nothing but the
 * spec and its index, so it can be painted without encoding.
 */
#include "tools/ContentMovie.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/Paths.h"

namespace {

// Seven segments a to g of the digits 0 to 9, bit 0 = a.
constexpr unsigned kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
constexpr int kDigitWidth = 30, kDigitHeight = 50, kStroke = 6, kDigitGap = 12;
constexpr Rgba8 kDigitColor{220, 180, 40, 255};

// Paints the strokes whose bits are set: 1 is 0x06, bits 1 and 2, the two right-hand strokes. The
// value must not be negative, since its remainder indexes the table.
void digit(Pixmap& p, int x, int y, int value) {
    const unsigned s = kSegments[value % 10];
    const int w = kDigitWidth, h = kDigitHeight, t = kStroke, mid = y + (h - t) / 2;
    if (s & 0x01) Paint::rect(p, x, y, w, t, kDigitColor);
    if (s & 0x02) Paint::rect(p, x + w - t, y, t, h / 2, kDigitColor);
    if (s & 0x04) Paint::rect(p, x + w - t, y + h / 2, t, h / 2, kDigitColor);
    if (s & 0x08) Paint::rect(p, x, y + h - t, w, t, kDigitColor);
    if (s & 0x10) Paint::rect(p, x, y + h / 2, t, h / 2, kDigitColor);
    if (s & 0x20) Paint::rect(p, x, y, t, h / 2, kDigitColor);
    if (s & 0x40) Paint::rect(p, x, mid, w, t, kDigitColor);
}

struct TempFolder {
    std::string path;
    TempFolder() {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the six X in the string itself, so the
        // pattern holds the real path afterwards.
        std::string pattern = Paths::join(tmp && *tmp ? tmp : "/tmp", "bundletool-movie-XXXXXX");
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        if (path.empty()) return;
        // rmdir removes only an empty folder, so another file made there has to be added to this
        // list.
        for (const char* name : {"sound.wav", "movie.mp4"}) std::remove(Paths::join(path, name).c_str());
        rmdir(path.c_str());
    }
};

}  // namespace

namespace ContentMovie {

Pixmap frame(const MovieSpec& spec, int index) {
    Pixmap p(spec.width, spec.height);
    Paint::fill(p, spec.background);
    // The number, centred, four digits.
    const int digits = 4, total = digits * kDigitWidth + (digits - 1) * kDigitGap;
    // Four digits and three gaps take 4 * 30 + 3 * 12 = 156 pixels, so at a width of 480 they
    // start at 240 - 78 = 162. The cast keeps the result signed for a narrow picture.
    int x = static_cast<int>(spec.width) / 2 - total / 2;
    int value = index;
    // Works from the last digit to the first: 37 paints 7, 3, 0, 0 and reads 0037. From 10000 on,
    // the last four digits show.
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        digit(p, x + i * (kDigitWidth + kDigitGap), 120, value % 10);
    Paint::rect(p, kBarX, kBarY, index * kBarStep, kBarHeight, kBarColor);
    return p;
}

std::optional<Data> encode(const MovieSpec& spec, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Data> {
        if (error) *error = why;
        return std::nullopt;
    };
    TempFolder temp;
    if (temp.path.empty()) return fail("no temporary folder");
    const std::string sound = Paths::join(temp.path, "sound.wav"), movie = Paths::join(temp.path, "movie.mp4");

    SoundSpec hum;
    hum.frequency = spec.tone;
    hum.seconds = spec.seconds;
    hum.rate = 22050;
    hum.volume = 0.05;
    const Data wav = wavFile(synthesize(hum), hum.rate, 1);
    if (!Paths::writeFileAtomically(sound, wav.bytes(), wav.length())) return fail("cannot write " + sound);

    // Bit-exact flags and one thread: two compiles give the same bytes.
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s " +
        std::to_string(spec.width) + "x" + std::to_string(spec.height) + " -r " + std::to_string(spec.fps) +
        " -i - -i '" + sound +
        "' -c:v libx264 -preset veryfast -threads 1 -pix_fmt yuv420p -c:a aac -b:a 64k"
        " -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1 -movflags +faststart '" +
        movie + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return fail("cannot run ffmpeg");
    // Rounded to the nearest frame: 2.5 seconds at 15 per second is 37.5 and gives 38.
    const int frames = static_cast<int>(std::lround(spec.seconds * spec.fps));
    std::vector<uint8_t> rgb(static_cast<size_t>(spec.width) * spec.height * 3);
    bool written = true;
    for (int i = 0; i < frames && written; ++i) {
        const Pixmap p = frame(spec, i);
        for (size_t k = 0, n = static_cast<size_t>(spec.width) * spec.height; k < n; ++k) {
            rgb[k * 3] = p.rgba[k * 4];
            rgb[k * 3 + 1] = p.rgba[k * 4 + 1];
            rgb[k * 3 + 2] = p.rgba[k * 4 + 2];
        }
        written = std::fwrite(rgb.data(), 1, rgb.size(), pipe) == rgb.size();
    }
    // Closed before any result is judged, so a failed write does not leave the process behind. A
    // process ended by a signal has no exit code, hence the WIFEXITED test first.
    const int status = pclose(pipe);
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("ffmpeg could not encode the movie (is ffmpeg with libx264 installed?)");
    Data bytes = Data::mapFile(movie);
    if (bytes.isNull()) return fail("ffmpeg wrote no movie");
    return Data(bytes.bytes(), bytes.length());
}

}  // namespace ContentMovie
