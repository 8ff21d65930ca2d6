/*
 * Puts a table of recording functions in front of OpenGL ES, so calls made through the dispatch
 * are counted and, if wanted, written out as text. A recording function finds the active recorder,
 * calls the same entry point in that recorder's target table, then logs the call. The target is
 * either the real driver table or an answering table, whose functions keep a small model of GL
 * state inside the recorder and reply from it. The recording and answering functions are plain
 * function pointers without a context argument, so they reach their recorder through the static
 * active pointer. That pointer must be set for as long as the recording table is installed.
 */
#include "platform/GLRecorder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

// Needs an active recorder, since the pointer is dereferenced unchecked. The answering functions
// meet this because they are reached through a recorder's target.
GLRecorder::State& state() { return GLRecorder::active()->state(); }

// --- Printing arguments -------------------------------------------------

void appendf(std::string& out, const char* format, auto value) {
    // Holds one number, not a whole line. snprintf returns the length it wanted, which can exceed
    // the buffer, so the append is cut to 47 characters and leaves out the terminating zero.
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n > 0) out.append(buffer, static_cast<size_t>(n < static_cast<int>(sizeof buffer) ? n : sizeof buffer - 1));
}

void appendEnum(std::string& out, GLenum value) {
    // An empty name means the value is unknown, and it then prints as at least four hex digits, so
    // 0x12 becomes 0x0012.
    std::string_view name = gl::enumName(value);
    if (!name.empty())
        out += name;
    else
        appendf(out, "0x%04X", static_cast<unsigned>(value));
}

// The cast spells out the promotion to double that a variadic call makes anyway, and %g drops
// trailing zeros, so 0.5 prints as 0.5 and 2.0 as 2.
void appendFloat(std::string& out, GLfloat value) { appendf(out, "%g", static_cast<double>(value)); }

// Indexed by the mode value itself, because GL numbers these modes from 0 (GL_POINTS) to 6
// (GL_TRIANGLE_FAN). The order must not change.
constexpr const char* modeNames[] = {"GL_POINTS",     "GL_LINES",          "GL_LINE_LOOP",  "GL_LINE_STRIP",
                                     "GL_TRIANGLES",  "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN"};

// Builds the text of one call, argument by argument. Each letter in kinds tells how the argument
// at the same position is shown.
struct Printer {
    std::string out;
    const char* kinds;
    size_t index = 0;
    // Pointer arguments carry no length, so an array's size is taken from the integer before it.
    // Pointers and floats leave this value alone.
    long long previous = 0;  // the last integral argument: array counts, pnames

    void next() {
        if (index > 0) out += ", ";
    }

    template <class T>
    void put(T value) {
        // The terminating zero of kinds reads as 'i', a plain number. The string may therefore be
        // one letter short of the argument count but no shorter, or the index would pass its end.
        char kind = kinds[index] ? kinds[index] : 'i';
        next();
        if constexpr (std::is_pointer_v<T>)
            putPointer(kind, value);
        else if constexpr (std::is_floating_point_v<T>)
            appendFloat(out, value);
        else
            putIntegral(kind, static_cast<long long>(value));
        // Advances after printing, because both the kind lookup and the comma test use the
        // position of the current argument.
        ++index;
    }

    void putIntegral(char kind, long long v) {
        switch (kind) {
        case 'e':
            appendEnum(out, static_cast<GLenum>(v));
            break;
        // For arguments that may be an enum or a plain number. Values up to 1 print as numbers
        // even if a name exists for them, so 1 gives 1 and 0x2601 gives its name if enumName knows
        // it.
        case 'E':
            if (std::string_view name = gl::enumName(static_cast<GLenum>(v)); !name.empty() && v > 1)
                out += name;
            else
                appendf(out, "%lld", v);
            break;
        case 'm':
            if (v >= 0 && v < static_cast<long long>(std::size(modeNames)))
                out += modeNames[v];
            else
                appendEnum(out, static_cast<GLenum>(v));
            break;
        // Blend factors 0 and 1 are named here by hand, so they don't depend on what enumName says
        // for such small values.
        case 'f':
            if (v == GL_ZERO)
                out += "GL_ZERO";
            else if (v == GL_ONE)
                out += "GL_ONE";
            else
                appendEnum(out, static_cast<GLenum>(v));
            break;
        case 'x': {
            static constexpr std::pair<GLbitfield, const char*> bits[] = {
                {GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT"},
                {GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT"},
                {GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT"}};
            // Known bits are named and removed, and what remains is printed in hex. 0x4100 gives
            // GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, and 0x4001 gives GL_COLOR_BUFFER_BIT |
            // 0x1.
            auto rest = static_cast<GLbitfield>(v);
            bool first = true;
            for (auto [bit, name] : bits)
                if (rest & bit) {
                    if (!first) out += " | ";
                    out += name;
                    rest &= ~bit;
                    first = false;
                }
            // If no bit was named, first is still true, so a mask of 0 prints 0x0 instead of
            // nothing.
            if (rest || first) {
                if (!first) out += " | ";
                appendf(out, "0x%X", rest);
            }
            break;
        }
        case 'b':
            out += v ? "GL_TRUE" : "GL_FALSE";
            break;
        default:
            appendf(out, "%lld", v);
            break;
        }
        // Must follow the switch for every kind, since the next argument may be an array counted
        // by this value or a parameter whose length depends on it.
        previous = v;
    }

    template <class T>
    void putPointer(char kind, T* p) {
        // Output pointers are exempt, so they print as out even when null. For the other kinds
        // this test also keeps the array cases from reading through null.
        if (!p && kind != 'o') {
            out += "NULL";
            return;
        }
        switch (kind) {
        case 'o':
            out += "out";
            break;
        // The count comes from the preceding integer: 2 followed by a pointer to 5 and 6 prints
        // [5, 6].
        case 'n':
            putArray(reinterpret_cast<const GLuint*>(p), previous, "%u");
            break;
        case 'M':
            putArray(reinterpret_cast<const GLfloat*>(p), 16, "%g");
            break;
        // The crop rectangle is the one parameter here with four integers. For other names one
        // value is read, since reading more could run past the caller's storage.
        case 'R':
            putArray(reinterpret_cast<const GLint*>(p), previous == GL_TEXTURE_CROP_RECT_OES ? 4 : 1, "%d");
            break;
        default: {
            // Offsets into a bound buffer are small; real client memory is not.
            auto address = reinterpret_cast<uintptr_t>(p);
            // An offset of 12 prints as 12, while a real address prints as ptr, which keeps lines
            // the same from run to run. Offset 0 has already been printed as NULL.
            if (address < 65536)
                appendf(out, "%u", static_cast<unsigned>(address));
            else
                out += "ptr";
        }
        }
    }

    template <class T>
    void putArray(const T* values, long long n, const char* format) {
        out += '[';
        // At most 64 values are printed, and a longer array ends in an ellipsis. A zero or
        // negative count prints [].
        for (long long i = 0; i < n && i < 64; ++i) {
            if (i) out += ", ";
            if constexpr (std::is_floating_point_v<T>)
                appendf(out, format, static_cast<double>(values[i]));
            else
                appendf(out, format, values[i]);
        }
        if (n > 64) out += ", ...";
        out += ']';
    }
};

// Calls the recorder's target and records the call with its arguments (after
// the call, so names handed out by glGen* show in the line).
template <class Ret, class Fn>
struct Recorded {
    GLEntry entry;
    const char* kinds;

    template <class... A>
    Ret operator()(A... args) const {
        GLRecorder* recorder = GLRecorder::active();
        // Looked up on each call, because the target belongs to the active recorder and differs
        // between answering and forwarding.
        Fn fn = recorder->target().*member;
        auto log = [&] {
            // Leaves before the Printer is built, so counting neither formats text nor reads the
            // caller's arrays.
            if (recorder->countsOnly()) return recorder->record(entry);
            Printer p{std::string(gl::entryName(entry)) + "(", kinds};
            (p.put(args), ...);
            p.out += ')';
            recorder->record(entry, std::move(p.out));
        };
        if constexpr (std::is_void_v<Ret>) {
            fn(args...);
            log();
        } else {
            Ret result = fn(args...);
            log();
            return result;
        }
    }
    Fn GLDispatch::*member;
};

// Args is a parenthesised list, so placed after the braces it becomes the call to operator(). Each
// generated function has the exact GL signature and calling convention and can sit in the table.
#define ADVENTURE_GL_RECORD(Ret, Name, Params, Args, Kinds)                                        \
    Ret GL_APIENTRY record##Name Params {                                                          \
        using Fn = decltype(GLDispatch::Name);                                                     \
        return Recorded<Ret, Fn>{GLEntry::Name, Kinds, &GLDispatch::Name} Args;                    \
    }
// Defines one recording function per entry point. recordingTable is filled by position from the
// same list, so the fields of GLDispatch must be declared in the list's order.
ADVENTURE_GL_ALL(ADVENTURE_GL_RECORD)
#undef ADVENTURE_GL_RECORD

#define ADVENTURE_GL_FIELD(Ret, Name, Params, Args, Kinds) &record##Name,
constinit const GLDispatch recordingTable = {ADVENTURE_GL_ALL(ADVENTURE_GL_FIELD)};
#undef ADVENTURE_GL_FIELD

// --- Answering without a driver -------------------------------------------

#define ADVENTURE_GL_NOP(Ret, Name, Params, Args, Kinds) \
    Ret GL_APIENTRY nop##Name Params { return static_cast<Ret>(0); }
// Casting 0 to Ret works for each kind of result: nothing for void, a null pointer, or a zero
// number.
ADVENTURE_GL_ALL(ADVENTURE_GL_NOP)
#undef ADVENTURE_GL_NOP

void generate(GLsizei n, GLuint* names, GLuint& next) {
    // A null array uses up no names. Otherwise names count upwards and are not reused after
    // deletion: a request for 3 on fresh state writes 1, 2, 3 and leaves next at 4.
    if (!names) return;
    for (GLsizei i = 0; i < n; ++i) names[i] = next++;
}

// Shared by the delete functions, which pass in how a name is removed from the bindings. Zeros are
// skipped, as GL ignores deleting name 0.
void forget(GLsizei n, const GLuint* names, auto&& unbind) {
    if (!names) return;
    for (GLsizei i = 0; i < n; ++i)
        if (names[i]) unbind(names[i]);
}

// Gives the key under which a capability is stored. With unit 1 active, GL_TEXTURE_2D (0x0DE1)
// becomes 0x10DE1, so enabling it there leaves unit 0 as it was. Server and client state follow
// their own active unit.
unsigned capKey(GLenum cap) {
    GLRecorder::State& s = state();
    if (cap == GL_TEXTURE_2D) return static_cast<unsigned>(s.activeTexture) << 16 | cap;
    if (cap == GL_TEXTURE_COORD_ARRAY) return static_cast<unsigned>(s.clientActiveTexture) << 16 | cap;
    return cap;
}

bool selectUnit(GLenum texture, int& unit) {
    // On failure the unit stays unchanged. The range matters beyond the error, because the unit
    // later indexes boundTexture, which has two elements; the limit also matches the answer for
    // GL_MAX_TEXTURE_UNITS.
    if (texture < GL_TEXTURE0 || texture >= GL_TEXTURE0 + 2) {
        state().error = GL_INVALID_ENUM;
        return false;
    }
    unit = static_cast<int>(texture - GL_TEXTURE0);
    return true;
}

void GL_APIENTRY answerActiveTexture(GLenum texture) { selectUnit(texture, state().activeTexture); }
void GL_APIENTRY answerClientActiveTexture(GLenum texture) { selectUnit(texture, state().clientActiveTexture); }
void GL_APIENTRY answerGenTextures(GLsizei n, GLuint* names) { generate(n, names, state().nextTexture); }
void GL_APIENTRY answerGenBuffers(GLsizei n, GLuint* names) { generate(n, names, state().nextBuffer); }
void GL_APIENTRY answerGenFramebuffers(GLsizei n, GLuint* names) { generate(n, names, state().nextFramebuffer); }
void GL_APIENTRY answerGenRenderbuffers(GLsizei n, GLuint* names) { generate(n, names, state().nextRenderbuffer); }

void GL_APIENTRY answerDeleteTextures(GLsizei n, const GLuint* names) {
    forget(n, names, [](GLuint name) {
        // A texture can be bound on both units at once, so both are checked and fall back to 0.
        for (GLuint& bound : state().boundTexture)
            if (bound == name) bound = 0;
    });
}
void GL_APIENTRY answerDeleteBuffers(GLsizei n, const GLuint* names) {
    forget(n, names, [](GLuint name) {
        if (state().arrayBuffer == name) state().arrayBuffer = 0;
        if (state().elementBuffer == name) state().elementBuffer = 0;
    });
}
void GL_APIENTRY answerDeleteFramebuffers(GLsizei n, const GLuint* names) {
    forget(n, names, [](GLuint name) {
        if (state().framebuffer == name) state().framebuffer = 0;
    });
}
void GL_APIENTRY answerDeleteRenderbuffers(GLsizei n, const GLuint* names) {
    forget(n, names, [](GLuint name) {
        if (state().renderbuffer == name) state().renderbuffer = 0;
        // Erased whether or not the name is bound, so its old size can't be reported later.
        state().renderbufferStorage.erase(name);
    });
}

void GL_APIENTRY answerBindTexture(GLenum target, GLuint name) {
    // The binding belongs to the active unit, so the same call after switching units fills the
    // other slot.
    if (target == GL_TEXTURE_2D) state().boundTexture[static_cast<size_t>(state().activeTexture)] = name;
}
void GL_APIENTRY answerBindBuffer(GLenum target, GLuint name) {
    if (target == GL_ARRAY_BUFFER) state().arrayBuffer = name;
    if (target == GL_ELEMENT_ARRAY_BUFFER) state().elementBuffer = name;
}
void GL_APIENTRY answerBindFramebuffer(GLenum, GLuint name) { state().framebuffer = name; }
void GL_APIENTRY answerBindRenderbuffer(GLenum, GLuint name) { state().renderbuffer = name; }

void GL_APIENTRY answerRenderbufferStorage(GLenum, GLenum format, GLsizei width, GLsizei height) {
    // Storage belongs to the bound renderbuffer, so nothing is saved under name 0. The size query
    // relies on that to find no entry when none is bound.
    if (state().renderbuffer == 0) {
        state().error = GL_INVALID_OPERATION;
        return;
    }
    state().renderbufferStorage[state().renderbuffer] = {format, width, height};
}

void GL_APIENTRY answerGetRenderbufferParameter(GLenum, GLenum pname, GLint* params) {
    if (!params) return;
    auto it = state().renderbufferStorage.find(state().renderbuffer);
    // Zeros stand in when no storage was set or nothing is bound, so the queries need no separate
    // case.
    GLRecorder::State::Storage storage{0, 0, 0};
    if (it != state().renderbufferStorage.end()) storage = it->second;
    switch (pname) {
    case GL_RENDERBUFFER_WIDTH_OES: *params = storage.width; break;
    case GL_RENDERBUFFER_HEIGHT_OES: *params = storage.height; break;
    case GL_RENDERBUFFER_INTERNAL_FORMAT_OES: *params = static_cast<GLint>(storage.format); break;
    default: *params = 0; break;
    }
}

// Also installed for client arrays. They share one set with the capabilities, which works because
// their enum values differ.
void GL_APIENTRY answerEnable(GLenum cap) { state().enabled.insert(capKey(cap)); }
void GL_APIENTRY answerDisable(GLenum cap) { state().enabled.erase(capKey(cap)); }
GLboolean GL_APIENTRY answerIsEnabled(GLenum cap) { return state().enabled.count(capKey(cap)) ? GL_TRUE : GL_FALSE; }

void GL_APIENTRY answerViewport(GLint x, GLint y, GLsizei w, GLsizei h) { state().viewport = {x, y, w, h}; }
void GL_APIENTRY answerScissor(GLint x, GLint y, GLsizei w, GLsizei h) { state().scissor = {x, y, w, h}; }
void GL_APIENTRY answerMatrixMode(GLenum mode) { state().matrixMode = mode; }

// Writes the answer to an integer query; false for a pname not known here.
template <class T>
bool answerQuery(GLenum pname, T* out) {
    GLRecorder::State& s = state();
    // These helpers convert to the caller's element type, so the integer and float queries share
    // one switch. Viewport and scissor need room for four values, the others for one.
    auto one = [&](auto v) { out[0] = static_cast<T>(v); };
    auto four = [&](const std::array<GLint, 4>& v) {
        for (int i = 0; i < 4; ++i) out[i] = static_cast<T>(v[static_cast<size_t>(i)]);
    };
    switch (pname) {
    case GL_VIEWPORT: four(s.viewport); return true;
    case GL_SCISSOR_BOX: four(s.scissor); return true;
    case GL_FRAMEBUFFER_BINDING_OES: one(s.framebuffer); return true;
    case GL_RENDERBUFFER_BINDING_OES: one(s.renderbuffer); return true;
    case GL_TEXTURE_BINDING_2D: one(s.boundTexture[static_cast<size_t>(s.activeTexture)]); return true;
    case GL_ARRAY_BUFFER_BINDING: one(s.arrayBuffer); return true;
    case GL_ELEMENT_ARRAY_BUFFER_BINDING: one(s.elementBuffer); return true;
    case GL_MATRIX_MODE: one(s.matrixMode); return true;
    // The unit is stored as an index and turned back into an enum, so unit 1 answers GL_TEXTURE1.
    case GL_ACTIVE_TEXTURE: one(GL_TEXTURE0 + static_cast<GLenum>(s.activeTexture)); return true;
    case GL_CLIENT_ACTIVE_TEXTURE: one(GL_TEXTURE0 + static_cast<GLenum>(s.clientActiveTexture)); return true;
    case GL_MAX_TEXTURE_SIZE: one(1024); return true;
    case GL_MAX_TEXTURE_UNITS: one(2); return true;
    default: return false;
    }
}

void GL_APIENTRY answerGetIntegerv(GLenum pname, GLint* data) {
    if (!data) return;
    // answerQuery writes nothing when it returns false, so the zero is stored here and the caller
    // doesn't read an unset value.
    if (!answerQuery(pname, data)) {
        data[0] = 0;
        state().error = GL_INVALID_ENUM;
    }
}

void GL_APIENTRY answerGetFloatv(GLenum pname, GLfloat* data) {
    if (!data) return;
    if (pname == GL_MODELVIEW_MATRIX || pname == GL_PROJECTION_MATRIX || pname == GL_TEXTURE_MATRIX) {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so this writes the
        // identity. Matrix calls are not modelled, and loads or multiplications don't show here.
        for (int i = 0; i < 16; ++i) data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        return;
    }
    if (!answerQuery(pname, data)) {
        data[0] = 0;
        state().error = GL_INVALID_ENUM;
    }
}

GLenum GL_APIENTRY answerGetError() {
    // Reading clears the error, so a loop that calls until GL_NO_ERROR ends after one pending
    // error.
    GLenum error = state().error;
    state().error = GL_NO_ERROR;
    return error;
}

GLenum GL_APIENTRY answerCheckFramebufferStatus(GLenum) { return state().framebufferStatus; }

const GLubyte* GL_APIENTRY answerGetString(GLenum name) {
    const char* text = nullptr;
    switch (name) {
    case GL_VENDOR: text = "Adventure"; break;
    case GL_RENDERER: text = "GL call recorder"; break;
    case GL_VERSION: text = "OpenGL ES-CM 1.1 recorder"; break;
    case GL_EXTENSIONS:
        text = "GL_OES_framebuffer_object GL_OES_draw_texture GL_OES_texture_npot GL_OES_rgb8_rgba8 "
               "GL_OES_depth24 GL_OES_generate_mipmap";
        break;
    // text stays null here, so an unknown name returns a null pointer together with the error.
    default: state().error = GL_INVALID_ENUM; break;
    }
    return reinterpret_cast<const GLubyte*>(text);
}

GLDispatch makeAnswering() {
    GLDispatch t;
// The do-nothing functions go in first to give each listed entry a target. The assignments below
// then replace those with an answer and must stay after this, or they would be overwritten.
#define ADVENTURE_GL_NOP_FIELD(Ret, Name, Params, Args, Kinds) t.Name = &nop##Name;
    ADVENTURE_GL_ALL(ADVENTURE_GL_NOP_FIELD)
#undef ADVENTURE_GL_NOP_FIELD
    t.ActiveTexture = answerActiveTexture;
    t.ClientActiveTexture = answerClientActiveTexture;
    t.GenTextures = answerGenTextures;
    t.GenBuffers = answerGenBuffers;
    t.GenFramebuffersOES = answerGenFramebuffers;
    t.GenRenderbuffersOES = answerGenRenderbuffers;
    t.DeleteTextures = answerDeleteTextures;
    t.DeleteBuffers = answerDeleteBuffers;
    t.DeleteFramebuffersOES = answerDeleteFramebuffers;
    t.DeleteRenderbuffersOES = answerDeleteRenderbuffers;
    t.BindTexture = answerBindTexture;
    t.BindBuffer = answerBindBuffer;
    t.BindFramebufferOES = answerBindFramebuffer;
    t.BindRenderbufferOES = answerBindRenderbuffer;
    t.RenderbufferStorageOES = answerRenderbufferStorage;
    t.GetRenderbufferParameterivOES = answerGetRenderbufferParameter;
    t.Enable = answerEnable;
    t.Disable = answerDisable;
    t.EnableClientState = answerEnable;
    t.DisableClientState = answerDisable;
    t.IsEnabled = answerIsEnabled;
    t.Viewport = answerViewport;
    t.Scissor = answerScissor;
    t.MatrixMode = answerMatrixMode;
    t.GetIntegerv = answerGetIntegerv;
    t.GetFloatv = answerGetFloatv;
    t.GetError = answerGetError;
    t.CheckFramebufferStatusOES = answerCheckFramebufferStatus;
    t.GetString = answerGetString;
    return t;
}

const GLDispatch& answeringTable() {
    // Built once, on first use, and kept until the program ends, so recorders can hold its
    // address. It can be shared because the changing state sits in the recorder.
    static const GLDispatch table = makeAnswering();
    return table;
}

}  // namespace

GLRecorder::GLRecorder(Mode mode, Record record) : countsOnly_(record == Record::Counts) {
    // The static pointer has room for one recorder. A second would take over the first one's
    // calls, so this stops the program.
    if (active_) {
        std::fprintf(stderr, "GLRecorder: a recorder is already installed\n");
        std::abort();
    }
    active_ = this;
    // The former table is kept for the destructor only. Forwarding uses realDispatch instead, so
    // it doesn't depend on what was installed before.
    previous_ = gl::setDispatch(&recordingTable);
    target_ = mode == Mode::Forward ? &gl::realDispatch() : &answeringTable();
}

GLRecorder::~GLRecorder() {
    // The table goes back before the pointer is cleared, so no recording function is installed
    // while there is no recorder to find.
    gl::setDispatch(previous_);
    active_ = nullptr;
}

std::string GLRecorder::text() const {
    std::string out;
    for (const std::string& line : calls_) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

int GLRecorder::count(std::string_view name) const {
    // Compares the name with each entry point in turn, so the overload taking a GLEntry is the
    // cheaper one for repeated use.
    for (int i = 0; i < static_cast<int>(GLEntry::Count); ++i)
        if (gl::entryName(static_cast<GLEntry>(i)) == name) return counts_[static_cast<size_t>(i)];
    return 0;
}

void GLRecorder::clear() {
    // Names already handed out are not taken back: if three textures were made before, the next
    // one is still 4.
    calls_.clear();
    counts_.fill(0);
    total_ = 0;
}

void GLRecorder::record(GLEntry entry, std::string line) {
    // Counting goes through the other overload, so totals are kept the same way in both recording
    // modes.
    record(entry);
    calls_.push_back(std::move(line));
}
