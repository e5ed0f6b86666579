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

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX result{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                result.m[row][column] += a.m[row][k] * b.m[k][column];
    return result;
}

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

GLenum compareFunction(DWORD function)
{
    static const GLenum functions[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return function >= D3DCMP_NEVER && function <= D3DCMP_ALWAYS ? functions[function - 1] : GL_ALWAYS;
}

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

GLenum stencilOperation(DWORD op)
{
    static const GLenum operations[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= D3DSTENCILOP_KEEP && op <= D3DSTENCILOP_DECR ? operations[op - 1] : GL_KEEP;
}

GLenum addressMode(DWORD mode)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR:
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
    default:
        return {4, GL_FLOAT, GL_FALSE};
    }
}

// The shader input an element feeds, VertexInput::Count for none.
VertexInput inputOf(const D3DVERTEXELEMENT9& element)
{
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

const DWORD kStageStatesKnown[] = {
    D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP,   D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
    D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTSS_COLORARG0, D3DTSS_ALPHAARG0, D3DTSS_RESULTARG, D3DTSS_CONSTANT,
};

} // namespace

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
    for (unsigned unit = 0; unit < samplers.size(); ++unit)
        glBindSampler(unit, samplers[unit]);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glFrontFace(GL_CCW);
}

Direct3DPipeline::~Direct3DPipeline()
{
    releaseAll();
}

void Direct3DPipeline::setDefaults(bool depthBuffer)
{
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
    fixedStateDirty = programDirty = true;
    ++stateVersion;
}

bool Direct3DPipeline::setRenderState(DWORD state, DWORD value)
{
    if (!contains(kRenderStatesKnown, state))
        return false;
    if (renderStates[state] == value)
        return true;
    renderStates[state] = value;
    if (contains(kUniformStates, state))
        ++stateVersion;
    else
        fixedStateDirty = true;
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
    stageStates[stage][type] = value;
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
    if (sampler >= kTextureStageCount || type == 0 || type >= kSamplerStateCount)
        return false;
    if (samplerStates[sampler][type] != value) {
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

void Direct3DPipeline::setTexture(DWORD stage, Direct3DTexture9* texture)
{
    Direct3DTexture9*& slot = textures[stage];
    if (slot == texture)
        return;
    if (!slot != !texture)
        programDirty = true;
    if (texture)
        texture->AddRef();
    if (slot)
        slot->Release();
    slot = texture;
    textureDirty[stage] = true;
}

bool Direct3DPipeline::setTransform(DWORD state, const D3DMATRIX& matrix)
{
    if (state == D3DTS_WORLD)
        world = matrix;
    else if (state == D3DTS_VIEW)
        view = matrix;
    else if (state == D3DTS_PROJECTION)
        projection = matrix;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        textureTransforms[state - D3DTS_TEXTURE0] = matrix;
    else
        return false;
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

void Direct3DPipeline::setScissor(const RECT& rect)
{
    scissorRect = rect;
    fixedStateDirty = true;
}

void Direct3DPipeline::setViewport(const D3DVIEWPORT9& vp)
{
    viewport = vp;
    // Rows are kept top first, so Direct3D's y is OpenGL's.
    glViewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
    glDepthRange(vp.MinZ, vp.MaxZ);
    ++viewportVersion;
}

void Direct3DPipeline::setStream(UINT stream, Direct3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    Stream& slot = streams[stream];
    if (buffer)
        buffer->AddRef();
    if (slot.buffer)
        slot.buffer->Release();
    slot = {buffer, buffer ? buffer->glBuffer() : 0u, buffer ? UINT64(buffer->size()) : 0u, offset, stride};
    attributesDirty = true;
}

void Direct3DPipeline::setIndices(Direct3DIndexBuffer9* buffer)
{
    if (buffer)
        buffer->AddRef();
    if (indexBuffer)
        indexBuffer->Release();
    indexBuffer = buffer;
}

bool Direct3DPipeline::setFVF(DWORD fvf)
{
    if (fvf == 0) {
        fvfCode = 0;
        programDirty = attributesDirty = true;
        return true;
    }
    if (!fvfDeclarations.count(fvf)) {
        D3DVERTEXELEMENT9 elements[MAX_FVF_DECL_SIZE];
        Direct3DVertexDeclaration9* made = nullptr;
        if (FAILED(D3DXDeclaratorFromFVF(fvf, elements)) || FAILED(device.CreateVertexDeclaration(elements, &made)))
            return false;
        fvfDeclarations[fvf] = made;
    }
    setDeclaration(nullptr);
    fvfCode = fvf;
    return true;
}

void Direct3DPipeline::setDeclaration(Direct3DVertexDeclaration9* layout)
{
    if (layout)
        layout->AddRef();
    if (declaration)
        declaration->Release();
    declaration = layout;
    fvfCode = 0;
    programDirty = attributesDirty = true;
    ++stateVersion; // fog depends on pre-transformed vertices
}

void Direct3DPipeline::setVertexShader(Direct3DVertexShader9* shader)
{
    if (shader == vertexShader)
        return;
    if (shader)
        shader->AddRef();
    if (vertexShader)
        vertexShader->Release();
    vertexShader = shader;
    programDirty = true;
    ++stateVersion;
}

void Direct3DPipeline::setPixelShader(Direct3DPixelShader9* shader)
{
    if (shader == pixelShader)
        return;
    if (shader)
        shader->AddRef();
    if (pixelShader)
        pixelShader->Release();
    pixelShader = shader;
    programDirty = true;
}

bool Direct3DPipeline::setVertexConstants(UINT start, const float* data, UINT count)
{
    if (!data || UINT64(start) + count > kVertexShaderConstants)
        return false;
    std::memcpy(&vertexConstants[size_t(start) * 4], data, size_t(count) * 4 * sizeof(float));
    ++vertexConstantVersion;
    return true;
}

bool Direct3DPipeline::setPixelConstants(UINT start, const float* data, UINT count)
{
    if (!data || UINT64(start) + count > kPixelShaderConstants)
        return false;
    std::memcpy(&pixelConstants[size_t(start) * 4], data, size_t(count) * 4 * sizeof(float));
    ++pixelConstantVersion;
    return true;
}

Direct3DVertexDeclaration9* Direct3DPipeline::currentDeclaration() const
{
    if (declaration)
        return declaration;
    const auto found = fvfDeclarations.find(fvfCode);
    return fvfCode && found != fvfDeclarations.end() ? found->second : nullptr;
}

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
        const UINT64 end = stream.offset + (first + count - 1) * stream.stride + element.Offset + declTypeSize(element.Type);
        if (end > stream.size)
            return false;
    }
    return true;
}

void Direct3DPipeline::applyFixedState()
{
    const DWORD* rs = renderStates.data();
    rs[D3DRS_ZENABLE] ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glDepthFunc(compareFunction(rs[D3DRS_ZFUNC]));
    rs[D3DRS_ALPHABLENDENABLE] ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    glBlendFunc(blendFactor(rs[D3DRS_SRCBLEND]), blendFactor(rs[D3DRS_DESTBLEND]));
    glBlendEquation(blendEquation(rs[D3DRS_BLENDOP]));
    // Direct3D's clockwise front faces are OpenGL's counter-clockwise ones in
    // the layer's top-first rows.
    if (rs[D3DRS_CULLMODE] == D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    const DWORD fill = rs[D3DRS_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    glColorMask(mask & D3DCOLORWRITEENABLE_RED ? GL_TRUE : GL_FALSE, mask & D3DCOLORWRITEENABLE_GREEN ? GL_TRUE : GL_FALSE,
                mask & D3DCOLORWRITEENABLE_BLUE ? GL_TRUE : GL_FALSE, mask & D3DCOLORWRITEENABLE_ALPHA ? GL_TRUE : GL_FALSE);
    rs[D3DRS_STENCILENABLE] ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    glStencilFunc(compareFunction(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
    glStencilOp(stencilOperation(rs[D3DRS_STENCILFAIL]), stencilOperation(rs[D3DRS_STENCILZFAIL]), stencilOperation(rs[D3DRS_STENCILPASS]));
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissorRect.left, scissorRect.top, std::max(0, scissorRect.width()), std::max(0, scissorRect.height()));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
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
    glSamplerParameterf(object, GL_TEXTURE_MIN_LOD, float(ss[D3DSAMP_MAXMIPLEVEL]));
    float border[4];
    colorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(object, GL_TEXTURE_BORDER_COLOR, border);
    samplerDirty[sampler] = false;
}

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
    for (unsigned stage = 0; stage < kTextureStageCount; ++stage)
        key.coordinateSet[stage] = uint8_t(stageStates[stage][D3DTSS_TEXCOORDINDEX] & 7);
    return key;
}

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

Direct3DProgram* Direct3DPipeline::selectProgram()
{
    if (!programDirty && currentProgram)
        return currentProgram;
    const unsigned vertexHalf = vertexShader ? vertexShader->glShader() : programs.fixedHalf(true, glsl::fixedVertexShader(vertexKey()));
    const unsigned pixelHalf = pixelShader ? pixelShader->glShader() : programs.fixedHalf(false, glsl::fixedPixelShader(pixelKey()));
    Direct3DProgram* program = programs.program(vertexHalf, pixelHalf);
    if (program != currentProgram) {
        attributesDirty = true;
        if (program)
            glUseProgram(program->program);
    }
    currentProgram = program;
    programDirty = program == nullptr;
    return program;
}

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
        glUniform4f(program.viewport, float(viewport.X), float(viewport.Y), float(std::max<DWORD>(viewport.Width, 1)),
                    float(std::max<DWORD>(viewport.Height, 1)));
        glUniform4f(program.posFixup, 1.0f / float(std::max<DWORD>(viewport.Width, 1)), 1.0f / float(std::max<DWORD>(viewport.Height, 1)),
                    0.0f, 0.0f);
        program.viewportVersion = viewportVersion;
    }
    if (program.stateVersion != stateVersion) {
        const DWORD* rs = renderStates.data();
        const Direct3DVertexDeclaration9* layout = currentDeclaration();
        const bool fog = rs[D3DRS_FOGENABLE] && !(layout && layout->isPreTransformed() && !vertexShader);
        int vertexFog = 0, pixelFog = 0;
        if (fog && rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
            vertexFog = 1;
            pixelFog = int(rs[D3DRS_FOGTABLEMODE]) + 1;
        } else if (fog && (vertexShader || rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE)) {
            vertexFog = int(rs[D3DRS_FOGVERTEXMODE]) + 1;
            pixelFog = 1;
        }
        glUniform1f(program.pointSize, stateValueToFloat(rs[D3DRS_POINTSIZE]));
        glUniform1i(program.vertexFog, vertexFog);
        glUniform4f(program.fogParams, stateValueToFloat(rs[D3DRS_FOGSTART]), stateValueToFloat(rs[D3DRS_FOGEND]),
                    stateValueToFloat(rs[D3DRS_FOGDENSITY]), 0.0f);
        glUniform4i(program.pixelModes, rs[D3DRS_ALPHATESTENABLE] ? GLint(rs[D3DRS_ALPHAFUNC]) : 0, GLint(rs[D3DRS_ALPHAREF] & 0xFF),
                    pixelFog, 0);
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
    if (program.vertexConstants >= 0 && program.vertexConstantVersion != vertexConstantVersion) {
        glUniform4fv(program.vertexConstants, program.vertexConstantCount, vertexConstants.get());
        program.vertexConstantVersion = vertexConstantVersion;
    }
    if (program.pixelConstants >= 0 && program.pixelConstantVersion != pixelConstantVersion) {
        glUniform4fv(program.pixelConstants, program.pixelConstantCount, pixelConstants.get());
        program.pixelConstantVersion = pixelConstantVersion;
    }
}

void Direct3DPipeline::bindAttributes(const Direct3DProgram& program)
{
    const Direct3DVertexDeclaration9* layout = currentDeclaration();
    uint32_t enabled = 0;
    for (size_t input = 0; input < program.inputs.size(); ++input) {
        const GLint location = program.inputs[input];
        if (location < 0)
            continue;
        const auto& elements = layout->elements();
        const auto element = std::find_if(elements.begin(), elements.end(),
                                          [input](const D3DVERTEXELEMENT9& e) { return size_t(inputOf(e)) == input; });
        if (element == elements.end() || !streams[element->Stream].glBuffer) {
            // A missing diffuse colour is opaque white, as in Direct3D.
            const float value = VertexInput(input) == VertexInput::Color ? 1.0f : 0.0f;
            glVertexAttrib4f(GLuint(location), value, value, value, 1.0f);
            continue;
        }
        const Stream& stream = streams[element->Stream];
        const AttributeFormat format = attributeFormat(element->Type);
        glBindBuffer(GL_ARRAY_BUFFER, stream.glBuffer);
        glVertexAttribPointer(GLuint(location), format.size, format.type, format.normalized, GLsizei(stream.stride),
                              reinterpret_cast<const void*>(uintptr_t(stream.offset + element->Offset)));
        enabled |= 1u << location;
    }
    for (GLuint location = 0; location < 32; ++location) {
        const bool wanted = (enabled >> location) & 1u, active = (enabledAttributes >> location) & 1u;
        if (wanted && !active)
            glEnableVertexAttribArray(location);
        else if (!wanted && active)
            glDisableVertexAttribArray(location);
    }
    enabledAttributes = enabled;
    attributesDirty = false;
}

bool Direct3DPipeline::prepare()
{
    if (!currentDeclaration())
        return false;
    if (fixedStateDirty)
        applyFixedState();
    Direct3DProgram* program = selectProgram();
    if (!program)
        return false;
    bindTextures();
    sendUniforms(*program);
    if (attributesDirty)
        bindAttributes(*program);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer ? indexBuffer->glBuffer() : 0);
    return true;
}

bool Direct3DPipeline::prepareUserMemory(const void* vertices, UINT bytes, UINT stride, const void* indices, UINT indexBytes)
{
    glBindBuffer(GL_ARRAY_BUFFER, userVertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW);
    setStream(0, nullptr, 0, stride);
    streams[0].glBuffer = userVertices;
    streams[0].size = bytes;
    if (!prepare())
        return false;
    if (indices) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, userIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexBytes), indices, GL_STREAM_DRAW);
    }
    return true;
}

void Direct3DPipeline::endUserMemory(bool indexed)
{
    setStream(0, nullptr, 0, 0);
    if (indexed)
        setIndices(nullptr);
}

void Direct3DPipeline::invalidateFixedState()
{
    fixedStateDirty = true;
}

void Direct3DPipeline::forgetShader(unsigned shader)
{
    programs.forgetShader(shader);
    currentProgram = nullptr;
    programDirty = true;
}

void Direct3DPipeline::releaseBindings()
{
    for (unsigned stage = 0; stage < kTextureStageCount; ++stage)
        setTexture(stage, nullptr);
    for (UINT stream = 0; stream < kVertexStreamCount; ++stream)
        setStream(stream, nullptr, 0, 0);
    setIndices(nullptr);
    setDeclaration(nullptr);
    setVertexShader(nullptr);
    setPixelShader(nullptr);
}

void Direct3DPipeline::releaseAll()
{
    programs.releaseAll();
    if (vertexArray) {
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &userVertices);
        glDeleteBuffers(1, &userIndices);
        glDeleteSamplers(GLsizei(samplers.size()), samplers.data());
    }
    abandon();
}

void Direct3DPipeline::abandon()
{
    releaseBindings();
    for (auto& entry : fvfDeclarations)
        entry.second->Release();
    fvfDeclarations.clear();
    currentProgram = nullptr;
    programs.abandon();
    vertexArray = userVertices = userIndices = 0;
    samplers.fill(0);
}

} // namespace platform
