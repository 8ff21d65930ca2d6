// Texture files into a recording GL under the checking table, which reads
// every byte an upload takes: the first byte picks gtca, gtc, a PNG texture or
// a raw PVRTC decode of the given sides; a PNG texture has a flag byte first.
#include <cstddef>
#include <cstdint>

#include "CheckingGL.h"
#include "FuzzInput.h"
#include "platform/GLRecorder.h"
#include "platform/Image.h"
#include "platform/Pvrtc.h"
#include "render/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static GLRecorder* gl = new GLRecorder();
    static CheckingGL* check = new CheckingGL();
    (void)check;
    FuzzInput in{bytes, size};
    uint8_t kind = in.byte() % 4;
    Data rest(in.data, in.size);
    Ref<Texture2D> texture;
    switch (kind) {
        case 0: texture = Texture2D::initWithDataGTCA(rest); break;
        case 1: texture = Texture2D::initWithDataPVRTC(rest); break;
        case 2: {
            // The second byte is the flag, the PNG file follows it.
            const bool flag = in.byte() & 1;
            Ref<Image> image = Image::decodePNG(Data(in.data, in.size));
            if (image) texture = Texture2D::initWithImage(image.get(), flag);
            break;
        }
        default: {
            unsigned w = 1u << (in.byte() % 8), h = 1u << (in.byte() % 8);
            (void)Pvrtc::decodeRGBA8888(in.data, in.size, w, h);
            break;
        }
    }
    if (texture) texture->unload(true);
    gl->clear();
    return 0;
}
