/*
 * Each listed function gets its own THook, which holds the real entry point and a wrapper of the
 * same signature. Constructing a CGLCallCounter puts the wrappers in libepoxy's pointers and notes
 * the running total; a wrapped call adds one and forwards, and the destructor puts the real entry
 * points back. Addresses are looked up during construction, so the OpenGL context should exist by
 * then.
 */
#pragma once
// Counts the OpenGL calls a stretch of code makes, by pointing libepoxy's entry
// points at counting wrappers while a CGLCallCounter lives (main thread only).
#include <cstdint>
#include <type_traits>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace glcount {

// One total shared by all hooks and counters. It is never reset, which is why a counter works with
// differences.
inline uint64_t& calls()
{
    static uint64_t count = 0;
    return count;
}

// Slot is the address of a libepoxy function pointer. Removing one pointer level gives the
// function pointer type: for glClear, void (**)(GLbitfield) becomes void (*)(GLbitfield), which
// the specialization below splits into result and arguments.
template <auto* Slot, typename Function = std::remove_pointer_t<decltype(Slot)>>
struct THook;

template <auto* Slot, typename Result, typename... Arguments>
struct THook<Slot, Result (*)(Arguments...)> {
    // Separate for each Slot, so two functions with the same signature don't share it.
    static inline Result (*real)(Arguments...) = nullptr;

    static Result call(Arguments... arguments)
    {
        ++calls();
        return real(arguments...);
    }
    // The driver's own entry point: libepoxy's first-call stub would put
    // itself back in the slot.
    static void install(const char* name)
    {
        // Already hooked, by another living counter for instance. Going on could save the wrapper
        // as its own target when the lookup finds nothing, and the call would then recurse without
        // end.
        if (*Slot == &call)
            return;
        void* resolved = SDL_GL_GetProcAddress(name);
        real = resolved ? reinterpret_cast<Result (*)(Arguments...)>(resolved) : *Slot;
        *Slot = &call;
    }
    static void remove()
    {
        // A slot that no longer holds the wrapper is left as it is, so removing twice does no
        // harm.
        if (*Slot == &call)
            *Slot = real;
    }
};

} // namespace glcount

// Every OpenGL function the device layer calls.
#define VELMORA_GL_FUNCTIONS(X)                                                                                                      \
    X(glActiveTexture) X(glAttachShader) X(glBeginQuery) X(glBindAttribLocation) X(glBindBuffer) X(glBindFragDataLocation)           \
    X(glBindFramebuffer) X(glBindRenderbuffer) X(glBindSampler) X(glBindTexture) X(glBindVertexArray) X(glBlendEquation)             \
    X(glBlendFunc) X(glBlitFramebuffer) X(glBufferData) X(glBufferSubData) X(glCheckFramebufferStatus) X(glClear) X(glClearColor)   \
    X(glClearDepth) X(glClearStencil) X(glColorMask) X(glCompileShader) X(glCompressedTexImage2D) X(glCompressedTexSubImage2D)      \
    X(glCreateProgram) X(glCreateShader) X(glCullFace) X(glDeleteBuffers) X(glDeleteFramebuffers) X(glDeleteProgram)                \
    X(glDeleteQueries) X(glDeleteRenderbuffers) X(glDeleteSamplers) X(glDeleteShader) X(glDeleteTextures) X(glDeleteVertexArrays)   \
    X(glDepthFunc) X(glDepthMask) X(glDepthRange) X(glDisable) X(glDisableVertexAttribArray) X(glDrawArrays) X(glDrawBuffer)        \
    X(glDrawElements) X(glDrawRangeElementsBaseVertex) X(glEnable) X(glEnableVertexAttribArray) X(glEndQuery) X(glFlush)            \
    X(glFramebufferRenderbuffer) X(glFramebufferTexture2D) X(glFrontFace) X(glGenBuffers) X(glGenFramebuffers) X(glGenQueries)      \
    X(glGenRenderbuffers) X(glGenSamplers) X(glGenTextures) X(glGenVertexArrays) X(glGenerateMipmap) X(glGetActiveUniform)          \
    X(glGetAttribLocation) X(glGetCompressedTexImage) X(glGetError) X(glGetIntegerv) X(glGetProgramiv) X(glGetQueryObjectuiv)       \
    X(glGetShaderiv) X(glGetString) X(glGetTexImage) X(glGetUniformLocation) X(glLinkProgram) X(glPixelStorei) X(glPolygonMode)     \
    X(glReadBuffer) X(glReadPixels) X(glRenderbufferStorage) X(glRenderbufferStorageMultisample) X(glSamplerParameterf)             \
    X(glSamplerParameterfv) X(glSamplerParameteri) X(glScissor) X(glShaderSource) X(glStencilFunc) X(glStencilMask) X(glStencilOp)  \
    X(glTexImage2D) X(glTexParameteri) X(glTexParameteriv) X(glTexSubImage2D) X(glUniform1f) X(glUniform1i) X(glUniform4f)          \
    X(glUniform4fv) X(glUniform4i) X(glUniformMatrix4fv) X(glUseProgram) X(glVertexAttrib4f) X(glVertexAttribPointer) X(glViewport)

class CGLCallCounter {
public:
    CGLCallCounter()
    {
// libepoxy defines the gl names as macros, but an operand of # or ## is not expanded first:
// glClear yields THook<&epoxy_glClear>::install("glClear").
#define VELMORA_INSTALL_GL_HOOK(name) glcount::THook<&epoxy_##name>::install(#name);
        VELMORA_GL_FUNCTIONS(VELMORA_INSTALL_GL_HOOK)
#undef VELMORA_INSTALL_GL_HOOK
        start = glcount::calls();
    }
    ~CGLCallCounter()
    {
#define VELMORA_REMOVE_GL_HOOK(name) glcount::THook<&epoxy_##name>::remove();
        VELMORA_GL_FUNCTIONS(VELMORA_REMOVE_GL_HOOK)
#undef VELMORA_REMOVE_GL_HOOK
    }
    // A copy's destructor would unhook the functions while the original was still counting.
    CGLCallCounter(const CGLCallCounter&) = delete;
    CGLCallCounter& operator=(const CGLCallCounter&) = delete;

    // Calls since the counter was made.
    uint64_t calls() const { return glcount::calls() - start; }

private:
    // The total at construction: with 500 here and 620 now, calls() answers 120.
    uint64_t start = 0;
};
