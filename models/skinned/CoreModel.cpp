/*
 * Holds the shared data of one skinned model: skeleton, animations, meshes, timing tables, bone
 * volumes and renderers. Loading starts with the skeleton, since animation and mesh files are
 * checked against its bone count; animations are then registered with their type and ranges, and
 * blend times and behaviours refer to them by name or id. Render data is prepared last, once
 * meshes and textures are in place. Several lists are indexed by animation or mesh id, so entries
 * have to be added in id order.
 */
#include "models/skinned/CoreModel.h"

#include <algorithm>

#include <cal3d/coreanimation.h>
#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/coretrack.h>
#include <cal3d/error.h>
#include <cal3d/loader.h>

#include "engine/math/Random.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/SkinRenderer.h"
#include "models/skinned/cal3d/CalFileCheck.h"

namespace {

// Far above any character's file; a bigger one is refused unread.
constexpr size_t MAX_CAL3D_FILE_BYTES = 64u << 20;

bool readCal3DFile(const std::string& path, std::string& bytes, std::string& error)
{
    return readRegularFile(path, bytes, MAX_CAL3D_FILE_BYTES, &error);
}

std::string libraryError()
{
    return CalError::getErrorDescription(CalError::getLastErrorCode());
}

} // namespace

CCoreModel::CCoreModel(const std::string& name, CTextureManager* textures)
    : CalCoreModel(name), name(name), textureManager(textures)
{
}

// Both steps need the animations and textures still in place, and the base class part is destroyed
// only after this body has run.
CCoreModel::~CCoreModel()
{
    releaseRenderData();
    freeAnimationTracks();
}

void CCoreModel::freeAnimationTracks()
{
    // Cal3D 0.11's core animation leaves its tracks behind when it goes.
    for (int id = 0; id < getCoreAnimationCount(); ++id) {
        CalCoreAnimation* animation = getCoreAnimation(id);
        if (!animation)
            continue;
        for (CalCoreTrack* track : animation->getListCoreTrack()) {
            track->destroy();
            delete track;
        }
        // The tracks are deleted by now; emptying the list keeps dangling pointers out of the
        // animation.
        animation->getListCoreTrack().clear();
    }
}

void CCoreModel::releaseRenderData()
{
    // The textures' references are given back only if prepareRenderData loaded them. Clearing the
    // list afterwards makes a second call, such as the destructor's, release nothing twice.
    renderers.clear();
    // A definition cut off before its skeleton ended never loaded them.
    if (texturesLoaded) {
        for (CTexture* texture : textures)
            texture->release();
    }
    textures.clear();
    skinVertices.clear();
}

// On failure returns false with the reason in `error`, and the model keeps the skeleton it had.
bool CCoreModel::loadSkeleton(const std::string& path, std::string& error)
{
    std::string bytes;
    if (!readCal3DFile(path, bytes, error))
        return false;
    // The loader gets only a pointer, with no length, so the bytes have to be checked before it
    // parses them.
    error = cal3dcheck::checkSkeleton(bytes);
    if (!error.empty())
        return false;
    CalCoreSkeletonPtr skeleton = CalLoader::loadCoreSkeleton(static_cast<void*>(bytes.data()));
    if (!skeleton) {
        error = libraryError();
        return false;
    }
    setCoreSkeleton(skeleton.get());
    return true;
}

// Returns the new animation's id, or -1 with the reason in `error`. The skeleton must be loaded
// first, as both the check and the loader use it. The animation gets its type and ranges
// separately, through addAnimation.
int CCoreModel::loadAnimation(const std::string& path, const std::string& registeredName, std::string& error)
{
    // Names are the key of getAnimationId, so a second animation under the same name is refused
    // before its file is read.
    if (getAnimationId(registeredName) >= 0) {
        error = "the name '" + registeredName + "' is taken";
        return -1;
    }
    std::string bytes;
    if (!readCal3DFile(path, bytes, error))
        return -1;
    error = cal3dcheck::checkAnimation(bytes, getBoneCount());
    if (!error.empty())
        return -1;
    CalCoreAnimationPtr animation = CalLoader::loadCoreAnimation(static_cast<void*>(bytes.data()), getCoreSkeleton());
    if (!animation) {
        error = libraryError();
        return -1;
    }
    animation->setName(registeredName);
    animation->setFilename(path);
    const int id = addCoreAnimation(animation.get());
    // Makes the name known to the base class, so that getAnimationId can find it.
    addAnimationName(registeredName, id);
    return id;
}

// Returns the mesh id, or -1 with the reason in `error`. The bone count passed to the check is 0
// without a skeleton, so the skeleton comes first here too.
int CCoreModel::loadMesh(const std::string& path, std::string& error)
{
    std::string bytes;
    if (!readCal3DFile(path, bytes, error))
        return -1;
    error = cal3dcheck::checkMesh(bytes, getBoneCount());
    if (!error.empty())
        return -1;
    CalCoreMeshPtr mesh = CalLoader::loadCoreMesh(static_cast<void*>(bytes.data()));
    if (!mesh) {
        error = libraryError();
        return -1;
    }
    mesh->setFilename(path);
    return addCoreMesh(mesh.get());
}

// The caller owns the instance. The instance takes a non-const model, hence the cast.
CModelInstance* CCoreModel::newInstance() const
{
    return new CModelInstance(const_cast<CCoreModel&>(*this));
}

int CCoreModel::getAnimationId(const std::string& animationName) const
{
    return cal().getCoreAnimationId(animationName);
}

int CCoreModel::getAnimationTypeId(const std::string& typeName) const
{
    for (size_t index = 0; index < animationTypes.size(); ++index) {
        if (animationTypes[index].name == typeName)
            return int(index);
    }
    return -1;
}

// The index must be valid. The list is not empty, because addAnimation adds a type together with
// its first animation.
int CCoreModel::getRandomAnimation(int typeIndex) const
{
    const std::vector<int>& ids = animationTypes[size_t(typeIndex)].animationIds;
    return ids[size_t(randomNumber()) % ids.size()];
}

// Picks among the type's animations whose forward velocity equals the value exactly, without
// tolerance; -1 when none does.
int CCoreModel::getRandomAnimationWithValue(int typeIndex, float value) const
{
    std::vector<int> matching;
    for (int id : animationTypes[size_t(typeIndex)].animationIds) {
        if (animationInfos[size_t(id)].velocityZ == value)
            matching.push_back(id);
    }
    return matching.empty() ? -1 : matching[size_t(randomNumber()) % matching.size()];
}

// Both ends belong to the range. The placeholder values -1 and -2 were replaced in addAnimation,
// so plain comparison is enough.
bool CCoreModel::isTimeInRange(int id, float time) const
{
    const TAnimationInfo& info = animationInfos[size_t(id)];
    return info.startRange <= time && time <= info.endRange;
}

float CCoreModel::getDuration(int id) const
{
    CalCoreAnimation* animation = cal().getCoreAnimation(id);
    return animation ? animation->getDuration() : 0.0f;
}

// Rows are sources and columns are targets. Ids outside the table, such as animations added after
// it was made, get the default time.
float CCoreModel::getBlendTime(int sourceId, int targetId) const
{
    if (sourceId < 0 || targetId < 0 || sourceId >= blendSize || targetId >= blendSize)
        return defaultBlendTime;
    return blendTable[size_t(sourceId * blendSize + targetId)];
}

int CCoreModel::getBoneCount() const
{
    CalCoreSkeleton* skeleton = cal().getCoreSkeleton();
    return skeleton ? int(skeleton->getVectorCoreBone().size()) : 0;
}

int CCoreModel::getBoneId(const std::string& boneName) const
{
    CalCoreSkeleton* skeleton = cal().getCoreSkeleton();
    return skeleton ? skeleton->getCoreBoneId(boneName) : -1;
}

int CCoreModel::getJointBone(int slot) const
{
    return slot >= 0 && size_t(slot) < joints.size() ? joints[size_t(slot)] : -1;
}

float CCoreModel::getRandomScale() const
{
    const float r = float(randomNumber()) / float(RANDOM_MAX);
    return scale + scaleVariance * (2.0f * r - 1.0f);
}

float CCoreModel::getRandomIdleTime() const
{
    const float r = float(randomNumber()) / float(RANDOM_MAX);
    return minIdleTime + r * idleTimeSpan;
}

// Keeps the shadow's proportions: with sizes 2 and 3, a new x of 4 makes z 6. With x at 0 there is
// no ratio to keep and z stays. The old x is needed for the ratio, so it is replaced last.
void CCoreModel::setShadowSizeX(float value)
{
    if (shadowSizeX != 0.0f)
        shadowSizeZ *= value / shadowSizeX;
    shadowSizeX = value;
}

bool CCoreModel::hasBehavioursTable(const std::string& tableName) const
{
    return behavioursTables.count(tableName) != 0;
}

// Creates the table when the name is new; use hasBehavioursTable to ask without creating. Setting
// the model each time gives a new table its owner.
CBehavioursTable& CCoreModel::getBehavioursTable(const std::string& tableName)
{
    CBehavioursTable& table = behavioursTables[tableName];
    table.setModel(this);
    return table;
}

// Fills the shared scratch vertices with the first texture coordinate set of the mesh's first
// submesh. The mesh copied last is remembered, so drawing the same mesh again costs nothing.
void CCoreModel::copyTexCoords(int meshId)
{
    if (meshId == lastCopiedMesh || skinVertices.empty())
        return;
    CalCoreMesh* mesh = cal().getCoreMesh(meshId);
    if (!mesh || mesh->getCoreSubmeshCount() == 0)
        return;
    CalCoreSubmesh* submesh = mesh->getCoreSubmesh(0);
    const auto& sets = submesh->getVectorVectorTextureCoordinate();
    if (sets.empty())
        return;
    // The scratch buffer is sized in prepareRenderData for the largest submesh loaded by then; the
    // smaller count keeps the copy inside both arrays.
    const size_t count = std::min(sets[0].size(), skinVertices.size());
    for (size_t vertex = 0; vertex < count; ++vertex) {
        skinVertices[vertex].u = sets[0][vertex].u;
        skinVertices[vertex].v = sets[0][vertex].v;
    }
    lastCopiedMesh = meshId;
}

void CCoreModel::setScale(float value, float variance)
{
    scale = value;
    scaleVariance = variance;
}

void CCoreModel::setIdleTimes(float minTime, float maxTime)
{
    // The span is stored instead of the maximum, ready for getRandomIdleTime: 2 and 5 are kept as
    // 2 and 3.
    minIdleTime = minTime;
    idleTimeSpan = maxTime - minTime;
}

void CCoreModel::setRadii(float bounding, float collision, float littleCollision)
{
    radius = bounding;
    collisionRadius = collision;
    littleCollisionRadius = littleCollision;
}

void CCoreModel::setShadowSize(float x, float z)
{
    shadowSizeX = x;
    shadowSizeZ = z;
}

// Call it once per animation, in id order: names and infos are appended here but read by animation
// id elsewhere. The animation has to be loaded already, because its duration replaces the
// placeholder times.
void CCoreModel::addAnimation(int id, const std::string& animationName, const std::string& typeName,
                              TAnimationInfo info)
{
    int typeIndex = getAnimationTypeId(typeName);
    // An unknown type is created on first use, so type indices follow the order in which types
    // first appear.
    if (typeIndex < 0) {
        animationTypes.push_back(TAnimationType{typeName, {}});
        typeIndex = int(animationTypes.size()) - 1;
    }
    TAnimationType& type = animationTypes[size_t(typeIndex)];
    type.animationIds.push_back(id);
    animationNames.push_back(animationName);
    info.typeIndex = typeIndex;
    info.indexInType = int(type.animationIds.size()) - 1;
    info.extraDamageLevels = std::min(info.extraDamageLevels, 2);

    const float duration = getDuration(id);
    // Negative values are placeholders: -1 stands for the natural end of the range, and for the
    // start -2 means the animation's end. In an animation of 1.5 seconds, a start of -2 becomes
    // 1.5.
    if (info.startRange == -1.0f)
        info.startRange = 0.0f;
    else if (info.startRange == -2.0f)
        info.startRange = duration;
    if (info.endRange == -1.0f)
        info.endRange = duration;
    if (info.rotationAllowedStart == -1.0f)
        info.rotationAllowedStart = 0.0f;
    if (info.rotationAllowedEnd == -1.0f)
        info.rotationAllowedEnd = duration;
    // Times beyond the duration are reported but not clamped.
    if (info.startRange > duration)
        logWarning("Start range (%1.3f) of animation <%s> of model <%s> out of bounds: 0 >= start >= (%1.3f)",
                   info.startRange, animationName.c_str(), name.c_str(), duration);
    if (info.endRange > duration)
        logWarning("End range (%1.3f) of animation <%s> of model <%s> out of bounds: 0 >= end >= (%1.3f)",
                   info.endRange, animationName.c_str(), name.c_str(), duration);
    if (typeName == "first_attack" && info.velocityZ <= 0.0f)
        logWarning("Animation <%s> of model <%s> is of type first_attack but has velocity.z = 0 (distance to attack)",
                   animationName.c_str(), name.c_str());
    animationInfos.push_back(info);
}

// Makes the square table once, with every pair at the default time. Later calls leave it alone, so
// blend times already set survive.
void CCoreModel::ensureBlendTable()
{
    if (!blendTable.empty())
        return;
    blendSize = int(animationInfos.size());
    blendTable.assign(size_t(blendSize) * size_t(blendSize), defaultBlendTime);
}

void CCoreModel::checkBlendTime(const std::string& animationName, float time) const
{
    if (animationName.empty())
        return;
    const int id = getAnimationId(animationName);
    if (id >= 0 && time > getDuration(id))
        logWarning("Blend time is too large for animation < %s > of modelo < %s >", animationName.c_str(),
                   name.c_str());
}

// An empty source or target works as a wildcard: an empty target sets the source's whole row, an
// empty source the target's whole column. If both are empty, nothing is selected.
void CCoreModel::setBlendTime(const std::string& source, const std::string& target, float time)
{
    // Zero is replaced by a very short blend, so no entry set here is exactly 0.
    if (time == 0.0f)
        time = 0.0001f;
    ensureBlendTable();
    // Animations read after the table was made grow it; their entries start
    // at the default blend time.
    const int size = int(animationNames.size());
    if (size > blendSize) {
        std::vector<float> grown(size_t(size) * size_t(size), defaultBlendTime);
        // Rows are copied one by one because their length changes: growing from 2 to 3 animations,
        // the entry for row 1, column 0 moves from index 2 to index 3.
        for (int row = 0; row < blendSize; ++row)
            std::copy_n(blendTable.begin() + row * blendSize, blendSize, grown.begin() + row * size);
        blendTable.swap(grown);
        blendSize = size;
    }
    checkBlendTime(source, time);
    checkBlendTime(target, time);
    for (int row = 0; row < size; ++row) {
        const bool rowMatches = animationNames[size_t(row)] == source;
        for (int column = 0; column < size; ++column) {
            const bool columnMatches = animationNames[size_t(column)] == target;
            if ((rowMatches && (columnMatches || target.empty())) || (source.empty() && columnMatches))
                blendTable[size_t(row * size + column)] = time;
        }
    }
}

// The first bone given to a slot stays; a later call returns false and changes nothing. Slots
// skipped when the list grows hold -1, meaning no bone.
bool CCoreModel::setJointBone(int slot, int boneId)
{
    if (getJointBone(slot) >= 0)
        return false;
    if (size_t(slot) >= joints.size())
        joints.resize(size_t(slot) + 1, -1);
    joints[size_t(slot)] = boneId;
    return true;
}

// Null when the bone is outside the list. The pointer lasts only until the list is resized, which
// computeBoneBounds may do.
TBoneParams* CCoreModel::findBoneParams(int list, int boneId)
{
    std::vector<TBoneParams>& params = boneParams[size_t(list)];
    return boneId >= 0 && size_t(boneId) < params.size() ? &params[size_t(boneId)] : nullptr;
}

// Needs a skeleton and rebuilds the volumes from zero, so it can run again after another mesh is
// loaded. Resizing keeps the tuning already read for existing bones, and resetVolume leaves it
// alone.
void CCoreModel::computeBoneBounds()
{
    const int boneCount = getBoneCount();
    for (std::vector<TBoneParams>& list : boneParams) {
        list.resize(size_t(boneCount));
        for (int bone = 0; bone < boneCount; ++bone)
            list[size_t(bone)].resetVolume(bone);
    }
    std::vector<CalCoreBone*>& bones = getCoreSkeleton()->getVectorCoreBone();
    for (int meshId = 0; meshId < getCoreMeshCount(); ++meshId) {
        for (CalCoreSubmesh* submesh : getCoreMesh(meshId)->getVectorCoreSubmesh()) {
            for (const CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex()) {
                // A vertex counts for each bone that influences it, whatever the weight, so
                // volumes of neighbouring bones overlap at the joints.
                for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence) {
                    CalCoreBone* bone = bones[size_t(influence.boneId)];
                    CalVector position = vertex.position;
                    // Rotation comes before translation; together they take the vertex from model
                    // space into the bone's own. Both lists get the same point and apply their own
                    // scale and offset.
                    position *= bone->getRotationBoneSpace();
                    position += bone->getTranslationBoneSpace();
                    for (std::vector<TBoneParams>& list : boneParams)
                        list[size_t(influence.boneId)].addVertex(TPoint(position.x, position.y, position.z));
                }
            }
        }
    }
    // Recomputed from every mesh, so a bone that only a later mesh touches
    // is enabled by then; a bone that none touches, or that bones.xml or a
    // "bone" element switched off, stays off.
    for (std::vector<TBoneParams>& list : boneParams) {
        for (TBoneParams& params : list)
            params.finishVolume();
    }
}

void CCoreModel::completeBehavioursTables()
{
    // Only the first table reports missing mandatory behaviours; the others are completed
    // silently.
    bool first = true;
    for (auto& table : behavioursTables) {
        table.second.complete(first);
        first = false;
    }
}

// Exchanging two corners reverses the winding of each face in the first submesh. The core mesh
// itself is changed, so a second call would undo the first.
void CCoreModel::swapFaces()
{
    for (int meshId = 0; meshId < getCoreMeshCount(); ++meshId) {
        CalCoreMesh* mesh = getCoreMesh(meshId);
        if (mesh->getCoreSubmeshCount() == 0)
            continue;
        for (CalCoreSubmesh::Face& face : mesh->getCoreSubmesh(0)->getVectorFace())
            std::swap(face.vertexId[0], face.vertexId[1]);
    }
}

// Run this after all meshes, animations and behaviour tables are read: it sizes buffers by them
// and fixes the tables.
void CCoreModel::prepareRenderData(bool swapFaceWinding)
{
    size_t largestFaces = 0;
    size_t largestVertices = 0;
    for (int meshId = 0; meshId < getCoreMeshCount(); ++meshId) {
        for (CalCoreSubmesh* submesh : getCoreMesh(meshId)->getVectorCoreSubmesh()) {
            largestFaces = std::max(largestFaces, size_t(submesh->getFaceCount()));
            largestVertices = std::max(largestVertices, size_t(submesh->getVertexCount()));
        }
    }
    // Without any geometry the scratch vertices, blend table and behaviour tables are left as they
    // are.
    if (largestFaces > 0 && largestVertices > 0) {
        skinVertices.assign(largestVertices, TScratchVertex());
        ensureBlendTable();
        completeBehavioursTables();
    }
    if (textureManager) {
        for (CTexture* texture : textures)
            textureManager->loadTexture(texture);
        // Tells releaseRenderData that the textures now have to be released.
        texturesLoaded = true;
    }
    // The faces have to be turned before the renderers are built from the meshes.
    if (swapFaceWinding)
        swapFaces();
    createRenderers();
}

// Adds one renderer per mesh, in mesh order, because getRenderer uses the mesh id as the index.
// Calling it again without releaseRenderData would append a second set.
void CCoreModel::createRenderers()
{
    for (int meshId = 0; meshId < getCoreMeshCount(); ++meshId) {
        auto renderer = std::make_unique<CSkinMeshRenderer>();
        renderer->build(*this, meshId, folder, textureEffects, CShaderManager::getMaxVertexShaderConstants());
        renderers.push_back(std::move(renderer));
    }
}

CSkinMeshRenderer* CCoreModel::getRenderer(int meshId) const
{
    // Every renderer the model makes is a mesh renderer.
    return meshId >= 0 && size_t(meshId) < renderers.size() ? static_cast<CSkinMeshRenderer*>(renderers[size_t(meshId)].get())
                                                            : nullptr;
}

void CCoreModel::addTextureEffect(const TTextureEffectDef& effect)
{
    ::addTextureEffect(textureEffects, effect, name);
}

// Gives the position in this model's own list. A texture the manager knows but this model does not
// use gives -1, as does a model without a manager.
int CCoreModel::findTextureIndex(const std::string& textureName) const
{
    const CTexture* named = textureManager ? textureManager->findTexture(textureName) : nullptr;
    const auto found = std::find(textures.begin(), textures.end(), named);
    return named && found != textures.end() ? int(found - textures.begin()) : -1;
}
