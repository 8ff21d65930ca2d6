#define ADVENTURE_GL_BIND_DRIVER
#include "platform/GL.h"

#include <EGL/egl.h>

#include <array>
#include <cstring>

namespace gl {
namespace {

// Stand-ins for OES entry points the loader does not provide: calling one is
// harmless and answers 0.
#define ADVENTURE_GL_MISSING(Ret, Name, Params, Args, Kinds) \
    Ret GL_APIENTRY missing##Name Params { return static_cast<Ret>(0); }
ADVENTURE_GL_OES(ADVENTURE_GL_MISSING)
#undef ADVENTURE_GL_MISSING

void* eglLoader(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

struct RealTable {
    GLDispatch table;
    std::array<bool, static_cast<size_t>(GLEntry::Count)> present{};
    ProcLoader loader = eglLoader;
    bool bound = false;
};

RealTable& real() {
    static RealTable r;
    return r;
}

void bindOes(RealTable& r) {
    ProcLoader loader = r.loader ? r.loader : eglLoader;
#define ADVENTURE_GL_BIND_OES(Ret, Name, Params, Args, Kinds)                                      \
    {                                                                                              \
        void* p = loader("gl" #Name);                                                              \
        r.present[static_cast<size_t>(GLEntry::Name)] = p != nullptr;                              \
        r.table.Name = p ? reinterpret_cast<decltype(r.table.Name)>(p) : &missing##Name;           \
    }
    ADVENTURE_GL_OES(ADVENTURE_GL_BIND_OES)
#undef ADVENTURE_GL_BIND_OES
}

void bindAll(RealTable& r) {
#define ADVENTURE_GL_BIND_CORE(Ret, Name, Params, Args, Kinds) \
    r.table.Name = &::gl##Name;                                \
    r.present[static_cast<size_t>(GLEntry::Name)] = true;
    ADVENTURE_GL_CORE(ADVENTURE_GL_BIND_CORE)
#undef ADVENTURE_GL_BIND_CORE
    bindOes(r);
    r.bound = true;
}

const GLDispatch& bootstrapSwitch() {
    const GLDispatch& table = realDispatch();
    if (detail::current == &detail::bootstrap) detail::current = &table;
    return table;
}

// The first call through the bootstrap table binds the driver and installs it.
#define ADVENTURE_GL_BOOT(Ret, Name, Params, Args, Kinds) \
    Ret GL_APIENTRY boot##Name Params { return bootstrapSwitch().Name Args; }
ADVENTURE_GL_ALL(ADVENTURE_GL_BOOT)
#undef ADVENTURE_GL_BOOT

constexpr std::array<std::string_view, static_cast<size_t>(GLEntry::Count)> entryNames = {
#define ADVENTURE_GL_NAME(Ret, Name, Params, Args, Kinds) "gl" #Name,
    ADVENTURE_GL_ALL(ADVENTURE_GL_NAME)
#undef ADVENTURE_GL_NAME
};

struct EnumName {
    GLenum value;
    const char* name;
};

// The values this program passes, by name. Where two names share a value the
// first one listed wins; GL_ZERO/GL_ONE, primitive modes and buffer bits are
// printed by the recorder from the argument's role instead.
#define N(e) {e, #e}
constexpr EnumName enumNames[] = {
    // capabilities and client arrays
    N(GL_TEXTURE_2D), N(GL_CULL_FACE), N(GL_BLEND), N(GL_DITHER), N(GL_ALPHA_TEST), N(GL_DEPTH_TEST),
    N(GL_SCISSOR_TEST), N(GL_STENCIL_TEST), N(GL_LIGHTING), N(GL_LIGHT0), N(GL_FOG), N(GL_NORMALIZE),
    N(GL_RESCALE_NORMAL), N(GL_COLOR_MATERIAL), N(GL_POLYGON_OFFSET_FILL), N(GL_MULTISAMPLE),
    N(GL_SAMPLE_ALPHA_TO_COVERAGE), N(GL_COLOR_LOGIC_OP), N(GL_POINT_SMOOTH), N(GL_LINE_SMOOTH),
    N(GL_VERTEX_ARRAY), N(GL_NORMAL_ARRAY), N(GL_COLOR_ARRAY), N(GL_TEXTURE_COORD_ARRAY),
    // blend factors other than GL_ZERO and GL_ONE
    N(GL_SRC_COLOR), N(GL_ONE_MINUS_SRC_COLOR), N(GL_SRC_ALPHA), N(GL_ONE_MINUS_SRC_ALPHA), N(GL_DST_ALPHA),
    N(GL_ONE_MINUS_DST_ALPHA), N(GL_DST_COLOR), N(GL_ONE_MINUS_DST_COLOR), N(GL_SRC_ALPHA_SATURATE),
    // comparison functions
    N(GL_NEVER), N(GL_LESS), N(GL_EQUAL), N(GL_LEQUAL), N(GL_GREATER), N(GL_NOTEQUAL), N(GL_GEQUAL),
    N(GL_ALWAYS),
    // faces, shading, hints
    N(GL_FRONT), N(GL_BACK), N(GL_FRONT_AND_BACK), N(GL_CW), N(GL_CCW), N(GL_FLAT), N(GL_SMOOTH),
    N(GL_PERSPECTIVE_CORRECTION_HINT), N(GL_POINT_SMOOTH_HINT), N(GL_LINE_SMOOTH_HINT), N(GL_FOG_HINT),
    N(GL_GENERATE_MIPMAP_HINT), N(GL_DONT_CARE), N(GL_FASTEST), N(GL_NICEST),
    // matrices
    N(GL_MODELVIEW), N(GL_PROJECTION), N(GL_TEXTURE), N(GL_MATRIX_MODE), N(GL_MODELVIEW_MATRIX),
    N(GL_PROJECTION_MATRIX), N(GL_TEXTURE_MATRIX),
    // types
    N(GL_BYTE), N(GL_UNSIGNED_BYTE), N(GL_SHORT), N(GL_UNSIGNED_SHORT), N(GL_FLOAT), N(GL_FIXED),
    N(GL_UNSIGNED_SHORT_4_4_4_4), N(GL_UNSIGNED_SHORT_5_5_5_1), N(GL_UNSIGNED_SHORT_5_6_5),
    // pixel formats
    N(GL_ALPHA), N(GL_RGB), N(GL_RGBA), N(GL_LUMINANCE), N(GL_LUMINANCE_ALPHA),
    N(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG), N(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG),
    N(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG), N(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG),
    // textures
    N(GL_TEXTURE_MAG_FILTER), N(GL_TEXTURE_MIN_FILTER), N(GL_TEXTURE_WRAP_S), N(GL_TEXTURE_WRAP_T),
    N(GL_GENERATE_MIPMAP), N(GL_TEXTURE_CROP_RECT_OES), N(GL_NEAREST), N(GL_LINEAR),
    N(GL_NEAREST_MIPMAP_NEAREST), N(GL_LINEAR_MIPMAP_NEAREST), N(GL_NEAREST_MIPMAP_LINEAR),
    N(GL_LINEAR_MIPMAP_LINEAR), N(GL_REPEAT), N(GL_CLAMP_TO_EDGE), N(GL_TEXTURE_ENV), N(GL_TEXTURE_ENV_MODE),
    N(GL_TEXTURE_ENV_COLOR), N(GL_MODULATE), N(GL_DECAL), N(GL_ADD), N(GL_REPLACE), N(GL_COMBINE),
    N(GL_TEXTURE0), N(GL_TEXTURE1), N(GL_TEXTURE2), N(GL_TEXTURE3), N(GL_ACTIVE_TEXTURE),
    N(GL_CLIENT_ACTIVE_TEXTURE), N(GL_TEXTURE_BINDING_2D), N(GL_MAX_TEXTURE_SIZE), N(GL_MAX_TEXTURE_UNITS),
    N(GL_UNPACK_ALIGNMENT), N(GL_PACK_ALIGNMENT),
    // buffers
    N(GL_ARRAY_BUFFER), N(GL_ELEMENT_ARRAY_BUFFER), N(GL_ARRAY_BUFFER_BINDING),
    N(GL_ELEMENT_ARRAY_BUFFER_BINDING), N(GL_STATIC_DRAW), N(GL_DYNAMIC_DRAW),
    // queries
    N(GL_VIEWPORT), N(GL_SCISSOR_BOX), N(GL_VENDOR), N(GL_RENDERER), N(GL_VERSION), N(GL_EXTENSIONS),
    N(GL_INVALID_ENUM), N(GL_INVALID_VALUE), N(GL_INVALID_OPERATION), N(GL_STACK_OVERFLOW),
    N(GL_STACK_UNDERFLOW), N(GL_OUT_OF_MEMORY), N(GL_IMPLEMENTATION_COLOR_READ_TYPE_OES),
    N(GL_IMPLEMENTATION_COLOR_READ_FORMAT_OES),
    // framebuffer objects
    N(GL_FRAMEBUFFER_OES), N(GL_RENDERBUFFER_OES), N(GL_FRAMEBUFFER_BINDING_OES),
    N(GL_RENDERBUFFER_BINDING_OES), N(GL_COLOR_ATTACHMENT0_OES), N(GL_DEPTH_ATTACHMENT_OES),
    N(GL_STENCIL_ATTACHMENT_OES), N(GL_RGB565_OES), N(GL_RGBA4_OES), N(GL_RGB5_A1_OES), N(GL_RGBA8_OES),
    N(GL_RGB8_OES), N(GL_DEPTH_COMPONENT16_OES), N(GL_DEPTH_COMPONENT24_OES), N(GL_RENDERBUFFER_WIDTH_OES),
    N(GL_RENDERBUFFER_HEIGHT_OES), N(GL_RENDERBUFFER_INTERNAL_FORMAT_OES), N(GL_FRAMEBUFFER_COMPLETE_OES),
    N(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_OES), N(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_OES),
    N(GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_OES), N(GL_FRAMEBUFFER_INCOMPLETE_FORMATS_OES),
    N(GL_FRAMEBUFFER_UNSUPPORTED_OES), N(GL_INVALID_FRAMEBUFFER_OPERATION_OES),
};
#undef N

}  // namespace

namespace detail {
// Constant-initialised, so calls from other static initialisers are safe.
#define ADVENTURE_GL_BOOT_FIELD(Ret, Name, Params, Args, Kinds) &boot##Name,
constinit const GLDispatch bootstrap = {ADVENTURE_GL_ALL(ADVENTURE_GL_BOOT_FIELD)};
#undef ADVENTURE_GL_BOOT_FIELD
}  // namespace detail

const GLDispatch* setDispatch(const GLDispatch* table) {
    const GLDispatch* previous = detail::current;
    detail::current = table ? table : &realDispatch();
    return previous;
}

const GLDispatch& realDispatch() {
    RealTable& r = real();
    if (!r.bound) bindAll(r);
    return r.table;
}

void setProcLoader(ProcLoader loader) {
    RealTable& r = real();
    r.loader = loader ? loader : eglLoader;
    if (r.bound)
        bindOes(r);
    else
        bindAll(r);
}

bool available(GLEntry entry) {
    auto index = static_cast<size_t>(entry);
    if (index >= entryNames.size()) return false;
    realDispatch();
    return real().present[index];
}

std::string_view entryName(GLEntry entry) {
    auto index = static_cast<size_t>(entry);
    return index < entryNames.size() ? entryNames[index] : std::string_view();
}

std::string_view enumName(GLenum value) {
    for (const EnumName& e : enumNames)
        if (e.value == value) return e.name;
    return {};
}

bool hasExtension(std::string_view extension) {
    if (extension.empty()) return false;
    const GLubyte* raw = GetString(GL_EXTENSIONS);
    if (!raw) return false;
    std::string_view all(reinterpret_cast<const char*>(raw));
    for (size_t pos = 0; pos < all.size();) {
        size_t end = all.find(' ', pos);
        if (end == std::string_view::npos) end = all.size();
        if (all.substr(pos, end - pos) == extension) return true;
        pos = end + 1;
    }
    return false;
}

}  // namespace gl
