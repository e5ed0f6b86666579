// The frame benchmark's picture drawn with raw OpenGL in the game's own
// context, as the references the device layer is measured against: the
// lines in one buffer upload and one draw, or one draw per line; the
// billboards as one upload and one indexed draw; into a 1024 x 768 target
// that is shown as the device shows its back buffer. Beside them the debug
// lines alone, through the layer and raw.
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "engine/app/GameApplication.h"
#include "engine/render/DebugDraw.h"
#include "harness/AppHarness.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Window.h"

#include "frame_scene.h"

namespace {

// Draws the shared scene with plain OpenGL calls inside the game's context, to set beside the
// device layer's times. rawReference() checks that the game runs, makes its context current and
// only then builds the one CRawReference, whose program, buffers and framebuffer the benchmarks
// share. Each public drawing call saves OpenGL state in a CSavedGLState, sets its own through
// begin(), uploads and draws, and the saved state goes back when the call returns. The last two
// benchmarks time the lines alone, through the layer and raw, each pass ending in glFinish().
struct TRawVertex {
    float x, y, z;
    D3DCOLOR colour;
};

// Direct3D clip space has z from 0 to w, OpenGL from -w to w, hence 2z - w: z = 0 becomes -w and z
// = w stays w. The #version line has to come first, so the raw string starts with it directly
// after the bracket.
const char kVertexSource[] = R"(#version 330 core
in vec3 position;
in vec4 colour;
uniform mat4 viewProjection;
out vec4 vertexColour;
void main()
{
    gl_Position = viewProjection * vec4(position, 1.0);
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
    vertexColour = colour;
}
)";

const char kPixelSource[] = R"(#version 330 core
in vec4 vertexColour;
out vec4 pixel;
void main()
{
    pixel = vertexColour;
}
)";

// What the references change in the shared context, put back afterwards so
// that the layer finds OpenGL as it left it.
class CSavedGLState {
public:
    // An object of this class has to be made before the first state change in a scope; its
    // destructor then restores the values read here on every way out.
    CSavedGLState()
    {
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        for (size_t i = 0; i < std::size(kCapabilities); ++i)
            enabled[i] = glIsEnabled(kCapabilities[i]);
    }
    ~CSavedGLState()
    {
        glBindVertexArray(GLuint(vertexArray));
        glUseProgram(GLuint(program));
        // The array buffer binding is not part of the vertex array, so it is restored on its own;
        // the index buffer binding is, and comes back with the vertex array.
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glDepthFunc(GLenum(depthFunc));
        glPolygonMode(GL_FRONT_AND_BACK, GLenum(polygonMode[0]));
        glDepthMask(depthMask);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        for (size_t i = 0; i < std::size(kCapabilities); ++i)
            enabled[i] ? glEnable(kCapabilities[i]) : glDisable(kCapabilities[i]);
    }

private:
    static constexpr GLenum kCapabilities[] = {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST};
    GLint vertexArray = 0, program = 0, arrayBuffer = 0, drawFramebuffer = 0, readFramebuffer = 0, depthFunc = 0;
    GLint viewport[4] = {}, polygonMode[2] = {};
    GLboolean depthMask = GL_TRUE, colorMask[4] = {};
    GLboolean enabled[std::size(kCapabilities)] = {};
};

// The raw drawing objects, made once in the game's context.
class CRawReference {
public:
    CRawReference()
    {
        CSavedGLState saved;
        program = glCreateProgram();
        for (const auto& [type, source] : {std::pair{GL_VERTEX_SHADER, kVertexSource}, std::pair{GL_FRAGMENT_SHADER, kPixelSource}}) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        // Locations take effect at linking, so they are fixed before it; pointAttributes() relies
        // on 0 and 1.
        glBindAttribLocation(program, 0, "position");
        glBindAttribLocation(program, 1, "colour");
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        ready = linked == GL_TRUE;
        viewProjection = glGetUniformLocation(program, "viewProjection");

        glGenVertexArrays(1, &vertexArray);
        // While bound, the vertex array records the index buffer and the two enabled attributes
        // set below, so begin() gets them back by binding it.
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &lineBuffer);
        glGenBuffers(1, &quadBuffer);
        glGenBuffers(1, &quadIndices);
        const size_t quads = benchScene().billboards.size();
        std::vector<GLuint> indices;
        // Two triangles a quad, sharing corners 1 and 2. Quad 1 gives 4, 5, 6 and 6, 5, 7; 2,000
        // quads give 12,000 indices.
        for (GLuint quad = 0; quad < quads; ++quad)
            for (GLuint corner : {0u, 1u, 2u, 2u, 1u, 3u})
                indices.push_back(quad * 4 + corner);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLuint)), indices.data(), GL_STATIC_DRAW);
        indexCount = GLsizei(indices.size());
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);

        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(2, renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kBenchWidth, kBenchHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kBenchWidth, kBenchHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        ready = ready && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

        for (const TBenchLine& line : benchScene().lines) {
            lineVertices.push_back({line.a.x, line.a.y, line.a.z, line.colour});
            lineVertices.push_back({line.b.x, line.b.y, line.b.z, line.colour});
        }
    }

    bool isReady() const { return ready; }

    // The lines and billboards into the target, then shown in the window.
    void drawFrame(bool drawPerLine, SDL_Window* window)
    {
        CSavedGLState saved;
        begin();
        // Clearing obeys the write masks and the scissor test, so begin() must have set them
        // first. The colour is the 0xFF202830 that the game state clears to.
        glClearColor(0x20 / 255.0f, 0x28 / 255.0f, 0x30 / 255.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawLines(drawPerLine);
        drawBillboards();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        // The destination runs from height down to 0, which turns the picture over: row 0 of the
        // target lands at the top of the window. A drawable of another size gets it stretched.
        glBlitFramebuffer(0, 0, kBenchWidth, kBenchHeight, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(window);
    }

    // The lines alone, finished.
    void drawLinesOnly()
    {
        CSavedGLState saved;
        begin();
        drawLines(false);
        glFinish();
    }

private:
    void begin()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kBenchWidth, kBenchHeight);
        glUseProgram(program);
        glBindVertexArray(vertexArray);
        // Untransposed, the rows of m arrive as columns of the uniform, so matrix times vector in
        // the shader equals Direct3D's row vector times matrix.
        glUniformMatrix4fv(viewProjection, 1, GL_FALSE, &benchScene().camera.getViewProjection().m[0][0]);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST})
            glDisable(capability);
    }

    void pointAttributes(GLuint buffer)
    {
        // glVertexAttribPointer takes the buffer bound at that moment, so the binding comes first;
        // it also stays in place for the callers' glBufferData.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TRawVertex), nullptr);
        // The colour starts after three floats, at byte 12. On a little-endian machine a D3DCOLOR
        // lies in memory as blue, green, red, alpha, which GL_BGRA puts back in order: 0xFFFF0000
        // arrives as opaque red.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TRawVertex), reinterpret_cast<const void*>(12));
    }

    void drawLines(bool drawPerLine)
    {
        pointAttributes(lineBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lineVertices.size() * sizeof(TRawVertex)), lineVertices.data(), GL_STREAM_DRAW);
        if (!drawPerLine) {
            glDrawArrays(GL_LINES, 0, GLsizei(lineVertices.size()));
            return;
        }
        for (GLint first = 0; first < GLint(lineVertices.size()); first += 2)
            glDrawArrays(GL_LINES, first, 2);
    }

    // The quads as the batch places them: in the plane of the record's two
    // axes, sized by the record, in its colour.
    void drawBillboards()
    {
        quadVertices.clear();
        for (const TBillboard& billboard : benchScene().billboards) {
            const TPoint x = billboard.firstAxis * billboard.size, y = billboard.secondAxis * billboard.size;
            const TColor& c = billboard.colour;
            // Each channel is cut to a whole number, so 0.5 gives 127. Values must lie within 0 to
            // 1, or a channel would run into its neighbour; the scene keeps red in that range and
            // fixes the others.
            const D3DCOLOR colour = D3DCOLOR(c.a * 255) << 24 | D3DCOLOR(c.r * 255) << 16 | D3DCOLOR(c.g * 255) << 8 | D3DCOLOR(c.b * 255);
            // The index buffer counts on this corner order: its triangles are 0, 1, 2 and 2, 1, 3.
            for (const TPoint& corner : {billboard.position - x - y, billboard.position + x - y, billboard.position - x + y,
                                         billboard.position + x + y})
                quadVertices.push_back({corner.x, corner.y, corner.z, colour});
        }
        pointAttributes(quadBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quadVertices.size() * sizeof(TRawVertex)), quadVertices.data(), GL_STREAM_DRAW);
        // indexCount was fixed in the constructor, so the scene must keep its number of billboards
        // from then on.
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    }

    bool ready = false;
    GLuint program = 0, vertexArray = 0, lineBuffer = 0, quadBuffer = 0, quadIndices = 0, framebuffer = 0;
    GLuint renderbuffers[2] = {};
    GLint viewProjection = -1;
    GLsizei indexCount = 0;
    std::vector<TRawVertex> lineVertices, quadVertices;
};

CRawReference* rawReference(benchmark::State& state)
{
    if (!benchGameReady()) {
        state.SkipWithError("no 1024x768 offscreen device");
        return nullptr;
    }
    // The constructor below makes OpenGL calls, so the context has to be current before it first
    // runs. Later calls reuse the object, even one that is not ready.
    runningGame().app().getDevice()->makeCurrent();
    static CRawReference reference;
    if (!reference.isReady()) {
        state.SkipWithError("the raw OpenGL reference could not be made");
        return nullptr;
    }
    return &reference;
}

// Arg 0: the lines in one draw; 1: one draw per line.
void raw_frame(benchmark::State& state)
{
    CRawReference* reference = rawReference(state);
    if (!reference)
        return;
    SDL_Window* window = platform::getSdlWindow(runningGame().app().getWindow());
    for (auto _ : state)
        reference->drawFrame(state.range(0) != 0, window);
    // Worked out, not counted: one draw for the billboards plus one for the lines, or 10,000 + 1 =
    // 10,001.
    state.counters["draw_calls_per_frame"] = state.range(0) ? double(benchScene().lines.size() + 1) : 2.0;
}
BENCHMARK(raw_frame)->ArgName("draw_per_line")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scene's lines through the debug drawing and the device layer into the
// back buffer, finished.
void debug_lines_layer(benchmark::State& state)
{
    // Called for its checks and for making the context current, which glFinish() below needs.
    if (!rawReference(state))
        return;
    platform::Direct3DDevice9* device = runningGame().app().getDevice();
    const TBenchScene& scene = benchScene();
    const UINT64 drawsBefore = device->drawCallCount();
    for (auto _ : state) {
        for (const TBenchLine& line : scene.lines)
            drawColouredLine(line.a, line.b, line.colour);
        // Gathered lines have to be handed to OpenGL before glFinish(), or it would not wait for
        // them.
        device->flushGatheredDraws();
        glFinish();
    }
    state.counters["draw_calls"] = double(device->drawCallCount() - drawsBefore) / double(state.iterations());
}
BENCHMARK(debug_lines_layer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same lines raw: one buffer upload and one draw, finished.
void debug_lines_raw(benchmark::State& state)
{
    CRawReference* reference = rawReference(state);
    if (!reference)
        return;
    for (auto _ : state)
        reference->drawLinesOnly();
}
BENCHMARK(debug_lines_raw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
