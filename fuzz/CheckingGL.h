/*
 * Shadows the client side of GL: array pointers, buffer bindings and contents, and pixel
 * alignments. GL entry points carry no user argument, so the static functions in the table find
 * their instance through active_, update the shadow or touch the caller's memory, then forward the
 * unchanged call to below_. Both kinds of draw end in readVertices, which works purely from the
 * shadow. Every call that alters buffers, bindings or pointers must therefore pass through here
 * before the draw that depends on it.
 */
#pragma once
// A GL dispatch for the fuzz targets that reads, before each call goes on to
// the table below it (a GLRecorder), every byte the driver would take from
// client memory: the pixels of an upload, the data of a buffer, the indices of
// a draw and every vertex of every enabled array those indices name. The
// reads go through memcpy, so the sanitizers see an upload from a freed or a
// too short buffer as if the driver had made it. What no driver could read at
// all (an enabled array without a pointer, an index list naming a vertex past
// a buffer's end) stops the run with a message.
//
// Installed when constructed, after the recorder; one at a time.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/GL.h"

class CheckingGL {
public:
    CheckingGL() {
        if (active_) fail("a checking table is already installed");
        active_ = this;
        // below_ is a copy, and table_ starts as another, so entries not replaced below go
        // straight to the lower table. Changes made to the lower table after this point are not
        // picked up.
        below_ = gl::dispatch();
        table_ = below_;
        table_.BindBuffer = bindBuffer;
        table_.BufferData = bufferData;
        table_.BufferSubData = bufferSubData;
        table_.DeleteBuffers = deleteBuffers;
        table_.ClientActiveTexture = clientActiveTexture;
        table_.EnableClientState = enableClientState;
        table_.DisableClientState = disableClientState;
        table_.VertexPointer = vertexPointer;
        table_.ColorPointer = colorPointer;
        table_.NormalPointer = normalPointer;
        table_.TexCoordPointer = texCoordPointer;
        table_.DrawArrays = drawArrays;
        table_.DrawElements = drawElements;
        table_.PixelStorei = pixelStorei;
        table_.TexImage2D = texImage2D;
        table_.TexSubImage2D = texSubImage2D;
        table_.CompressedTexImage2D = compressedTexImage2D;
        table_.ReadPixels = readPixels;
        table_.LoadMatrixf = loadMatrixf;
        table_.MultMatrixf = multMatrixf;
        table_.TexParameteriv = texParameteriv;
        // The dispatch is given the address of a member, so the object must stay where it is while
        // installed; this is why copying is deleted.
        previous_ = gl::setDispatch(&table_);
    }
    ~CheckingGL() {
        // The table comes off before active_ is cleared, so no entry point is reachable while
        // self() has nothing to return. The table previous_ names must still exist here.
        gl::setDispatch(previous_);
        active_ = nullptr;
    }
    CheckingGL(const CheckingGL&) = delete;
    CheckingGL& operator=(const CheckingGL&) = delete;

    // Client bytes read so far, and draw calls checked.
    size_t bytesRead() const { return bytesRead_; }
    int drawsChecked() const { return draws_; }

private:
    // Past this a size is a damaged count, not memory anyone allocated.
    static constexpr uint64_t kMostBytes = uint64_t{1} << 30;

    // The defaults give a non-zero element, 4 floats or 16 bytes. An array enabled before any
    // pointer call thus gets past the refused-call test in readVertices and reaches the null
    // pointer check.
    struct Array {
        bool enabled = false;
        GLint size = 4;
        GLenum type = GL_FLOAT;
        GLsizei stride = 0;
        const void* pointer = nullptr;
        GLuint buffer = 0;  // the array buffer bound when the pointer was given
    };
    enum { kVertex, kColor, kNormal, kTexCoord0, kTexCoord1, kArrays };

    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "checking GL: %s\n", what);
        std::abort();
    }

    static CheckingGL& self() { return *active_; }

    // Touches n bytes at p in pieces no larger than scratch_: 10000 bytes go as 4096, 4096 and
    // 1808. A zero size returns before the null test, so a null pointer with nothing to read is
    // accepted. For null with a non-zero size, what becomes the failure message.
    void read(const void* p, uint64_t n, const char* what) {
        if (n == 0) return;
        if (!p) fail(what);
        if (n > kMostBytes) fail("a read larger than any buffer");
        const auto* bytes = static_cast<const uint8_t*>(p);
        for (uint64_t done = 0; done < n;) {
            const size_t step = static_cast<size_t>(std::min<uint64_t>(n - done, sizeof scratch_));
            std::memcpy(scratch_, bytes + done, step);
            done += step;
        }
        // Folding a copied byte into the volatile sink_ gives the copying a visible use.
        sink_ = static_cast<uint8_t>(sink_ + scratch_[0]);
        bytesRead_ += static_cast<size_t>(n);
    }

    // Zero marks a type no array here can have; readVertices then gets an element of zero bytes
    // and skips the array.
    static uint64_t typeSize(GLenum type) {
        switch (type) {
            case GL_BYTE:
            case GL_UNSIGNED_BYTE: return 1;
            case GL_SHORT:
            case GL_UNSIGNED_SHORT: return 2;
            case GL_FIXED:
            case GL_FLOAT: return 4;
            default: return 0;
        }
    }

    // Bytes per pixel of an uncompressed upload; 0 for a pair the driver refuses.
    static uint64_t pixelSize(GLenum format, GLenum type) {
        switch (type) {
            case GL_UNSIGNED_SHORT_5_6_5:
            case GL_UNSIGNED_SHORT_4_4_4_4:
            case GL_UNSIGNED_SHORT_5_5_5_1: return 2;
            case GL_UNSIGNED_BYTE: break;
            default: return 0;
        }
        switch (format) {
            case GL_ALPHA:
            case GL_LUMINANCE: return 1;
            case GL_LUMINANCE_ALPHA: return 2;
            case GL_RGB: return 3;
            case GL_RGBA: return 4;
            default: return 0;
        }
    }

    // An image of width x height rows under the given row alignment.
    static uint64_t imageSize(GLsizei width, GLsizei height, uint64_t pixel, GLint alignment) {
        if (width <= 0 || height <= 0 || pixel == 0) return 0;
        const uint64_t row = uint64_t(width) * pixel;
        const uint64_t a = alignment > 0 ? uint64_t(alignment) : 4;
        // Rows start at multiples of the alignment, but the last row carries no padding. A 3 x 2
        // GL_RGB image of bytes at alignment 4 has rows of 9 and a pitch of 12, so it takes 12 + 9
        // = 21 bytes, not 24. Even the largest GLsizei dimensions at 4 bytes a pixel and alignment
        // 8 stay below 2^64, so the result cannot wrap before it meets kMostBytes.
        const uint64_t pitch = (row + a - 1) / a * a;
        return pitch * uint64_t(height - 1) + row;
    }

    // The texture coordinate array depends on the client texture unit selected at the time of the
    // call. For an unknown array, -1 tells the callers to leave the shadow alone.
    int arrayIndex(GLenum array) const {
        switch (array) {
            case GL_VERTEX_ARRAY: return kVertex;
            case GL_COLOR_ARRAY: return kColor;
            case GL_NORMAL_ARRAY: return kNormal;
            case GL_TEXTURE_COORD_ARRAY: return clientTexture_ ? kTexCoord1 : kTexCoord0;
            default: return -1;
        }
    }

    void setPointer(int which, GLint size, GLenum type, GLsizei stride, const void* pointer) {
        Array& a = arrays_[which];
        a.size = size;
        a.type = type;
        a.stride = stride;
        a.pointer = pointer;
        // The binding is captured now, as GL does: binding another buffer later does not move this
        // array, and zero means the pointer is client memory.
        a.buffer = arrayBuffer_;
    }

    // Every enabled array's bytes for the vertices first .. last.
    void readVertices(uint64_t first, uint64_t last) {
        ++draws_;
        // Without vertices nothing is drawn and nothing else is read.
        if (!arrays_[kVertex].enabled) return;
        for (const Array& a : arrays_) {
            if (!a.enabled) continue;
            const uint64_t element = uint64_t(a.size > 0 ? a.size : 0) * typeSize(a.type);
            if (element == 0) continue;  // the pointer call was refused
            const uint64_t stride = a.stride > 0 ? uint64_t(a.stride) : element;
            // The span ends with the last vertex's element, not its full stride. Three floats at
            // stride 20 for vertices 2 to 4 give start 40 and end 4 * 20 + 12 = 92, so 52 bytes,
            // including the gaps between elements.
            const uint64_t start = first * stride, end = last * stride + element;
            // With a buffer the pointer is a byte offset into it. The contents were read when they
            // were uploaded, so only the range is tested here and bytesRead_ does not grow. A name
            // without a shadow copy fails too.
            if (a.buffer) {
                auto found = buffers_.find(a.buffer);
                const uint64_t offset = reinterpret_cast<uintptr_t>(a.pointer);
                if (found == buffers_.end() || offset + end > found->second.size())
                    fail("a draw names a vertex past its buffer's end");
                continue;
            }
            if (!a.pointer) fail("an enabled client array has no pointer");
            read(static_cast<const uint8_t*>(a.pointer) + start, end - start, "vertex array");
        }
    }

    std::vector<uint8_t>* boundBuffer(GLenum target) {
        const GLuint name = target == GL_ARRAY_BUFFER           ? arrayBuffer_
                            : target == GL_ELEMENT_ARRAY_BUFFER ? elementBuffer_
                                                                : 0;
        // Indexing the map creates an empty copy the first time a name is used. Null means the
        // target is not tracked or has nothing bound.
        return name ? &buffers_[name] : nullptr;
    }

    // ---- the entry points

    static void GL_APIENTRY bindBuffer(GLenum target, GLuint buffer) {
        if (target == GL_ARRAY_BUFFER) self().arrayBuffer_ = buffer;
        if (target == GL_ELEMENT_ARRAY_BUFFER) self().elementBuffer_ = buffer;
        self().below_.BindBuffer(target, buffer);
    }
    static void GL_APIENTRY bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        CheckingGL& s = self();
        if (size >= 0) {
            // Null data is legal and only reserves storage; the shadow copy is then filled with
            // zeros at the requested size.
            if (data) s.read(data, uint64_t(size), "buffer data");
            if (std::vector<uint8_t>* b = s.boundBuffer(target)) {
                const auto* p = static_cast<const uint8_t*>(data);
                if (p) b->assign(p, p + size);
                else b->assign(static_cast<size_t>(size), 0);
            }
        }
        s.below_.BufferData(target, size, data, usage);
    }
    static void GL_APIENTRY bufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
        CheckingGL& s = self();
        std::vector<uint8_t>* b = s.boundBuffer(target);
        // The driver refuses a range outside the buffer and reads nothing.
        if (b && offset >= 0 && size >= 0 && uint64_t(offset) + uint64_t(size) <= b->size()) {
            s.read(data, uint64_t(size), "buffer sub-data without data");
            // The copy must stay current because drawElements takes its indices from it. The size
            // test keeps a null pointer, which read accepts for zero bytes, away from memcpy.
            if (size) std::memcpy(b->data() + offset, data, static_cast<size_t>(size));
        }
        s.below_.BufferSubData(target, offset, size, data);
    }
    static void GL_APIENTRY deleteBuffers(GLsizei n, const GLuint* buffers) {
        CheckingGL& s = self();
        if (n > 0) {
            // The whole list is checked first, since the loop below reads it directly.
            s.read(buffers, uint64_t(n) * sizeof(GLuint), "buffer names");
            for (GLsizei i = 0; i < n; ++i) {
                s.buffers_.erase(buffers[i]);
                // Deleting a bound buffer also unbinds it, so later pointer calls and draws are
                // taken to use client memory.
                if (s.arrayBuffer_ == buffers[i]) s.arrayBuffer_ = 0;
                if (s.elementBuffer_ == buffers[i]) s.elementBuffer_ = 0;
            }
        }
        s.below_.DeleteBuffers(n, buffers);
    }
    static void GL_APIENTRY clientActiveTexture(GLenum texture) {
        // Two texture units are tracked; any other value leaves the current selection in place.
        if (texture == GL_TEXTURE0 || texture == GL_TEXTURE1) self().clientTexture_ = texture == GL_TEXTURE1;
        self().below_.ClientActiveTexture(texture);
    }
    static void GL_APIENTRY enableClientState(GLenum array) {
        if (int i = self().arrayIndex(array); i >= 0) self().arrays_[i].enabled = true;
        self().below_.EnableClientState(array);
    }
    static void GL_APIENTRY disableClientState(GLenum array) {
        if (int i = self().arrayIndex(array); i >= 0) self().arrays_[i].enabled = false;
        self().below_.DisableClientState(array);
    }
    static void GL_APIENTRY vertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
        // A size or stride GL rejects leaves the earlier pointer in force, as a failed GL call
        // changes no state.
        if (size >= 2 && size <= 4 && stride >= 0) self().setPointer(kVertex, size, type, stride, pointer);
        self().below_.VertexPointer(size, type, stride, pointer);
    }
    static void GL_APIENTRY colorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
        if (size == 4 && stride >= 0) self().setPointer(kColor, size, type, stride, pointer);
        self().below_.ColorPointer(size, type, stride, pointer);
    }
    static void GL_APIENTRY normalPointer(GLenum type, GLsizei stride, const void* pointer) {
        // Normals have no size argument: they are always three components.
        if (stride >= 0) self().setPointer(kNormal, 3, type, stride, pointer);
        self().below_.NormalPointer(type, stride, pointer);
    }
    static void GL_APIENTRY texCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
        CheckingGL& s = self();
        if (size >= 2 && size <= 4 && stride >= 0)
            s.setPointer(s.clientTexture_ ? kTexCoord1 : kTexCoord0, size, type, stride, pointer);
        s.below_.TexCoordPointer(size, type, stride, pointer);
    }
    static void GL_APIENTRY drawArrays(GLenum mode, GLint first, GLsizei count) {
        // The range is inclusive, so first 4 with count 6 reads vertices 4 to 9. Widening before
        // the sum avoids signed overflow. A negative first or an empty count is forwarded without
        // counting as a checked draw.
        if (first >= 0 && count > 0) self().readVertices(uint64_t(first), uint64_t(first) + uint64_t(count) - 1);
        self().below_.DrawArrays(mode, first, count);
    }
    static void GL_APIENTRY drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
        CheckingGL& s = self();
        // Index types other than bytes and shorts get size 0, which skips the checks and leaves
        // the call to the table below.
        const uint64_t size = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 0;
        if (count > 0 && size) {
            const uint64_t bytes = uint64_t(count) * size;
            const auto* list = static_cast<const uint8_t*>(indices);
            if (s.elementBuffer_) {
                std::vector<uint8_t>& b = s.buffers_[s.elementBuffer_];
                // With an element buffer bound, indices is a byte offset, and the list is taken
                // from the shadow copy instead of client memory.
                const uint64_t offset = reinterpret_cast<uintptr_t>(indices);
                if (offset + bytes > b.size()) fail("an index list past its buffer's end");
                list = b.data() + offset;
            } else {
                s.read(indices, bytes, "index list without indices");
            }
            // count is above zero here, so both bounds are set by the loop. Indices 7, 3, 5 give
            // low 3 and high 7, and readVertices then covers all of 3 to 7, including vertices the
            // list does not name.
            uint64_t low = UINT64_MAX, high = 0;
            for (GLsizei i = 0; i < count; ++i) {
                uint64_t index = list[i];
                if (size == 2) {
                    uint16_t v;
                    // The list may start at an odd address, so a short is copied out rather than
                    // read through a cast pointer.
                    std::memcpy(&v, list + 2 * i, 2);
                    index = v;
                }
                low = std::min(low, index);
                high = std::max(high, index);
            }
            s.readVertices(low, high);
        }
        s.below_.DrawElements(mode, count, type, indices);
    }
    static void GL_APIENTRY pixelStorei(GLenum pname, GLint param) {
        // Only these alignments are legal in GL; anything else must not disturb the value
        // imageSize uses.
        const bool valid = param == 1 || param == 2 || param == 4 || param == 8;
        if (valid && pname == GL_UNPACK_ALIGNMENT) self().unpackAlignment_ = param;
        if (valid && pname == GL_PACK_ALIGNMENT) self().packAlignment_ = param;
        self().below_.PixelStorei(pname, param);
    }
    static void GL_APIENTRY texImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                                       GLint border, GLenum format, GLenum type, const void* pixels) {
        CheckingGL& s = self();
        // A null pointer only sizes the texture.
        if (pixels) s.read(pixels, imageSize(width, height, pixelSize(format, type), s.unpackAlignment_), "pixels");
        s.below_.TexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
    }
    static void GL_APIENTRY texSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                          GLsizei height, GLenum format, GLenum type, const void* pixels) {
        CheckingGL& s = self();
        // Unlike texImage2D, null is not allowed here unless the computed size is zero, as it is
        // for an empty rectangle or a refused format and type pair.
        s.read(pixels, imageSize(width, height, pixelSize(format, type), s.unpackAlignment_), "sub-image without pixels");
        s.below_.TexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
    }
    static void GL_APIENTRY compressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                                 GLsizei height, GLint border, GLsizei imageSize, const void* data) {
        // The caller states the byte count. The parameter hides the static imageSize function
        // within this method.
        if (imageSize > 0) self().read(data, uint64_t(imageSize), "compressed texture without data");
        self().below_.CompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
    }
    static void GL_APIENTRY readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                       void* pixels) {
        CheckingGL& s = self();
        const uint64_t n = imageSize(width, height, pixelSize(format, type), s.packAlignment_);
        // The driver writes every byte: so does this, before the answer below.
        if (n) {
            if (!pixels) fail("a read-back into no buffer");
            if (n > kMostBytes) fail("a read-back larger than any buffer");
            // Filling the whole range, padding between rows included, exposes a destination that
            // is too short for the current pack alignment. The fill comes before the forwarded
            // call so that it does not overwrite what that call stores.
            std::memset(pixels, 0x5A, static_cast<size_t>(n));
        }
        s.below_.ReadPixels(x, y, width, height, format, type, pixels);
    }
    static void GL_APIENTRY loadMatrixf(const GLfloat* m) {
        self().read(m, 16 * sizeof(GLfloat), "matrix");
        self().below_.LoadMatrixf(m);
    }
    static void GL_APIENTRY multMatrixf(const GLfloat* m) {
        self().read(m, 16 * sizeof(GLfloat), "matrix");
        self().below_.MultMatrixf(m);
    }
    static void GL_APIENTRY texParameteriv(GLenum target, GLenum pname, const GLint* params) {
        // The crop rectangle is four integers; every other name is treated as taking one.
        self().read(params, (pname == GL_TEXTURE_CROP_RECT_OES ? 4 : 1) * sizeof(GLint), "texture parameters");
        self().below_.TexParameteriv(target, pname, params);
    }

    static inline CheckingGL* active_ = nullptr;
    GLDispatch below_{};
    GLDispatch table_{};
    const GLDispatch* previous_ = nullptr;
    std::array<Array, kArrays> arrays_{};
    bool clientTexture_ = false;
    GLuint arrayBuffer_ = 0, elementBuffer_ = 0;
    // Holds full contents, not just sizes, because index lists in a buffer have to be decoded at
    // draw time.
    std::map<GLuint, std::vector<uint8_t>> buffers_;
    // Four is GL's initial value for both alignments.
    GLint unpackAlignment_ = 4, packAlignment_ = 4;
    size_t bytesRead_ = 0;
    int draws_ = 0;
    uint8_t scratch_[4096];
    volatile uint8_t sink_ = 0;
};
