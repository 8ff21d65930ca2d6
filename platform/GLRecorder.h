#pragma once
// A GL dispatch that records every call: how often each entry point was called
// and a text line per call, "glBindTexture(GL_TEXTURE_2D, 3)".
//
// The recorder installs itself when constructed and puts the previous table
// back when destroyed; one recorder is active at a time. Without a driver it
// answers on its own: glGen* hands out 1, 2, 3 ... per kind of object, the
// queries report what was set through it (bindings, viewport, scissor, matrix
// mode, enabled capabilities, renderbuffer storage; matrices read as
// identity; other queries answer 0 and flag GL_INVALID_ENUM), glGetError
// reports what setError queued or a bad argument, framebuffers are complete
// and drawing calls do nothing. With Mode::Forward every call goes on to the real driver and its
// answers are the driver's. With Record::Counts only the counts are kept: no
// line is formatted, so measuring through the recorder measures the caller.

#include "platform/GL.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class GLRecorder {
public:
    enum class Mode { Answer, Forward };
    enum class Record { Lines, Counts };

    explicit GLRecorder(Mode mode = Mode::Answer, Record record = Record::Lines);
    ~GLRecorder();
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    // One line per call, in order (none when only counting).
    const std::vector<std::string>& calls() const { return calls_; }
    // The lines joined with '\n'.
    std::string text() const;
    int count(GLEntry entry) const { return counts_[static_cast<size_t>(entry)]; }
    // By GL name ("glEnable"); 0 for a name that is not an entry point.
    int count(std::string_view name) const;
    int total() const { return total_; }
    bool countsOnly() const { return countsOnly_; }
    // Forgets calls and counts; the answering state stays.
    void clear();

    // The next glGetError answers this (answering mode only).
    void setError(GLenum error) { state_.error = error; }
    // What glCheckFramebufferStatusOES answers (answering mode only).
    void setFramebufferStatus(GLenum status) { state_.framebufferStatus = status; }

    // Called by the recording table; not for direct use.
    static GLRecorder* active() { return active_; }
    const GLDispatch& target() const { return *target_; }
    void record(GLEntry entry, std::string line);
    void record(GLEntry entry) {
        ++counts_[static_cast<size_t>(entry)];
        ++total_;
    }

    // State kept for answering without a driver.
    struct State {
        GLuint nextTexture = 1, nextBuffer = 1, nextFramebuffer = 1, nextRenderbuffer = 1;
        GLenum error = GL_NO_ERROR;
        GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE_OES;
        GLenum matrixMode = GL_MODELVIEW;
        int activeTexture = 0, clientActiveTexture = 0;
        std::array<GLuint, 2> boundTexture{};
        GLuint arrayBuffer = 0, elementBuffer = 0, framebuffer = 0, renderbuffer = 0;
        std::array<GLint, 4> viewport{0, 0, 320, 480};
        std::array<GLint, 4> scissor{0, 0, 320, 480};
        // Capabilities and client arrays; GL_TEXTURE_2D and
        // GL_TEXTURE_COORD_ARRAY are kept per texture unit (unit << 16 | cap).
        std::set<unsigned> enabled;
        struct Storage {
            GLenum format;
            GLsizei width, height;
        };
        std::map<GLuint, Storage> renderbufferStorage;
    };
    State& state() { return state_; }

private:
    static inline GLRecorder* active_ = nullptr;

    const GLDispatch* previous_ = nullptr;
    const GLDispatch* target_ = nullptr;
    std::vector<std::string> calls_;
    std::array<int, static_cast<size_t>(GLEntry::Count)> counts_{};
    int total_ = 0;
    bool countsOnly_ = false;
    State state_;
};
