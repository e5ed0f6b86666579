/*
 * Keeps a shadow copy of the Direct3D 9 drawing state and turns it into OpenGL state just before a
 * draw. Setters compare, store and mark what changed with dirty flags or version counters;
 * prepare() then sends the marked parts, picks a program that fits the state and uploads the
 * uniforms this program has not seen yet. Small draws from user memory can be copied into one
 * batch by gatherUserMemory and drawn later by flushGathered, which is why setters call
 * beforeChange ahead of altering state. Construction, drawing and releaseAll need a current OpenGL
 * context.
 */
#include "platform/Direct3DPipeline.h"

#include <algorithm>
#include <cstring>

#include <epoxy/gl.h>

#include "platform/Direct3DBuffer9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DShader9.h"
#include "platform/Direct3DTexture9.h"
#include "platform/Direct3DVertexDeclaration9.h"

namespace platform {

namespace {

D3DMATRIX identityMatrix()
{
    D3DMATRIX matrix{};
    for (int i = 0; i < 4; ++i)
        matrix.m[i][i] = 1.0f;
    return matrix;
}

// Row-vector convention, as in Direct3D: multiply(a, b) applies a first and b second. The sums
// rely on result starting at zero.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX result{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                result.m[row][column] += a.m[row][k] * b.m[k][column];
    return result;
}

// D3DCOLOR packs alpha in the top byte, then red, green and blue; the output order is red, green,
// blue, alpha. 0x80FF0000 gives {1, 0, 0, 0.502}.
void colorToFloats(D3DCOLOR color, float out[4])
{
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float(color >> 24) / 255.0f;
}

template <typename T, size_t N>
bool contains(const T (&values)[N], DWORD value)
{
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

// The Direct3D values start at 1, hence the index function - 1: D3DCMP_LESSEQUAL is 4 and reads
// entry 3, GL_LEQUAL. Values outside the range, 0 included, pass everything.
GLenum compareFunction(DWORD function)
{
    static const GLenum functions[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return function >= D3DCMP_NEVER && function <= D3DCMP_ALWAYS ? functions[function - 1] : GL_ALWAYS;
}

// The table follows the numeric order of the D3DBLEND values, so its entries must not be
// rearranged: D3DBLEND_SRCALPHA is 5 and reads entry 4, GL_SRC_ALPHA. Values beyond the table fall
// back to GL_ONE.
GLenum blendFactor(DWORD blend)
{
    static const GLenum factors[] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                     GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    return blend >= D3DBLEND_ZERO && blend <= D3DBLEND_SRCALPHASAT ? factors[blend - 1] : GL_ONE;
}

GLenum blendEquation(DWORD op)
{
    static const GLenum equations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return op >= D3DBLENDOP_ADD && op <= D3DBLENDOP_MAX ? equations[op - 1] : GL_FUNC_ADD;
}

// Direct3D's INCRSAT and DECRSAT clamp like GL_INCR and GL_DECR, while its plain INCR and DECR
// wrap round, so they map to the _WRAP operations at the end of the table.
GLenum stencilOperation(DWORD op)
{
    static const GLenum operations[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= D3DSTENCILOP_KEEP && op <= D3DSTENCILOP_DECR ? operations[op - 1] : GL_KEEP;
}

GLenum addressMode(DWORD mode)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR:
    // MIRRORONCE shares the repeating mirror; the two agree for coordinates from -1 to 1.
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// OpenGL folds the two Direct3D filters into one value. Anything but POINT and NONE counts as
// linear within a level, anisotropic filtering included; linear with mip filter POINT gives
// GL_LINEAR_MIPMAP_NEAREST. Without a mip filter the result must be a plain filter, so that only
// the base level is read.
GLenum minificationFilter(DWORD minFilter, DWORD mipFilter)
{
    const bool linear = minFilter != D3DTEXF_POINT && minFilter != D3DTEXF_NONE;
    if (mipFilter == D3DTEXF_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// How OpenGL reads an element type: components, type, normalised.
struct AttributeFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

AttributeFormat attributeFormat(uint8_t type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
        return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2:
        return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3:
        return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_D3DCOLOR:
        // GL_BGRA in place of a component count makes OpenGL swap the bytes of a D3DCOLOR, stored
        // as B, G, R, A, into red, green, blue, alpha. OpenGL accepts it for unsigned bytes only
        // together with normalisation.
        return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_UBYTE4:
        return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_SHORT2:
        return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4:
        return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N:
        return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2N:
        return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N:
        return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N:
        return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT4N:
        return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2:
        return {2, GL_HALF_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT16_4:
        return {4, GL_HALF_FLOAT, GL_FALSE};
    // FLOAT4 lands here, as does any type without a case of its own.
    default:
        return {4, GL_FLOAT, GL_FALSE};
    }
}

// The shader input an element feeds, VertexInput::Count for none.
VertexInput inputOf(const D3DVERTEXELEMENT9& element)
{
    // Most usages have a single shader input, so only usage index 0 feeds it. Colours have two,
    // diffuse and specular, and texture coordinates eight: TEXCOORD with index 3 feeds the input
    // at Texcoord0 + 3.
    const bool first = element.UsageIndex == 0;
    switch (element.Usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT:
        return first ? VertexInput::Position : VertexInput::Count;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return first ? VertexInput::BlendWeight : VertexInput::Count;
    case D3DDECLUSAGE_BLENDINDICES:
        return first ? VertexInput::BlendIndices : VertexInput::Count;
    case D3DDECLUSAGE_NORMAL:
        return first ? VertexInput::Normal : VertexInput::Count;
    case D3DDECLUSAGE_PSIZE:
        return first ? VertexInput::PointSize : VertexInput::Count;
    case D3DDECLUSAGE_COLOR:
        return element.UsageIndex == 0 ? VertexInput::Color : element.UsageIndex == 1 ? VertexInput::Specular : VertexInput::Count;
    case D3DDECLUSAGE_TEXCOORD:
        return element.UsageIndex < 8 ? VertexInput(int(VertexInput::Texcoord0) + element.UsageIndex) : VertexInput::Count;
    case D3DDECLUSAGE_TANGENT:
        return first ? VertexInput::Tangent : VertexInput::Count;
    case D3DDECLUSAGE_BINORMAL:
        return first ? VertexInput::Binormal : VertexInput::Count;
    default:
        return VertexInput::Count;
    }
}

// The gate for setRenderState and getRenderState: a state missing here is refused by both and
// never used as an index into renderStates. The two lists below are subsets of this one, and a
// state in neither of them is treated as fixed OpenGL state.
const DWORD kRenderStatesKnown[] = {
    D3DRS_ZENABLE,        D3DRS_FILLMODE,      D3DRS_SHADEMODE,       D3DRS_ZWRITEENABLE,     D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL,      D3DRS_SRCBLEND,      D3DRS_DESTBLEND,       D3DRS_CULLMODE,         D3DRS_ZFUNC,
    D3DRS_ALPHAREF,       D3DRS_ALPHAFUNC,     D3DRS_DITHERENABLE,    D3DRS_ALPHABLENDENABLE, D3DRS_FOGENABLE,
    D3DRS_SPECULARENABLE, D3DRS_FOGCOLOR,      D3DRS_FOGTABLEMODE,    D3DRS_FOGSTART,         D3DRS_FOGEND,
    D3DRS_FOGDENSITY,     D3DRS_RANGEFOGENABLE, D3DRS_STENCILENABLE,  D3DRS_STENCILFAIL,      D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS,    D3DRS_STENCILFUNC,   D3DRS_STENCILREF,      D3DRS_STENCILMASK,      D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR,  D3DRS_CLIPPING,      D3DRS_LIGHTING,        D3DRS_AMBIENT,          D3DRS_FOGVERTEXMODE,
    D3DRS_COLORVERTEX,    D3DRS_NORMALIZENORMALS, D3DRS_POINTSIZE,    D3DRS_POINTSIZE_MIN,    D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_POINTSIZE_MAX,  D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP,      D3DRS_SCISSORTESTENABLE,
};

// Render states that only feed uniforms of the programs.
const DWORD kUniformStates[] = {
    D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_FOGENABLE, D3DRS_FOGCOLOR,      D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART,        D3DRS_FOGEND,   D3DRS_FOGDENSITY, D3DRS_FOGVERTEXMODE, D3DRS_TEXTUREFACTOR, D3DRS_POINTSIZE,
};

// Uniform states that also choose the pixel finish of the program.
const DWORD kFinishStates[] = {
    D3DRS_ALPHATESTENABLE, D3DRS_ALPHAFUNC, D3DRS_FOGENABLE, D3DRS_FOGTABLEMODE, D3DRS_FOGVERTEXMODE,
};

// Serves the stage states as the list above serves the render states. D3DTSS_CONSTANT is the one
// that feeds a uniform; a change to any other makes the program be chosen again.
const DWORD kStageStatesKnown[] = {
    D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP,   D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
    D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTSS_COLORARG0, D3DTSS_ALPHAARG0, D3DTSS_RESULTARG, D3DTSS_CONSTANT,
};

// The largest user-memory draw that is gathered (larger ones gain nothing by
// waiting), and the most vertices gathered before they are drawn.
constexpr UINT kMaxGatheredDrawVertices = 1024;
constexpr UINT kMaxGatheredVertices = 65536;

// Compares bits, not values: 0.0 and -0.0 count as different, which costs no more than a needless
// update, and a matrix holding NaN still equals itself.
bool sameMatrix(const D3DMATRIX& a, const D3DMATRIX& b)
{
    return std::memcmp(&a, &b, sizeof(D3DMATRIX)) == 0;
}

// The default value of a vertex input a layout does not feed: opaque white
// for the diffuse colour, as in Direct3D, (0, 0, 0, 1) for the others.
float missingInputValue(GLuint location)
{
    return location == GLuint(VertexInput::Color) ? 1.0f : 0.0f;
}

} // namespace

// Creates the OpenGL objects that live as long as the pipeline. One vertex array is bound here and
// stays in use for the attribute and index bindings the pipeline caches.
Direct3DPipeline::Direct3DPipeline(Direct3DDevice9& owner)
    : device(owner), programs(owner), world(identityMatrix()), view(identityMatrix()), projection(identityMatrix()),
      vertexConstants(new float[kVertexShaderConstants * 4]()), pixelConstants(new float[kPixelShaderConstants * 4]())
{
    textureTransforms.fill(identityMatrix());
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &userVertices);
    glGenBuffers(1, &userIndices);
    glGenSamplers(GLsizei(samplers.size()), samplers.data());
    // Sampler object i stays on texture unit i. A bound sampler object overrides the filter and
    // wrap settings of the texture itself, so applySampler can change them without touching
    // textures.
    for (unsigned unit = 0; unit < samplers.size(); ++unit)
        glBindSampler(unit, samplers[unit]);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glFrontFace(GL_CCW);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributeSlots);
    // Caps the slots at the number of inputs the layer knows. As VertexInput::Count is then never
    // below attributeSlots, an element that feeds no input fails the range test in bindAttributes.
    attributeSlots = std::min(attributeSlots, int(VertexInput::Count));
    setAttributeDefaults();
}

void Direct3DPipeline::setAttributeDefaults()
{
    // Inputs without an array read these current values; a program reads
    // input i at location i, so they are set once.
    for (GLuint location = 0; location < GLuint(attributeSlots); ++location) {
        const float value = missingInputValue(location);
        glVertexAttrib4f(location, value, value, value, 1.0f);
    }
}

Direct3DPipeline::~Direct3DPipeline()
{
    releaseAll();
}

// Resets render, stage and sampler states to Direct3D's initial values; whatever is not named
// below becomes 0. Textures, streams, shaders, transforms and constants are left alone.
void Direct3DPipeline::setDefaults(bool depthBuffer)
{
    beforeChange();
    DWORD* rs = renderStates.data();
    renderStates.fill(0);
    rs[D3DRS_ZENABLE] = depthBuffer ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float-valued states are kept as the bit pattern of the float: 1.0f is stored as 0x3F800000.
    // The reading side must undo this with stateValueToFloat.
    rs[D3DRS_FOGEND] = floatToStateValue(1.0f);
    rs[D3DRS_FOGDENSITY] = floatToStateValue(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_POINTSIZE] = rs[D3DRS_POINTSIZE_MIN] = floatToStateValue(1.0f);
    rs[D3DRS_POINTSIZE_MAX] = floatToStateValue(64.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (DWORD stage = 0; stage < kTextureStageCount; ++stage) {
        auto& ts = stageStates[stage];
        ts.fill(0);
        // Only stage 0 starts active. pixelKey stops at the first disabled colour operation, so
        // the later stages add nothing until they are switched on in turn.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_COLORARG0] = ts[D3DTSS_ALPHAARG0] = ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        auto& ss = samplerStates[stage];
        ss.fill(0);
        ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
        samplerDirty[stage] = true;
    }
    // The arrays were written directly, past the setters, so everything that depends on them has
    // to be marked by hand.
    fixedStateDirty = programDirty = true;
    ++stateVersion;
}

// Returns false for an unknown state and true otherwise, even when nothing changes. The equality
// test comes before beforeChange, so setting a value again does not break up a gathered batch.
bool Direct3DPipeline::setRenderState(DWORD state, DWORD value)
{
    if (!contains(kRenderStatesKnown, state))
        return false;
    if (renderStates[state] == value)
        return true;
    // Must run before the write: vertices gathered so far belong to the old value and have to be
    // drawn with it.
    beforeChange();
    renderStates[state] = value;
    // A uniform state needs no OpenGL state call; raising stateVersion makes sendUniforms upload
    // it to each program when that program is next used.
    if (contains(kUniformStates, state))
        ++stateVersion;
    else
        fixedStateDirty = true;
    // These states also enter finishKey, so a new value may call for another program besides new
    // uniforms.
    if (contains(kFinishStates, state))
        programDirty = true;
    return true;
}

bool Direct3DPipeline::getRenderState(DWORD state, DWORD& value) const
{
    if (!contains(kRenderStatesKnown, state))
        return false;
    value = renderStates[state];
    return true;
}

bool Direct3DPipeline::setStageState(DWORD stage, DWORD type, DWORD value)
{
    if (stage >= kTextureStageCount || !contains(kStageStatesKnown, type))
        return false;
    if (stageStates[stage][type] == value)
        return true;
    beforeChange();
    stageStates[stage][type] = value;
    // The stage constant is a uniform. The other stage states can be part of the generated shader
    // halves, so they ask for a fresh program lookup.
    if (type == D3DTSS_CONSTANT)
        ++stateVersion;
    else
        programDirty = true;
    return true;
}

bool Direct3DPipeline::getStageState(DWORD stage, DWORD type, DWORD& value) const
{
    if (stage >= kTextureStageCount || !contains(kStageStatesKnown, type))
        return false;
    value = stageStates[stage][type];
    return true;
}

bool Direct3DPipeline::setSamplerState(DWORD sampler, DWORD type, DWORD value)
{
    // Sampler state types begin at 1, so 0 is refused along with types past the end of the array.
    if (sampler >= kTextureStageCount || type == 0 || type >= kSamplerStateCount)
        return false;
    if (samplerStates[sampler][type] != value) {
        beforeChange();
        samplerStates[sampler][type] = value;
        samplerDirty[sampler] = true;
    }
    return true;
}

bool Direct3DPipeline::getSamplerState(DWORD sampler, DWORD type, DWORD& value) const
{
    if (sampler >= kTextureStageCount || type == 0 || type >= kSamplerStateCount)
        return false;
    value = samplerStates[sampler][type];
    return true;
}

// The slot holds a reference of its own to the texture; null empties it. The stage must be below
// kTextureStageCount, as it is used directly as an index.
void Direct3DPipeline::setTexture(DWORD stage, Direct3DTexture9* texture)
{
    Direct3DTexture9*& slot = textures[stage];
    if (slot == texture)
        return;
    beforeChange();
    // The fixed pixel half depends on whether a stage has a texture, not on which one. Swapping
    // one texture for another keeps the program; going to or from null does not.
    if (!slot != !texture)
        programDirty = true;
    if (texture)
        texture->AddRef();
    if (slot)
        slot->Release();
    slot = texture;
    textureDirty[stage] = true;
}

// Takes the world, view, projection and eight texture matrices and answers false for any other
// state. An unchanged matrix returns early, so it neither ends a batch nor causes an upload.
bool Direct3DPipeline::setTransform(DWORD state, const D3DMATRIX& matrix)
{
    D3DMATRIX* target = nullptr;
    if (state == D3DTS_WORLD)
        target = &world;
    else if (state == D3DTS_VIEW)
        target = &view;
    else if (state == D3DTS_PROJECTION)
        target = &projection;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        target = &textureTransforms[state - D3DTS_TEXTURE0];
    else
        return false;
    if (sameMatrix(*target, matrix))
        return true;
    beforeChange();
    *target = matrix;
    // Texture transforms feed no uniform of the layer's programs.
    if (state < D3DTS_TEXTURE0 || state > D3DTS_TEXTURE7)
        ++transformVersion;
    return true;
}

bool Direct3DPipeline::getTransform(DWORD state, D3DMATRIX& matrix) const
{
    if (state == D3DTS_WORLD)
        matrix = world;
    else if (state == D3DTS_VIEW)
        matrix = view;
    else if (state == D3DTS_PROJECTION)
        matrix = projection;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        matrix = textureTransforms[state - D3DTS_TEXTURE0];
    else
        return false;
    return true;
}

// Only stores the rectangle. applyFixedState sends it, and only while the scissor test is enabled.
void Direct3DPipeline::setScissor(const RECT& rect)
{
    if (std::memcmp(&rect, &scissorRect, sizeof rect) == 0)
        return;
    beforeChange();
    scissorRect = rect;
    fixedStateDirty = true;
}

void Direct3DPipeline::setViewport(const D3DVIEWPORT9& vp)
{
    // While viewportVersion is still 1 or lower the comparison is skipped, so a viewport equal to
    // the stored one reaches OpenGL all the same.
    if (viewportVersion > 1 && std::memcmp(&vp, &viewport, sizeof vp) == 0)
        return;
    beforeChange();
    viewport = vp;
    // Rows are kept top first, so Direct3D's y is OpenGL's.
    glViewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
    glDepthRange(vp.MinZ, vp.MaxZ);
    ++viewportVersion;
}

// The slot keeps a reference to the buffer plus a copy of its OpenGL name and size, which
// bindAttributes and streamsHold read later. The stream must be below kVertexStreamCount.
void Direct3DPipeline::setStream(UINT stream, Direct3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    Stream& slot = streams[stream];
    const unsigned glBuffer = buffer ? buffer->glBuffer() : 0u;
    // The OpenGL name is compared as well because prepareUserMemory puts userVertices into a slot
    // whose buffer is null. Comparing buffers alone would let endUserMemory take such a slot for
    // an empty one.
    if (slot.buffer == buffer && slot.glBuffer == glBuffer && slot.offset == offset && slot.stride == stride)
        return;
    beforeChange();
    if (buffer)
        buffer->AddRef();
    if (slot.buffer)
        slot.buffer->Release();
    slot = {buffer, glBuffer, buffer ? UINT64(buffer->size()) : 0u, offset, stride};
    attributesDirty = true;
}

// Marks nothing dirty: prepare() looks at indexBuffer on each call, and bindIndexBuffer skips a
// buffer that is already bound.
void Direct3DPipeline::setIndices(Direct3DIndexBuffer9* buffer)
{
    if (buffer == indexBuffer)
        return;
    beforeChange();
    if (buffer)
        buffer->AddRef();
    if (indexBuffer)
        indexBuffer->Release();
    indexBuffer = buffer;
}

// Selects a vertex layout by FVF code. The declaration for a code is built on first use and kept
// in fvfDeclarations, which holds its reference until abandon(), so later switches to the same
// code only look it up.
bool Direct3DPipeline::setFVF(DWORD fvf)
{
    if (fvf == fvfCode && !declaration)
        return true;
    beforeChange();
    // Code 0 clears the FVF but leaves an explicit declaration in force.
    if (fvf == 0) {
        fvfCode = 0;
        programDirty = attributesDirty = true;
        return true;
    }
    if (!fvfDeclarations.count(fvf)) {
        D3DVERTEXELEMENT9 elements[MAX_FVF_DECL_SIZE];
        Direct3DVertexDeclaration9* made = nullptr;
        // The declaration is made before the current layout is touched, so a code that cannot be
        // turned into one returns false with the old layout still set.
        if (FAILED(D3DXDeclaratorFromFVF(fvf, elements)) || FAILED(device.CreateVertexDeclaration(elements, &made)))
            return false;
        fvfDeclarations[fvf] = made;
    }
    // Has to come before fvfCode is stored, since setDeclaration resets it to 0.
    setDeclaration(nullptr);
    fvfCode = fvf;
    programDirty = attributesDirty = true;
    return true;
}

void Direct3DPipeline::setDeclaration(Direct3DVertexDeclaration9* layout)
{
    // Setting null while an FVF is active is not a repeat, even though declaration is null
    // already: it must go on to clear the FVF code.
    if (layout == declaration && (layout || fvfCode == 0))
        return;
    beforeChange();
    if (layout)
        layout->AddRef();
    if (declaration)
        declaration->Release();
    declaration = layout;
    fvfCode = 0;
    programDirty = attributesDirty = true;
}

void Direct3DPipeline::setVertexShader(Direct3DVertexShader9* shader)
{
    if (shader == vertexShader)
        return;
    beforeChange();
    if (shader)
        shader->AddRef();
    if (vertexShader)
        vertexShader->Release();
    vertexShader = shader;
    programDirty = true;
    // The vertex fog uniform depends on whether a vertex shader is set (see fogModes), so the
    // state uniforms are stale too. setPixelShader needs no such step, as fogModes does not look
    // at the pixel shader.
    ++stateVersion;
}

void Direct3DPipeline::setPixelShader(Direct3DPixelShader9* shader)
{
    if (shader == pixelShader)
        return;
    beforeChange();
    if (shader)
        shader->AddRef();
    if (pixelShader)
        pixelShader->Release();
    pixelShader = shader;
    programDirty = true;
}

// start and count are in registers of four floats. A null pointer or a range past the end is
// refused whole, with nothing written; a count of 0 within range succeeds and changes nothing.
bool Direct3DPipeline::setVertexConstants(UINT start, const float* data, UINT count)
{
    // The sum is taken in 64 bits: in 32 bits, start 0xFFFFFFFF with count 1 would wrap to 0 and
    // pass.
    if (!data || UINT64(start) + count > kVertexShaderConstants)
        return false;
    const size_t bytes = size_t(count) * 4 * sizeof(float);
    if (std::memcmp(&vertexConstants[size_t(start) * 4], data, bytes) == 0)
        return true;
    beforeChange();
    std::memcpy(&vertexConstants[size_t(start) * 4], data, bytes);
    ++vertexConstantVersion;
    return true;
}

bool Direct3DPipeline::setPixelConstants(UINT start, const float* data, UINT count)
{
    if (!data || UINT64(start) + count > kPixelShaderConstants)
        return false;
    const size_t bytes = size_t(count) * 4 * sizeof(float);
    if (std::memcmp(&pixelConstants[size_t(start) * 4], data, bytes) == 0)
        return true;
    beforeChange();
    std::memcpy(&pixelConstants[size_t(start) * 4], data, bytes);
    ++pixelConstantVersion;
    return true;
}

// The layout draws use: an explicit declaration wins, then the one cached for the FVF code, else
// null. The caller gets no reference of its own.
Direct3DVertexDeclaration9* Direct3DPipeline::currentDeclaration() const
{
    if (declaration)
        return declaration;
    const auto found = fvfDeclarations.find(fvfCode);
    return fvfCode && found != fvfDeclarations.end() ? found->second : nullptr;
}

// Tells whether vertices first to first + count - 1 lie inside the bound buffers for every element
// of the layout. No layout means false; a count of 0 needs no data and is true.
bool Direct3DPipeline::streamsHold(UINT64 first, UINT64 count) const
{
    const Direct3DVertexDeclaration9* layout = currentDeclaration();
    if (!layout)
        return false;
    if (count == 0)
        return true;
    for (const D3DVERTEXELEMENT9& element : layout->elements()) {
        const Stream& stream = streams[element.Stream];
        if (!stream.glBuffer)
            return false;
        // Measures to the end of the element in the last vertex, not to the end of the stride. A
        // FLOAT3 at offset 0 with stride 24 and 3 vertices from 0 ends at 2 * 24 + 12 = 60, so a
        // 60-byte buffer is enough. The arithmetic is 64-bit to keep large starts from wrapping.
        const UINT64 end = stream.offset + (first + count - 1) * stream.stride + element.Offset + declTypeSize(element.Type);
        if (end > stream.size)
            return false;
    }
    return true;
}

// Translates the stored render states into OpenGL terms without making any OpenGL call;
// applyFixedState compares the result with what was sent last.
Direct3DPipeline::FixedState Direct3DPipeline::wantedFixedState() const
{
    const DWORD* rs = renderStates.data();
    FixedState state{};
    state.depthTest = rs[D3DRS_ZENABLE] != 0;
    state.depthMask = rs[D3DRS_ZWRITEENABLE] != 0;
    state.depthFunc = compareFunction(rs[D3DRS_ZFUNC]);
    state.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    state.blendSource = blendFactor(rs[D3DRS_SRCBLEND]);
    state.blendDestination = blendFactor(rs[D3DRS_DESTBLEND]);
    state.blendEquation = blendEquation(rs[D3DRS_BLENDOP]);
    // Direct3D's clockwise front faces are OpenGL's counter-clockwise ones in
    // the layer's top-first rows.
    state.cull = rs[D3DRS_CULLMODE] != D3DCULL_NONE;
    // With GL_CCW as the front face, D3DCULL_CW drops front faces and D3DCULL_CCW, the default,
    // drops back faces.
    state.cullFace = rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK;
    const DWORD fill = rs[D3DRS_FILLMODE];
    state.polygonMode = fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    state.colorMask = {(mask & D3DCOLORWRITEENABLE_RED) != 0, (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                       (mask & D3DCOLORWRITEENABLE_BLUE) != 0, (mask & D3DCOLORWRITEENABLE_ALPHA) != 0};
    state.stencilTest = rs[D3DRS_STENCILENABLE] != 0;
    state.stencilFunc = compareFunction(rs[D3DRS_STENCILFUNC]);
    state.stencilRef = GLint(rs[D3DRS_STENCILREF]);
    state.stencilMask = rs[D3DRS_STENCILMASK];
    state.stencilFail = stencilOperation(rs[D3DRS_STENCILFAIL]);
    state.stencilDepthFail = stencilOperation(rs[D3DRS_STENCILZFAIL]);
    state.stencilPass = stencilOperation(rs[D3DRS_STENCILPASS]);
    state.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK];
    state.scissorTest = rs[D3DRS_SCISSORTESTENABLE] != 0;
    state.scissor = state.scissorTest ? scissorRect : RECT{0, 0, 0, 0};
    return state;
}

// Sends only the differences from sentFixedState, or everything when fixedStateKnown is false.
// Code that changes one of these OpenGL states elsewhere must call invalidateFixedState, or the
// comparison here will skip a call that is needed.
void Direct3DPipeline::applyFixedState()
{
    const FixedState want = wantedFixedState();
    const FixedState& sent = sentFixedState;
    const bool all = !fixedStateKnown;
    auto toggle = [](GLenum capability, bool on) { on ? glEnable(capability) : glDisable(capability); };
    if (all || want.depthTest != sent.depthTest)
        toggle(GL_DEPTH_TEST, want.depthTest);
    if (all || want.depthMask != sent.depthMask)
        glDepthMask(want.depthMask ? GL_TRUE : GL_FALSE);
    if (all || want.depthFunc != sent.depthFunc)
        glDepthFunc(want.depthFunc);
    if (all || want.blend != sent.blend)
        toggle(GL_BLEND, want.blend);
    // Values that share one OpenGL call are compared as a group, because the call sets them
    // together.
    if (all || want.blendSource != sent.blendSource || want.blendDestination != sent.blendDestination)
        glBlendFunc(want.blendSource, want.blendDestination);
    if (all || want.blendEquation != sent.blendEquation)
        glBlendEquation(want.blendEquation);
    if (all || want.cull != sent.cull)
        toggle(GL_CULL_FACE, want.cull);
    if (all || want.cullFace != sent.cullFace)
        glCullFace(want.cullFace);
    if (all || want.polygonMode != sent.polygonMode)
        glPolygonMode(GL_FRONT_AND_BACK, want.polygonMode);
    if (all || want.colorMask != sent.colorMask)
        glColorMask(want.colorMask[0], want.colorMask[1], want.colorMask[2], want.colorMask[3]);
    if (all || want.stencilTest != sent.stencilTest)
        toggle(GL_STENCIL_TEST, want.stencilTest);
    if (all || want.stencilFunc != sent.stencilFunc || want.stencilRef != sent.stencilRef || want.stencilMask != sent.stencilMask)
        glStencilFunc(want.stencilFunc, want.stencilRef, want.stencilMask);
    if (all || want.stencilFail != sent.stencilFail || want.stencilDepthFail != sent.stencilDepthFail || want.stencilPass != sent.stencilPass)
        glStencilOp(want.stencilFail, want.stencilDepthFail, want.stencilPass);
    if (all || want.stencilWriteMask != sent.stencilWriteMask)
        glStencilMask(want.stencilWriteMask);
    if (all || want.scissorTest != sent.scissorTest)
        toggle(GL_SCISSOR_TEST, want.scissorTest);
    // std::max turns an inverted rectangle into an empty one, since glScissor rejects negative
    // sizes and would leave the old rectangle in place.
    if (want.scissorTest && (all || std::memcmp(&want.scissor, &sent.scissor, sizeof(RECT)) != 0))
        glScissor(want.scissor.left, want.scissor.top, std::max(0, want.scissor.width()), std::max(0, want.scissor.height()));
    sentFixedState = want;
    fixedStateKnown = true;
    fixedStateDirty = false;
}

void Direct3DPipeline::applySampler(DWORD sampler)
{
    const auto& ss = samplerStates[sampler];
    const GLuint object = samplers[sampler];
    glSamplerParameteri(object, GL_TEXTURE_WRAP_S, GLint(addressMode(ss[D3DSAMP_ADDRESSU])));
    glSamplerParameteri(object, GL_TEXTURE_WRAP_T, GLint(addressMode(ss[D3DSAMP_ADDRESSV])));
    glSamplerParameteri(object, GL_TEXTURE_WRAP_R, GLint(addressMode(ss[D3DSAMP_ADDRESSW])));
    glSamplerParameteri(object, GL_TEXTURE_MAG_FILTER, ss[D3DSAMP_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(object, GL_TEXTURE_MIN_FILTER, GLint(minificationFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER])));
    glSamplerParameterf(object, GL_TEXTURE_LOD_BIAS, stateValueToFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
    // MAXMIPLEVEL names the most detailed level that may be used, which makes it a lower bound on
    // the level of detail: with 2, levels 0 and 1 are not sampled.
    glSamplerParameterf(object, GL_TEXTURE_MIN_LOD, float(ss[D3DSAMP_MAXMIPLEVEL]));
    float border[4];
    colorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(object, GL_TEXTURE_BORDER_COLOR, border);
    samplerDirty[sampler] = false;
}

// Sampler objects are changed by name and need no active unit, so that step comes first and does
// not depend on the texture having changed.
void Direct3DPipeline::bindTextures()
{
    for (unsigned stage = 0; stage < kTextureStageCount; ++stage) {
        if (samplerDirty[stage])
            applySampler(stage);
        if (!textureDirty[stage])
            continue;
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(GL_TEXTURE_2D, textures[stage] ? textures[stage]->glTexture() : 0);
        textureDirty[stage] = false;
    }
}

FixedVertexKey Direct3DPipeline::vertexKey() const
{
    FixedVertexKey key;
    const Direct3DVertexDeclaration9* layout = currentDeclaration();
    key.preTransformed = layout && layout->isPreTransformed();
    // The upper half of TEXCOORDINDEX carries Direct3D's coordinate generation flags; the mask
    // keeps the set number, so 0x10001 selects set 1.
    for (unsigned stage = 0; stage < kTextureStageCount; ++stage)
        key.coordinateSet[stage] = uint8_t(stageStates[stage][D3DTSS_TEXCOORDINDEX] & 7);
    return key;
}

// Describes the fixed-function stages for the program cache. Stages from the first disabled one
// onwards keep their default values, so differences in states that have no effect do not lead to
// separate shaders.
FixedPixelKey Direct3DPipeline::pixelKey() const
{
    FixedPixelKey key;
    for (unsigned stage = 0; stage < kTextureStageCount; ++stage) {
        const auto& ts = stageStates[stage];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
        FixedStage& out = key.stages[stage];
        out.colorOp = uint8_t(ts[D3DTSS_COLOROP]);
        out.colorArg0 = uint8_t(ts[D3DTSS_COLORARG0]);
        out.colorArg1 = uint8_t(ts[D3DTSS_COLORARG1]);
        out.colorArg2 = uint8_t(ts[D3DTSS_COLORARG2]);
        out.alphaOp = uint8_t(ts[D3DTSS_ALPHAOP]);
        out.alphaArg0 = uint8_t(ts[D3DTSS_ALPHAARG0]);
        out.alphaArg1 = uint8_t(ts[D3DTSS_ALPHAARG1]);
        out.alphaArg2 = uint8_t(ts[D3DTSS_ALPHAARG2]);
        out.textured = textures[stage] != nullptr;
        key.stageCount = uint8_t(stage + 1);
    }
    return key;
}

// Works out where fog is computed; 0 in both places means no fog. Table fog wins over vertex fog
// and is passed on as mode + 1: D3DFOG_LINEAR is 3, giving {1, 4}. Vertex fog mirrors this, with
// linear giving {4, 1}. A vertex shader gets {1, 1} even with fog vertex mode NONE.
Direct3DPipeline::FogModes Direct3DPipeline::fogModes() const
{
    const DWORD* rs = renderStates.data();
    const Direct3DVertexDeclaration9* layout = currentDeclaration();
    // Pre-transformed vertices get no fog here unless a vertex shader is set. prepare() raises
    // stateVersion when that property of the layout changes, to keep the uniform in step.
    const bool fog = rs[D3DRS_FOGENABLE] && !(layout && layout->isPreTransformed() && !vertexShader);
    if (fog && rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE)
        return {1, int(rs[D3DRS_FOGTABLEMODE]) + 1};
    if (fog && (vertexShader || rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE))
        return {int(rs[D3DRS_FOGVERTEXMODE]) + 1, 1};
    return {0, 0};
}

PixelFinishKey Direct3DPipeline::finishKey() const
{
    const DWORD* rs = renderStates.data();
    PixelFinishKey key;
    // The function enters the key only while the alpha test is on, so changing it with the test
    // off leads to the same program. The clamp stops a large value from wrapping in the cast:
    // 0x101 would otherwise become 1, D3DCMP_NEVER.
    if (rs[D3DRS_ALPHATESTENABLE])
        key.alphaFunction = uint8_t(std::min<DWORD>(rs[D3DRS_ALPHAFUNC], 0xFF));
    // A pixel shader that applies fog itself leaves the key's fog mode at its default, so the
    // finish does not add fog a second time.
    if (!(pixelShader && pixelShader->fogsItself()))
        key.fogMode = uint8_t(fogModes().pixel);
    return key;
}

// Joins a vertex half and a pixel half, each from the bound shader or generated for the
// fixed-function state, with the finish key. Null means no program could be had for this state.
Direct3DProgram* Direct3DPipeline::selectProgram()
{
    if (!programDirty && currentProgram)
        return currentProgram;
    const unsigned vertexHalf = vertexShader ? vertexShader->glShader() : programs.fixedVertexHalf(vertexKey());
    const unsigned pixelHalf = pixelShader ? pixelShader->glShader() : programs.fixedPixelHalf(pixelKey());
    Direct3DProgram* program = programs.program(vertexHalf, pixelHalf, finishKey());
    if (program != currentProgram && program)
        glUseProgram(program->program);
    currentProgram = program;
    // After a failure the flag stays set, so the next draw tries again.
    programDirty = program == nullptr;
    return program;
}

// Uniform values belong to a program, so each program records the versions it last received and
// gets only the groups that moved on since. Example: with stateVersion 7, a program last updated
// at 5 gets all state uniforms once, however many states changed. The program must be the one in
// use, as glUniform calls write to the current program; selectProgram sees to that.
void Direct3DPipeline::sendUniforms(Direct3DProgram& program)
{
    if (program.transformVersion != transformVersion) {
        const D3DMATRIX worldView = multiply(world, view);
        const D3DMATRIX worldViewProjection = multiply(worldView, projection);
        // Row-major rows become OpenGL's columns: the shaders compute
        // matrix * vector, which is Direct3D's vector * matrix.
        glUniformMatrix4fv(program.worldViewProj, 1, GL_FALSE, &worldViewProjection.m[0][0]);
        glUniformMatrix4fv(program.worldView, 1, GL_FALSE, &worldView.m[0][0]);
        program.transformVersion = transformVersion;
    }
    if (program.viewportVersion != viewportVersion) {
        // The size is raised to at least 1 to keep the reciprocals below finite for an empty
        // viewport.
        glUniform4f(program.viewport, float(viewport.X), float(viewport.Y), float(std::max<DWORD>(viewport.Width, 1)),
                    float(std::max<DWORD>(viewport.Height, 1)));
        glUniform4f(program.posFixup, 1.0f / float(std::max<DWORD>(viewport.Width, 1)), 1.0f / float(std::max<DWORD>(viewport.Height, 1)),
                    0.0f, 0.0f);
        program.viewportVersion = viewportVersion;
    }
    if (program.stateVersion != stateVersion) {
        const DWORD* rs = renderStates.data();
        glUniform1f(program.pointSize, stateValueToFloat(rs[D3DRS_POINTSIZE]));
        glUniform1i(program.vertexFog, fogModes().vertex);
        glUniform4f(program.fogParams, stateValueToFloat(rs[D3DRS_FOGSTART]), stateValueToFloat(rs[D3DRS_FOGEND]),
                    stateValueToFloat(rs[D3DRS_FOGDENSITY]), 0.0f);
        glUniform1f(program.alphaReference, float(rs[D3DRS_ALPHAREF] & 0xFF));
        float color[4];
        colorToFloats(rs[D3DRS_FOGCOLOR], color);
        glUniform4fv(program.fogColor, 1, color);
        colorToFloats(rs[D3DRS_TEXTUREFACTOR], color);
        glUniform4fv(program.textureFactor, 1, color);
        float constants[kTextureStageCount * 4];
        for (unsigned stage = 0; stage < kTextureStageCount; ++stage)
            colorToFloats(stageStates[stage][D3DTSS_CONSTANT], &constants[stage * 4]);
        glUniform4fv(program.stageConstants, GLsizei(kTextureStageCount), constants);
        program.stateVersion = stateVersion;
    }
    // A location below 0 means the program has no such uniform. Otherwise the registers from 0 up
    // to the program's own count are sent, whichever of them changed.
    if (program.vertexConstants >= 0 && program.vertexConstantVersion != vertexConstantVersion) {
        glUniform4fv(program.vertexConstants, program.vertexConstantCount, vertexConstants.get());
        program.vertexConstantVersion = vertexConstantVersion;
    }
    if (program.pixelConstants >= 0 && program.pixelConstantVersion != pixelConstantVersion) {
        glUniform4fv(program.pixelConstants, program.pixelConstantCount, pixelConstants.get());
        program.pixelConstantVersion = pixelConstantVersion;
    }
}

// Needs a current layout, which prepare() has checked. It rebuilds the attribute pointers only
// when the layout or a stream it reads differs from what was bound last.
void Direct3DPipeline::bindAttributes()
{
    attributesDirty = false;
    const Direct3DVertexDeclaration9* layout = currentDeclaration();
    const auto& elements = layout->elements();
    // Streams the layout does not use stay zero here, so a change to one of them does not count as
    // a difference.
    std::array<StreamBinding, kVertexStreamCount> wanted{};
    for (const D3DVERTEXELEMENT9& element : elements) {
        const Stream& stream = streams[element.Stream];
        wanted[element.Stream] = {stream.glBuffer, stream.offset, stream.stride};
    }
    // Successive user-memory draws with one layout and stride stop here: glBufferData replaces the
    // contents of userVertices but keeps its name, so the pointers set earlier still hold.
    if (layout == boundDeclaration && wanted == boundStreams)
        return;
    // Every input the layout feeds from a bound stream gets its array at the
    // input's location; the others read their default values.
    uint32_t enabled = 0;
    for (const D3DVERTEXELEMENT9& element : elements) {
        const GLuint location = GLuint(inputOf(element));
        const StreamBinding& stream = wanted[element.Stream];
        // The first element to claim an input keeps it. A layout with both POSITION and POSITIONT
        // at index 0 feeds Position from the one listed first.
        if (location >= GLuint(attributeSlots) || !stream.glBuffer || (enabled >> location) & 1u)
            continue;
        const AttributeFormat format = attributeFormat(element.Type);
        glBindBuffer(GL_ARRAY_BUFFER, stream.glBuffer);
        glVertexAttribPointer(location, format.size, format.type, format.normalized, GLsizei(stream.stride),
                              reinterpret_cast<const void*>(uintptr_t(stream.offset + element.Offset)));
        enabled |= 1u << location;
    }
    for (GLuint location = 0; location < GLuint(attributeSlots); ++location) {
        const bool want = (enabled >> location) & 1u, active = (enabledAttributes >> location) & 1u;
        if (want && !active) {
            glEnableVertexAttribArray(location);
        } else if (!want && active) {
            glDisableVertexAttribArray(location);
            // Drawing with an array enabled may leave the attribute's current value unspecified,
            // so the default is set again when the array is switched off.
            const float value = missingInputValue(location);
            glVertexAttrib4f(location, value, value, value, 1.0f);
        }
    }
    enabledAttributes = enabled;
    boundDeclaration = layout;
    boundStreams = wanted;
}

void Direct3DPipeline::bindIndexBuffer(unsigned glBuffer)
{
    if (glBuffer == boundIndexBuffer)
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, glBuffer);
    boundIndexBuffer = glBuffer;
}

// Has to be called once an OpenGL buffer has been deleted, so that the cached bindings are not
// trusted for a new buffer under the same name.
void Direct3DPipeline::forgetBuffer()
{
    // OpenGL unbinds a deleted buffer from the vertex array, and its name may
    // come back for another buffer.
    boundDeclaration = nullptr;
    // A value no binding request uses, so even a request for buffer 0 reaches OpenGL.
    boundIndexBuffer = ~0u;
    attributesDirty = true;
}

// Brings OpenGL in line with the stored state for one draw. False means that there is no layout or
// no program, and the caller must not draw. The program is chosen before the uniforms are sent
// because they go to the program in use.
bool Direct3DPipeline::prepare()
{
    const Direct3DVertexDeclaration9* layout = currentDeclaration();
    if (!layout)
        return false;
    // Fog depends on whether the vertices are pre-transformed.
    if (layout->isPreTransformed() != uniformsPreTransformed) {
        uniformsPreTransformed = layout->isPreTransformed();
        // Raised before sendUniforms runs below, so this very draw gets the right fog uniform.
        ++stateVersion;
    }
    if (fixedStateDirty)
        applyFixedState();
    Direct3DProgram* program = selectProgram();
    if (!program)
        return false;
    bindTextures();
    sendUniforms(*program);
    if (attributesDirty)
        bindAttributes();
    if (indexBuffer)
        bindIndexBuffer(indexBuffer->glBuffer());
    return true;
}

// Uploads the caller's memory and presents it as stream 0. No gathered vertices may be pending on
// entry: a batch is drawn through the same userVertices buffer, so flushing it from setStream
// would overwrite the data just uploaded. Pair it with endUserMemory, also after a false return.
bool Direct3DPipeline::prepareUserMemory(const void* vertices, UINT bytes, UINT stride, const void* indices, UINT indexBytes)
{
    glBindBuffer(GL_ARRAY_BUFFER, userVertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW);
    setStream(0, nullptr, 0, stride);
    // Written straight into the slot because there is no Direct3D buffer object behind this data;
    // setStream has just released the old one and set offset and stride.
    streams[0].glBuffer = userVertices;
    streams[0].size = bytes;
    if (!prepare())
        return false;
    if (indices) {
        // Follows prepare(), which may bind the application's index buffer. Done earlier, the
        // binding would be replaced and the draw would read the wrong indices.
        bindIndexBuffer(userIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexBytes), indices, GL_STREAM_DRAW);
    }
    return true;
}

// Leaves stream 0 empty, and after an indexed draw the index buffer too, which is the state
// Direct3D defines after a draw from user memory.
void Direct3DPipeline::endUserMemory(bool indexed)
{
    setStream(0, nullptr, 0, 0);
    if (indexed)
        setIndices(nullptr);
}

// Copies a small fixed-function draw into the pending batch. True means the vertices are taken and
// will be drawn by flushGathered; false means the draw was refused with the batch untouched, and
// the caller has to draw it. Only points and independent lines or triangles can be joined end to
// end, so line strips are rewritten as lists and other strips and fans are refused.
bool Direct3DPipeline::gatherUserMemory(unsigned mode, const void* vertices, UINT vertexCount, UINT stride, const void* indices,
                                        UINT indexCount, UINT indexSize)
{
    const Direct3DVertexDeclaration9* layout = currentDeclaration();
    const UINT count = indices ? indexCount : vertexCount;
    const bool strip = mode == GL_LINE_STRIP;
    // A strip of 4 vertices holds 3 lines and becomes 6 list vertices. For a count of 0 the
    // subtraction wraps, but the count == 0 test below refuses that draw before the value matters.
    const UINT listVertices = strip ? (count - 1) * 2 : count;
    if (vertexShader || pixelShader || !layout || count == 0 || listVertices > kMaxGatheredDrawVertices ||
        (mode != GL_LINES && mode != GL_TRIANGLES && mode != GL_POINTS && !(strip && !indices)))
        return false;
    // The batch reads stream 0 only, each vertex whole.
    for (const D3DVERTEXELEMENT9& element : layout->elements())
        if (element.Stream != 0 || UINT(element.Offset) + declTypeSize(element.Type) > stride)
            return false;
    const unsigned listMode = strip ? GL_LINES : mode;
    // One batch has one primitive type, one stride and a size limit. State needs no check here,
    // because a change of state has already flushed the batch through beforeChange.
    if (gatheredVertices && (listMode != gatheredMode || stride != gatheredStride || gatheredVertices + listVertices > kMaxGatheredVertices))
        flushGathered();
    gatheredMode = listMode;
    gatheredStride = stride;
    // Computed after the possible flush, which sets gatheredVertices back to 0, so a new batch
    // starts at the front of the storage.
    const size_t at = size_t(gatheredVertices) * stride;
    gathered.resize(at + size_t(listVertices) * stride);
    uint8_t* out = gathered.data() + at;
    const auto* in = static_cast<const uint8_t*>(vertices);
    auto vertexAt = [&](UINT i) -> UINT {
        if (!indices)
            return i;
        return indexSize == 4 ? static_cast<const uint32_t*>(indices)[i] : static_cast<const uint16_t*>(indices)[i];
    };
    if (strip) {
        // Each inner vertex is written twice, as the end of one line and the start of the next:
        // 0-1, 1-2, 2-3.
        for (UINT line = 0; line + 1 < count; ++line, out += 2 * size_t(stride)) {
            std::memcpy(out, in + size_t(line) * stride, stride);
            std::memcpy(out + stride, in + size_t(line + 1) * stride, stride);
        }
    } else if (!indices) {
        std::memcpy(out, in, size_t(count) * stride);
    } else {
        // Indices are resolved while copying, so the batch needs no index buffer and draws with
        // different index sizes can share it.
        for (UINT i = 0; i < count; ++i, out += stride)
            std::memcpy(out, in + size_t(vertexAt(i)) * stride, stride);
    }
    gatheredVertices += listVertices;
    return true;
}

// Draws the pending batch with the state still stored. It therefore has to run before any change
// of state the vertices depend on, and before other drawing that must appear on top.
void Direct3DPipeline::flushGathered()
{
    const UINT count = gatheredVertices;
    if (count == 0)
        return;
    // Cleared first: the draw below sets stream 0, which must not flush again.
    gatheredVertices = 0;
    if (device.beginDraw() && prepareUserMemory(gathered.data(), count * gatheredStride, gatheredStride, nullptr, 0)) {
        glDrawArrays(gatheredMode, 0, GLsizei(count));
        ++device.drawCalls;
    }
    // Runs after a failed draw as well, so userVertices is not left standing in stream 0. The
    // vertices of that batch are dropped, not retried.
    endUserMemory(false);
}

// To be called when OpenGL's fixed state may have been changed outside applyFixedState; the next
// prepare() then sends all of it again.
void Direct3DPipeline::invalidateFixedState()
{
    fixedStateDirty = true;
    fixedStateKnown = false;
}

// Takes an OpenGL shader name that is about to go. Pending vertices are drawn first, while their
// program still exists; afterwards currentProgram is cleared, since the cache may have dropped the
// program it points to.
void Direct3DPipeline::forgetShader(unsigned shader)
{
    beforeChange();
    programs.forgetShader(shader);
    currentProgram = nullptr;
    programDirty = true;
}

// Gives back the references held by the binding slots through the ordinary setters, which also
// mark the dependent state. The cached FVF declarations are not bindings and stay.
void Direct3DPipeline::releaseBindings()
{
    beforeChange();
    for (unsigned stage = 0; stage < kTextureStageCount; ++stage)
        setTexture(stage, nullptr);
    for (UINT stream = 0; stream < kVertexStreamCount; ++stream)
        setStream(stream, nullptr, 0, 0);
    setIndices(nullptr);
    setDeclaration(nullptr);
    setVertexShader(nullptr);
    setPixelShader(nullptr);
}

// Deletes the OpenGL objects, then drops everything else through abandon(). As abandon() sets the
// names to 0, a second call, such as the destructor's after an explicit one, skips the deletions.
void Direct3DPipeline::releaseAll()
{
    // The device goes: what was gathered is never drawn.
    gatheredVertices = 0;
    programs.releaseAll();
    if (vertexArray) {
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &userVertices);
        glDeleteBuffers(1, &userIndices);
        glDeleteSamplers(GLsizei(samplers.size()), samplers.data());
    }
    abandon();
}

// Drops references and forgets the OpenGL names without deleting the objects behind them;
// releaseAll deletes them first.
void Direct3DPipeline::abandon()
{
    // Nothing can be drawn any more.
    gatheredVertices = 0;
    // Comes after gatheredVertices is cleared, because the setters it uses call beforeChange and
    // would otherwise draw the batch.
    releaseBindings();
    for (auto& entry : fvfDeclarations)
        entry.second->Release();
    fvfDeclarations.clear();
    currentProgram = nullptr;
    programs.abandon();
    vertexArray = userVertices = userIndices = 0;
    // Clears the cached layout pointer too, which may refer to a declaration released just above.
    forgetBuffer();
    fixedStateKnown = false;
    samplers.fill(0);
}

} // namespace platform
