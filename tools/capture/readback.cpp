#include "tools/capture/readback.h"

#include <cstring>
#include <string>

#include "gl/gl_api.h"
#include "platform/services.h"

// The buffer-object entry points, kept apart from the show's own table.
namespace {
struct BufferCalls {
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLMAPBUFFERPROC mapBuffer = nullptr;
    PFNGLUNMAPBUFFERPROC unmapBuffer = nullptr;
};
BufferCalls gl;

template <typename F>
bool lookUp(F& slot, const char* name) {
    void* p = glProcLookup(name);
    if (!p) p = glProcLookup((std::string(name) + "ARB").c_str());
    slot = reinterpret_cast<F>(p);
    return p != nullptr;
}
}  // namespace

bool FrameReadback::open(int width, int height, std::string& error) {
    bool found = lookUp(gl.genBuffers, "glGenBuffers") & lookUp(gl.deleteBuffers, "glDeleteBuffers") &
                 lookUp(gl.bindBuffer, "glBindBuffer") & lookUp(gl.bufferData, "glBufferData") &
                 lookUp(gl.mapBuffer, "glMapBuffer") & lookUp(gl.unmapBuffer, "glUnmapBuffer");
    if (!found) {
        error = "the OpenGL driver has no pixel-buffer objects";
        return false;
    }
    width_ = width;
    height_ = height;
    gl.genBuffers(slots, buffers_);
    for (unsigned b : buffers_) {
        gl.bindBuffer(GL_PIXEL_PACK_BUFFER, b);
        gl.bufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(frameBytes()), nullptr, GL_STREAM_READ);
    }
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    head_ = count_ = 0;
    return true;
}

void FrameReadback::close() {
    if (buffers_[0] != 0) gl.deleteBuffers(slots, buffers_);
    std::memset(buffers_, 0, sizeof buffers_);
    count_ = 0;
}

void FrameReadback::request(int64_t frame) {
    frames_[head_] = frame;
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[head_]);
    // Packed RGB is what both writers take, rows still bottom first (PNG
    // rows are walked backwards, and ffmpeg flips the video); Mesa reads it
    // as fast as RGBA, and a quarter fewer bytes go through the queue and
    // the pipe.
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    head_ = (head_ + 1) % slots;
    count_ += 1;
}

int64_t FrameReadback::collect(uint8_t* destination) {
    int slot = (head_ - count_ + slots) % slots;
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[slot]);
    const void* pixels = gl.mapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (pixels) std::memcpy(destination, pixels, frameBytes());
    gl.unmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    count_ -= 1;
    return pixels ? frames_[slot] : -1;
}
