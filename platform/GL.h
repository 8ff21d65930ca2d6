#pragma once
// Every OpenGL ES 1.1 call of the program goes through one dispatch table, so
// that tests can swap in a recording table (GLRecorder.h) while others draw on
// the real driver.
//
// Call the functions of namespace gl: gl::BindTexture(GL_TEXTURE_2D, name).
// The driver's own glXxx names are poisoned after this header, so a direct
// call that would slip past the table does not compile.
//
// Core entry points are bound from libGLESv1_CM; OES entry points only through
// the loader (eglGetProcAddress unless a windowed backend installs its own).

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <string_view>

// X(return type, name without the gl prefix, parameters, arguments, how the
// recorder prints each argument). Print codes:
//   e enum   E enum passed as GLint   m primitive mode   f blend factor
//   x clear mask   b boolean   i int   u unsigned   s size   F float
//   U unsigned byte   z pointer-sized integer   p pointer (NULL, offset or ptr)
//   o out pointer   n array of names (count is the previous argument)
//   M 16 floats   R integers of a texture parameter (4 for the crop rectangle)
#define ADVENTURE_GL_CORE(X)                                                                                \
    X(void, ActiveTexture, (GLenum texture), (texture), "e")                                             \
    X(void, AlphaFunc, (GLenum func, GLfloat ref), (func, ref), "eF")                                    \
    X(void, BindBuffer, (GLenum target, GLuint buffer), (target, buffer), "eu")                          \
    X(void, BindTexture, (GLenum target, GLuint texture), (target, texture), "eu")                       \
    X(void, BlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor), "ff")                       \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),                \
      (target, size, data, usage), "ezpe")                                                               \
    X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),          \
      (target, offset, size, data), "ezzp")                                                              \
    X(void, Clear, (GLbitfield mask), (mask), "x")                                                       \
    X(void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),                       \
      (red, green, blue, alpha), "FFFF")                                                                 \
    X(void, ClearDepthf, (GLfloat depth), (depth), "F")                                                  \
    X(void, ClientActiveTexture, (GLenum texture), (texture), "e")                                       \
    X(void, Color4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha), \
      "FFFF")                                                                                            \
    X(void, Color4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha), (red, green, blue, alpha), \
      "UUUU")                                                                                            \
    X(void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),                \
      (red, green, blue, alpha), "bbbb")                                                                 \
    X(void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),                \
      (size, type, stride, pointer), "iesp")                                                             \
    X(void, CompressedTexImage2D,                                                                        \
      (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,   \
       GLsizei imageSize, const void* data),                                                             \
      (target, level, internalformat, width, height, border, imageSize, data), "eiessisp")               \
    X(void, CopyTexSubImage2D,                                                                           \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,        \
       GLsizei height),                                                                                  \
      (target, level, xoffset, yoffset, x, y, width, height), "eiiiiiss")                                \
    X(void, CullFace, (GLenum mode), (mode), "e")                                                        \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers), "sn")                       \
    X(void, DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures), "sn")                    \
    X(void, DepthFunc, (GLenum func), (func), "e")                                                       \
    X(void, DepthMask, (GLboolean flag), (flag), "b")                                                    \
    X(void, DepthRangef, (GLfloat n, GLfloat f), (n, f), "FF")                                           \
    X(void, Disable, (GLenum cap), (cap), "e")                                                           \
    X(void, DisableClientState, (GLenum array), (array), "e")                                            \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), "mis")          \
    X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),                \
      (mode, count, type, indices), "msep")                                                              \
    X(void, Enable, (GLenum cap), (cap), "e")                                                            \
    X(void, EnableClientState, (GLenum array), (array), "e")                                             \
    X(void, Finish, (), (), "")                                                                          \
    X(void, Flush, (), (), "")                                                                           \
    X(void, FrontFace, (GLenum mode), (mode), "e")                                                       \
    X(void, Frustumf, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f),                \
      (l, r, b, t, n, f), "FFFFFF")                                                                      \
    X(void, GenBuffers, (GLsizei n, GLuint* buffers), (n, buffers), "sn")                                \
    X(void, GenTextures, (GLsizei n, GLuint* textures), (n, textures), "sn")                             \
    X(GLenum, GetError, (), (), "")                                                                      \
    X(void, GetFloatv, (GLenum pname, GLfloat* data), (pname, data), "eo")                               \
    X(void, GetIntegerv, (GLenum pname, GLint* data), (pname, data), "eo")                               \
    X(const GLubyte*, GetString, (GLenum name), (name), "e")                                             \
    X(void, Hint, (GLenum target, GLenum mode), (target, mode), "ee")                                    \
    X(GLboolean, IsEnabled, (GLenum cap), (cap), "e")                                                    \
    X(void, LoadIdentity, (), (), "")                                                                    \
    X(void, LoadMatrixf, (const GLfloat* m), (m), "M")                                                   \
    X(void, MatrixMode, (GLenum mode), (mode), "e")                                                      \
    X(void, MultMatrixf, (const GLfloat* m), (m), "M")                                                   \
    X(void, NormalPointer, (GLenum type, GLsizei stride, const void* pointer), (type, stride, pointer),  \
      "esp")                                                                                             \
    X(void, Orthof, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f),                  \
      (l, r, b, t, n, f), "FFFFFF")                                                                      \
    X(void, PixelStorei, (GLenum pname, GLint param), (pname, param), "ei")                              \
    X(void, PopMatrix, (), (), "")                                                                       \
    X(void, PushMatrix, (), (), "")                                                                      \
    X(void, ReadPixels,                                                                                  \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),       \
      (x, y, width, height, format, type, pixels), "iisseeo")                                         \
    X(void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z), "FFFF")         \
    X(void, Scalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "FFF")                                 \
    X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), "iiss")   \
    X(void, ShadeModel, (GLenum mode), (mode), "e")                                                      \
    X(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),             \
      (size, type, stride, pointer), "iesp")                                                             \
    X(void, TexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param), "eeE")          \
    X(void, TexImage2D,                                                                                  \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,    \
       GLenum format, GLenum type, const void* pixels),                                                  \
      (target, level, internalformat, width, height, border, format, type, pixels), "eiEssieep")         \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param), "eeE")    \
    X(void, TexParameteriv, (GLenum target, GLenum pname, const GLint* params), (target, pname, params), \
      "eeR")                                                                                             \
    X(void, TexSubImage2D,                                                                               \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,          \
       GLenum format, GLenum type, const void* pixels),                                                  \
      (target, level, xoffset, yoffset, width, height, format, type, pixels), "eiiisseep")               \
    X(void, Translatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "FFF")                             \
    X(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),               \
      (size, type, stride, pointer), "iesp")                                                             \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), "iiss")

// OES extensions: framebuffer objects, draw_texture, mip-map generation.
#define ADVENTURE_GL_OES(X)                                                                                 \
    X(void, BindFramebufferOES, (GLenum target, GLuint framebuffer), (target, framebuffer), "eu")        \
    X(void, BindRenderbufferOES, (GLenum target, GLuint renderbuffer), (target, renderbuffer), "eu")     \
    X(GLenum, CheckFramebufferStatusOES, (GLenum target), (target), "e")                                 \
    X(void, DeleteFramebuffersOES, (GLsizei n, const GLuint* framebuffers), (n, framebuffers), "sn")     \
    X(void, DeleteRenderbuffersOES, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers), "sn")  \
    X(void, DrawTexfOES, (GLfloat x, GLfloat y, GLfloat z, GLfloat width, GLfloat height),               \
      (x, y, z, width, height), "FFFFF")                                                                 \
    X(void, DrawTexiOES, (GLint x, GLint y, GLint z, GLint width, GLint height), (x, y, z, width, height), \
      "iiiii")                                                                                           \
    X(void, FramebufferRenderbufferOES,                                                                  \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                \
      (target, attachment, renderbuffertarget, renderbuffer), "eeeu")                                    \
    X(void, FramebufferTexture2DOES,                                                                     \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                 \
      (target, attachment, textarget, texture, level), "eeeui")                                          \
    X(void, GenFramebuffersOES, (GLsizei n, GLuint* framebuffers), (n, framebuffers), "sn")              \
    X(void, GenRenderbuffersOES, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers), "sn")           \
    X(void, GenerateMipmapOES, (GLenum target), (target), "e")                                           \
    X(void, GetRenderbufferParameterivOES, (GLenum target, GLenum pname, GLint* params),                 \
      (target, pname, params), "eeo")                                                                    \
    X(void, RenderbufferStorageOES, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height), \
      (target, internalformat, width, height), "eess")

#define ADVENTURE_GL_ALL(X) ADVENTURE_GL_CORE(X) ADVENTURE_GL_OES(X)

// One pointer per entry point, named without the gl prefix.
struct GLDispatch {
#define ADVENTURE_GL_FIELD(Ret, Name, Params, Args, Kinds) Ret(GL_APIENTRY* Name) Params = nullptr;
    ADVENTURE_GL_ALL(ADVENTURE_GL_FIELD)
#undef ADVENTURE_GL_FIELD
};

// Index of each entry point, for counts and availability.
enum class GLEntry : int {
#define ADVENTURE_GL_ENUM(Ret, Name, Params, Args, Kinds) Name,
    ADVENTURE_GL_ALL(ADVENTURE_GL_ENUM)
#undef ADVENTURE_GL_ENUM
    Count
};

namespace gl {

using ProcLoader = void* (*)(const char* name);

namespace detail {
// Starts as a table that binds the real driver on first use.
extern const GLDispatch bootstrap;
inline const GLDispatch* current = &bootstrap;
}  // namespace detail

// The table the wrappers call now.
inline const GLDispatch& dispatch() { return *detail::current; }

// Installs `table` (nullptr: the real driver) and answers the one it replaced.
const GLDispatch* setDispatch(const GLDispatch* table);

// The driver's table. Binds it on first use: core entry points from
// libGLESv1_CM, OES ones through the loader. An OES entry point the loader
// does not know becomes a no-op that returns 0.
const GLDispatch& realDispatch();

// Replaces the OES loader (nullptr: eglGetProcAddress) and binds the OES
// entry points of the real table again; call with a current context.
void setProcLoader(ProcLoader loader);

// The loader gave a function for this entry point (core ones always have one).
// Some loaders answer every name; check the extension string as well.
bool available(GLEntry entry);

// "glBindTexture" for GLEntry::BindTexture.
std::string_view entryName(GLEntry entry);

// "GL_TEXTURE_2D" for its value; empty when the value has no name here.
std::string_view enumName(GLenum value);

// The extension string of the current context contains `extension` as a word.
bool hasExtension(std::string_view extension);

#define ADVENTURE_GL_WRAPPER(Ret, Name, Params, Args, Kinds) \
    inline Ret Name Params { return detail::current->Name Args; }
ADVENTURE_GL_ALL(ADVENTURE_GL_WRAPPER)
#undef ADVENTURE_GL_WRAPPER

}  // namespace gl

// Driver names are off limits from here on; GL.cpp binds them before this.
#ifndef ADVENTURE_GL_BIND_DRIVER
#define ADVENTURE_GL_PRAGMA(text) _Pragma(#text)
#define ADVENTURE_GL_POISON(Ret, Name, Params, Args, Kinds) ADVENTURE_GL_PRAGMA(GCC poison gl##Name)
ADVENTURE_GL_ALL(ADVENTURE_GL_POISON)
#undef ADVENTURE_GL_POISON
#undef ADVENTURE_GL_PRAGMA
#endif
