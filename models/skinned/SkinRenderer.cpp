/*
 * Queues skinned instances as blocks of vertex shader constants and draws several of them with one
 * call. Building reads a mesh's first submesh, lists the bones it uses and writes its vertices
 * once per batch slot, each copy pointing at its slot's registers. During a frame an instance's
 * block is either appended to the queue or drawn at once; the batched pass later uploads the
 * queued blocks and empties the queue. The block layout ties together the constants below, the
 * collecting code and the shader, so they must change together.
 */
#include "models/skinned/SkinRenderer.h"

#include <cal3d/cal3d.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/ShaderManager.h"
#include "engine/support/FileUtils.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/cal3d/BoneState.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DShader9.h"

namespace {

// Registers of a block before its bone matrices, and per bone.
constexpr int kFixedRegisters = 8;
// The block's register of the instance scale, whose w names the stage of the
// instance's texture in a draw of several.
constexpr int kScaleRegister = 4;
// A skinning transform is affine, so its constant fourth row is not sent.
constexpr int kRegistersPerBone = 3;
constexpr int kMaxInstancesPerBatch = 4;
constexpr int kInfluencesKept = 3;
// Replicated vertices are addressed by 16-bit indices.
constexpr int kMaxReplicatedVertices = 65536;
// The shader manager's depth factor before it is set otherwise.
constexpr float kDefaultDepthFactor = 0.05f;
constexpr float kNormalLength = 0.05f;
const char kSkinShader[] = "SkinModel";
const char kEffectsFile[] = "texture_effects.xml";

// Null while there is no engine; the callers here check for that and fall back to a default or
// skip setting a shader.
CShaderManager* shaderManager()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getShaders() : nullptr;
}

TShaderRegister matrixRow(const TMatrix& matrix, int row)
{
    return {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2], matrix.m[row][3]};
}

// The bone's skinning transform (rest pose to posed, in model space) as the
// three registers a vertex is dotted with.
void appendBoneRows(CalBone& bone, std::vector<TShaderRegister>& out)
{
    float rows[12];
    TBoneState::boneSpace(bone).asMatrixTransposed(rows);
    for (int row = 0; row < 3; ++row)
        out.push_back({rows[4 * row], rows[4 * row + 1], rows[4 * row + 2], rows[4 * row + 3]});
}

} // namespace

// The first submesh of a core mesh as read, before it is replicated.
struct CSkinMeshRenderer::TSubmeshCopy {
    // Vertices, normals and positions run parallel, one entry per vertex of the submesh.
    std::vector<TSkinMeshVertex> vertices;
    std::vector<TSkinNormal> normals;
    // The same positions as in the vertices, in the form the texture effects reader takes.
    std::vector<TPoint> positions;
    // The skeleton's bone id of each kept influence, kInfluencesKept a vertex; -1 for none.
    std::vector<int> boneIds;
    std::vector<CTextureEffectsReader::TFace> faces;
};

// The view points into the instance's skeleton and effect states instead of copying them, so it
// must be used while the instance lives and before these change.
TSkinInstanceView TSkinInstanceView::of(CModelInstance& instance)
{
    TSkinInstanceView view;
    view.skeleton = instance.getCalModel().getSkeleton();
    view.scale = instance.getScale();
    view.colour = instance.getColor();
    view.textureEffects = &instance.getTextureEffectStates();
    view.needsNormals = instance.needsNormals();
    view.texture = instance.getTexture();
    return view;
}

void CSkinRenderer::end(TRenderContext&, int) {}

// The answer counts registers, not instances, summed over the passes: two instances of 68
// registers in one pass give 136. Without a texture binder the blocks are drawn in the order
// collected, with whatever texture is bound.
int CSkinRenderer::renderBatched(TRenderContext& context, CSkinBatchTextures* textures)
{
    int collected = 0;
    const int registers = getRegistersPerInstance();
    // The register count is a divisor further down, and a batch size of 0 would keep drawRuns
    // looping without progress, so both must be positive.
    for (int pass = 0; pass < passCount && context.device && registers > 0 && instancesPerBatch > 0; ++pass) {
        const std::vector<TShaderRegister>& buffer = getConstants(pass);
        if (buffer.empty())
            continue;
        collected += int(buffer.size());
        begin(context, pass);
        if (textures)
            drawPlannedRuns(context, buffer, *textures, pass);
        else
            drawRuns(context, buffer.front().data(), int(buffer.size()) / registers, pass);
        end(context, pass);
    }
    // Done even when nothing could be drawn, for instance without a device; otherwise the blocks
    // would pile up into the next frame.
    clearInstances();
    return collected;
}

// The blocks must lie one after the other, since each batch is uploaded straight from the buffer.
// Ten instances in batches of 4 become draws of 4, 4 and 2.
void CSkinRenderer::drawRuns(TRenderContext& context, const float* blocks, int instances, int pass)
{
    const int registers = getRegistersPerInstance();
    while (instances > 0) {
        const int count = std::min(instances, instancesPerBatch);
        context.device->SetVertexShaderConstantF(UINT(firstConstantRegister), blocks, UINT(count * registers));
        draw(context, count, pass);
        // The pointer steps over floats, four to a register: 4 instances of 68 registers advance
        // it by 1088.
        blocks += size_t(count * registers) * 4;
        instances -= count;
    }
}

// Draws one pass's blocks as the plan cuts them. A plain plan needs no reordering, so the
// collected buffer is uploaded as it is; otherwise each run's blocks are first gathered side by
// side, because one upload fills consecutive registers.
void CSkinRenderer::drawPlannedRuns(TRenderContext& context, const std::vector<TShaderRegister>& buffer,
                                    CSkinBatchTextures& textures, int pass)
{
    const int registers = getRegistersPerInstance();
    const int instances = int(buffer.size()) / registers;
    plan.plan(getTextures(pass), instances, textures.getModelTexture(), instancesPerBatch, textures.getMaxTextures());
    if (plan.isPlain()) {
        CTexture* texture = textures.getModelTexture();
        if (!plan.getRunTextures().empty())
            texture = plan.getRunTextures().front();
        textures.bind(&texture, 1);
        drawRuns(context, buffer.front().data(), instances, pass);
        return;
    }
    const std::vector<int>& order = plan.getOrder();
    for (const CSkinBatchPlan::TRun& run : plan.getRuns()) {
        runBlocks.clear();
        for (int slot = 0; slot < run.count; ++slot) {
            const size_t place = size_t(run.first + slot);
            const auto block = buffer.begin() + std::ptrdiff_t(order[place]) * registers;
            runBlocks.insert(runBlocks.end(), block, block + registers);
            // Only the gathered copy is changed; the collected buffer keeps its value. With 68
            // registers an instance, slot 2 has its stage written to register 2 * 68 + 4 = 140 of
            // the run.
            runBlocks[size_t(slot * registers + kScaleRegister)][3] = float(plan.getStages()[place]);
        }
        textures.bind(&plan.getRunTextures()[size_t(run.firstTexture)], run.textureCount);
        context.device->SetVertexShaderConstantF(UINT(firstConstantRegister), runBlocks.front().data(),
                                                 UINT(run.count * registers));
        draw(context, run.count, pass);
    }
}

// The steps depend on each other: the bone list fixes the registers per instance, these and the
// vertex count fix the batch size, and the batch size fixes how often the vertices are replicated.
void CSkinMeshRenderer::build(CalCoreModel& model, int meshIndex, const std::string& folder,
                              const std::vector<TTextureEffectDef>& effects, int constantRegisters)
{
    releaseDeviceObjects();
    TSubmeshCopy copy;
    readSubmesh(model, meshIndex, copy);
    chooseUsedBones(copy);
    vertexCount = int(copy.vertices.size());
    triangleCount = int(copy.faces.size());
    maxBoneCount = (constantRegisters - kFixedRegisters) / kRegistersPerBone;
    registersPerInstance = kRegistersPerBone * int(usedBones.size()) + kFixedRegisters;
    // With 256 registers, the first block at 0 and 20 bones, an instance takes 3 * 20 + 8 = 68
    // registers, so 256 / 68 gives 3 instances. A large skeleton can bring this to 0, which
    // isReady refuses.
    instancesPerBatch = std::min(kMaxInstancesPerBatch, (constantRegisters - firstConstantRegister) / registersPerInstance);
    // Every copy must be reachable by a 16-bit index: 30000 vertices allow 65536 / 30000 = 2
    // copies, and more than 65536 vertices allow none.
    if (vertexCount > 0)
        instancesPerBatch = std::min(instancesPerBatch, kMaxReplicatedVertices / vertexCount);
    built = true;
    // Must come before replicate, which copies the vertices together with their effect sizes.
    readTextureEffects(folder, effects, copy);
    if (isReady()) {
        replicate(copy);
    } else {
        // Empties the buffers so that no geometry of an earlier build stays behind.
        skinBuffer.create(0);
        normalBuffer.create(0);
        indexBuffer.resize(0);
    }
}

void CSkinMeshRenderer::build(CCoreModel& model, int meshIndex)
{
    build(model, meshIndex, model.getFolder(), model.getTextureEffects(), CShaderManager::getMaxVertexShaderConstants());
}

// The bone limit is strict: 256 registers give a maxBoneCount of 248 / 3 = 82, so at most 81 bones
// are accepted. Render and the device buffers depend on this answer, so a mesh that fails it is
// skipped without an error.
bool CSkinMeshRenderer::isReady() const
{
    return built && !usedBones.empty() && int(usedBones.size()) < maxBoneCount && instancesPerBatch >= 1 &&
           triangleCount > 0;
}

// Leaves the copy empty when the mesh, its skeleton or its first submesh is missing; the build
// then ends with no triangles and is not ready.
void CSkinMeshRenderer::readSubmesh(CalCoreModel& model, int meshIndex, TSubmeshCopy& copy)
{
    CalCoreMesh* mesh = model.getCoreMesh(meshIndex);
    CalCoreSkeleton* skeleton = model.getCoreSkeleton();
    if (!mesh || !skeleton || mesh->getCoreSubmeshCount() < 1)
        return;
    CalCoreSubmesh& submesh = *mesh->getCoreSubmesh(0);
    const int boneCount = int(skeleton->getVectorCoreBone().size());
    const std::vector<CalCoreSubmesh::Vertex>& vertices = submesh.getVectorVertex();
    const auto& coordinateSets = submesh.getVectorVectorTextureCoordinate();
    copy.vertices.resize(vertices.size());
    copy.normals.resize(vertices.size());
    copy.positions.resize(vertices.size());
    copy.boneIds.assign(vertices.size() * kInfluencesKept, -1);
    for (size_t v = 0; v < vertices.size(); ++v) {
        TSkinMeshVertex& out = copy.vertices[v];
        // Unused influences keep weight 0, and effect sizes stay 0 unless an effects file sets
        // them.
        std::memset(&out, 0, sizeof out);
        const CalVector& position = vertices[v].position;
        out.position[0] = position.x;
        out.position[1] = position.y;
        out.position[2] = position.z;
        copy.positions[v] = TPoint(position.x, position.y, position.z);
        copy.normals[v] = TSkinNormal{{vertices[v].normal.x, vertices[v].normal.y, vertices[v].normal.z}};
        if (!coordinateSets.empty() && v < coordinateSets[0].size()) {
            out.uv[0] = coordinateSets[0][v].u;
            out.uv[1] = coordinateSets[0][v].v;
        }
        const auto& influences = vertices[v].vectorInfluence;
        int kept = 0;
        for (size_t i = 0; i < influences.size() && kept < kInfluencesKept; ++i) {
            // An influence with a bone id outside the skeleton takes up no slot, so a later valid
            // one can still be kept. Weights are stored as read, in the order read.
            if (influences[i].boneId < 0 || influences[i].boneId >= boneCount)
                continue;
            out.weights[kept] = influences[i].weight;
            copy.boneIds[v * kInfluencesKept + size_t(kept)] = influences[i].boneId;
            ++kept;
        }
    }
    for (const CalCoreSubmesh::Face& face : submesh.getVectorFace()) {
        const CTextureEffectsReader::TFace corners = {face.vertexId[0], face.vertexId[1], face.vertexId[2]};
        // A triangle with one bad corner is dropped whole, as its corners later index the vertex
        // arrays and become buffer indices.
        if (std::all_of(corners.begin(), corners.end(), [&](int id) { return id >= 0 && size_t(id) < vertices.size(); }))
            copy.faces.push_back(corners);
    }
}

// Replaces skeleton bone ids by positions in the short list of used bones, so that only those are
// uploaded. If the vertices use bones 7 and 2, the list is 2, 7 and a vertex on bone 7 stores 1;
// its matrix then starts at register 8 + 3 * 1 = 11 of the block.
void CSkinMeshRenderer::chooseUsedBones(TSubmeshCopy& copy)
{
    std::map<int, int> listPosition; // bone id -> position, in increasing id
    for (int bone : copy.boneIds)
        if (bone >= 0)
            listPosition[bone] = 0;
    usedBones.clear();
    for (auto& entry : listPosition) {
        entry.second = int(usedBones.size());
        usedBones.push_back(entry.first);
    }
    for (size_t v = 0; v < copy.vertices.size(); ++v)
        for (int i = 0; i < kInfluencesKept; ++i) {
            // A slot without an influence gets position 0, which is harmless to the result because
            // its weight is 0.
            const int bone = copy.boneIds[v * kInfluencesKept + size_t(i)];
            // Positions past a byte belong to meshes too large to draw here.
            copy.vertices[v].bones[i] = bone >= 0 ? uint8_t(std::min(listPosition[bone], 255)) : 0;
        }
}

// The effects file is optional. The reader gathers sizes per vertex in a separate list, which is
// copied into the vertices once the whole file has been parsed.
void CSkinMeshRenderer::readTextureEffects(const std::string& folder, const std::vector<TTextureEffectDef>& effects,
                                           TSubmeshCopy& copy)
{
    const std::string path = resolveGameFile(folder + kEffectsFile, "CSkinMeshRenderer");
    if (path.empty() || !fileExists(path))
        return;
    std::vector<CTextureEffectsReader::TEffectSizes> sizes(copy.vertices.size(), CTextureEffectsReader::TEffectSizes{});
    CTextureEffectsReader reader(copy.positions, copy.faces, effects, sizes);
    reader.parseFile(path);
    for (size_t v = 0; v < copy.vertices.size(); ++v)
        std::copy(sizes[v].begin(), sizes[v].end(), copy.vertices[v].effectSizes);
}

// Writes the mesh once per batch slot, copy after copy. Because the indices follow the same order,
// drawing the first n * triangleCount triangles draws exactly the first n instances.
void CSkinMeshRenderer::replicate(const TSubmeshCopy& copy)
{
    TSkinMeshVertex* vertices = skinBuffer.create(vertexCount * instancesPerBatch);
    TSkinNormal* normals = normalBuffer.create(vertexCount * instancesPerBatch);
    uint16_t* indices = indexBuffer.resize(triangleCount * 3 * instancesPerBatch);
    skinBuffer.setShaderMode(true);
    normalBuffer.setShaderMode(true);
    for (int k = 0; k < instancesPerBatch; ++k) {
        for (int v = 0; v < vertexCount; ++v) {
            TSkinMeshVertex& vertex = vertices[k * vertexCount + v];
            vertex = copy.vertices[size_t(v)];
            // Start of this copy's block, counted from the first instance's: with 68 registers the
            // copies hold 0, 68 and 136. The field is a byte, so the offset of the last copy must
            // stay below 256.
            vertex.firstRegister = uint8_t(k * registersPerInstance);
            normals[k * vertexCount + v] = copy.normals[size_t(v)];
        }
        for (int f = 0; f < triangleCount; ++f)
            for (int corner = 0; corner < 3; ++corner)
                *indices++ = uint16_t(copy.faces[size_t(f)][size_t(corner)] + k * vertexCount);
    }
}

// Called from begin as well as after a device reset, so drawing does not rely on an earlier
// restore having succeeded.
bool CSkinMeshRenderer::makeDeviceBuffers(TRenderContext& context)
{
    if (!isReady())
        return false;
    return skinBuffer.restore(context) && indexBuffer.restore(context) && normalBuffer.restore(context);
}

void CSkinMeshRenderer::releaseDeviceObjects()
{
    skinBuffer.release();
    indexBuffer.release();
    normalBuffer.release();
}

void CSkinMeshRenderer::restoreDeviceObjects(TRenderContext& context)
{
    makeDeviceBuffers(context);
}

// Binds only the skin vertices and indices. The normals go on stream 1 and are bound by drawAlone,
// for the instances that need them.
void CSkinMeshRenderer::begin(TRenderContext& context, int)
{
    if (!makeDeviceBuffers(context))
        return;
    indexBuffer.setIndices(context.device);
    skinBuffer.setStreamSource(context.device, 0);
}

// The vertex range spans all copies, while the triangle count selects how many are drawn. A count
// above the batch size is cut to it, since the index buffer holds no more copies.
void CSkinMeshRenderer::draw(TRenderContext& context, int instances, int)
{
    if (!skinBuffer.hasDeviceBuffer() || instances < 1)
        return;
    context.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(skinBuffer.getVertexCount()), 0,
                                         UINT(std::min(instances, instancesPerBatch) * triangleCount));
}

// Appends exactly registersPerInstance registers: the clip transform in 0 to 3, scale in 4, depth
// in 5, texture effects in 6, colour in 7 and the bones from 8. Uploads step through the queue by
// that size, so adding or leaving out a register here would shift every later instance.
void CSkinMeshRenderer::collectInstance(TRenderContext& context, const TSkinInstanceView& instance)
{
    const TMatrix world = context.matrixStack ? *context.matrixStack->getTop() : TMatrix::identity();
    const CCamera* camera = context.camera;
    // Without a camera the world is drawn as clip space.
    const TMatrix view = camera ? camera->getView() : TMatrix::identity();
    const TMatrix viewProjection = camera ? camera->getViewProjection() : TMatrix::identity();
    const CShaderManager* shaders = shaderManager();
    const float depthFactor = shaders ? shaders->getFogDensity() : kDefaultDepthFactor;

    // One texture per block, in step with the constants; the batch plan pairs them by position.
    textures.push_back(instance.texture);
    // Transposing turns each column into a register, so one dot product with the position yields
    // one clip coordinate.
    const TMatrix transform = (world * viewProjection).transposed();
    for (int row = 0; row < 4; ++row)
        constants.push_back(matrixRow(transform, row));
    constants.push_back({1.0f, 768.0f, instance.scale, 256.0f});
    // The third column of world * view, whose dot product with a position is the view-space depth.
    // Scaled by the factor, a depth of 10 at 0.05 gives 0.5.
    const TShaderRegister depth = matrixRow((world * view).transposed(), 2);
    constants.push_back({depth[0] * depthFactor, depth[1] * depthFactor, depth[2] * depthFactor, depth[3] * depthFactor});
    constants.push_back(instance.textureEffects ? getTextureEffectValues(*instance.textureEffects) : TShaderRegister{});
    const D3DCOLOR colour = instance.colour;
    // Reorders the packed ARGB colour to red, green, blue, alpha in 0 to 1: 0x80FF0000 becomes 1,
    // 0, 0 and about 0.5.
    constants.push_back({float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                         float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f});
    // The same order as the positions stored in the vertices by chooseUsedBones.
    for (int bone : usedBones) {
        CalBone* state = instance.skeleton ? instance.skeleton->getBone(bone) : nullptr;
        if (state)
            appendBoneRows(*state, constants);
        else
            constants.insert(constants.end(), {TShaderRegister{1, 0, 0, 0}, TShaderRegister{0, 1, 0, 0}, TShaderRegister{0, 0, 1, 0}});
    }
}

void CSkinMeshRenderer::collectInstance(TRenderContext& context, CModelInstance& instance)
{
    collectInstance(context, TSkinInstanceView::of(instance));
}

void CSkinMeshRenderer::render(TRenderContext& context, CModelInstance& instance)
{
    render(context, TSkinInstanceView::of(instance));
}

// With the collector on, the instance is only queued and appears when renderBatched runs. One that
// needs normals is drawn at once instead, because the batched path never binds the normal stream.
void CSkinMeshRenderer::render(TRenderContext& context, const TSkinInstanceView& instance)
{
    if (!context.device || !isReady())
        return;
    if (context.r_normals)
        drawNormals();
    if (context.r_models_collector && !instance.needsNormals) {
        collectInstance(context, instance);
        return;
    }
    drawAlone(context, instance);
}

// Draws one instance immediately, borrowing the end of the queue to build its block. A vertex
// shader already set by the caller is kept; otherwise the skin shader is set for this draw and
// unset afterwards.
void CSkinMeshRenderer::drawAlone(TRenderContext& context, const TSkinInstanceView& instance)
{
    platform::Direct3DVertexShader9* current = nullptr;
    context.device->GetVertexShader(&current);
    const bool setHere = current == nullptr;
    // GetVertexShader adds a reference to the shader it returns, which would leak without this.
    if (current)
        current->Release();
    CShaderManager* shaders = shaderManager();
    if (setHere && shaders)
        shaders->setShader(kSkinShader);

    // Instances may already be queued, so the block starts here and not at 0.
    const size_t first = constants.size();
    collectInstance(context, instance);
    context.device->SetVertexShaderConstantF(0, constants[first].data(), UINT(registersPerInstance));
    begin(context, 0);
    if (instance.needsNormals && normalBuffer.hasDeviceBuffer())
        normalBuffer.setStreamSource(context.device, 1);
    draw(context, 1, 0);
    end(context, 0);
    if (setHere)
        CShaderManager::unsetShaders();
    // Constants and textures are taken back together; leaving either would draw this instance
    // again in the batch or pair later blocks with the wrong textures.
    constants.resize(first);
    textures.pop_back();
}

// Debug lines from the stored vertices, which are never posed on the CPU, so they show the rest
// pose and not the current animation.
void CSkinMeshRenderer::drawNormals()
{
    CShaderManager::unsetShaders();
    const TSkinMeshVertex* vertices = getSkinVertices();
    const TSkinNormal* normals = normalBuffer.getVertexs();
    for (int v = 0; v < skinBuffer.getVertexCount(); ++v) {
        const TPoint rest(vertices[v].position[0], vertices[v].position[1], vertices[v].position[2]);
        const TPoint normal(normals[v].normal[0], normals[v].normal[1], normals[v].normal[2]);
        drawColouredLine(rest, rest + normal * kNormalLength, 0xFFFFFFFFu);
    }
}
