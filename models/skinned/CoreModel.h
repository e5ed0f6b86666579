#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cal3d/coremodel.h>

#include "models/skinned/BehaviourTable.h"
#include "models/skinned/BoneParameters.h"
#include "models/skinned/TextureEffects.h"

class CModelInstance;
class CSkinMeshRenderer;
class CSkinRenderer;
class CTexture;
class CTextureManager;

// The game's record of one animation, by animation id.
struct TAnimationInfo {
    int32_t typeIndex = 0;
    int32_t indexInType = 0;
    // Seconds: the animation's active window (a blow lands inside it).
    float startRange = -1.0f;
    float endRange = -1.0f;
    // Played as an action, the animation locks on its last frame.
    bool autoblock = false;
    // Forward speed while it plays as the cycle.
    float velocityX = 0.0f;
    // Turning speed while turning is allowed.
    float velocityY = 0.0f;
    float rotationAllowedStart = -1.0f;
    float rotationAllowedEnd = -1.0f;
    // For "first_attack" animations the distance to attack from.
    float velocityZ = 0.0f;
    float timeFactor = 1.0f;
    int32_t extraDamageLevels = 0;
};

// The animations of one "type" ("idle", "walk"), in the order they were read.
struct TAnimationType {
    std::string name;
    std::vector<int> animationIds;
};

// How the camera that follows a model of this kind keeps its distance.
struct TCameraParams {
    float minDistance = 3.5f;
    float maxDistance = 75.0f;
    float optimalDistance = 4.0f;
    float heightRatio = 1.25f;
    // A model of this kind takes the focus while a unit rides it.
    bool getFocusWhenRided = false;
};

// One vertex of the model's scratch array: rest position and texture
// coordinates.
struct TScratchVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

// Joint slots: where held items and passengers attach.
enum EJointType { JOINT_RIGHT_HAND = 0, JOINT_LEFT_HAND = 1, JOINT_SHIELD = 2, JOINT_FIRST_PASSENGER = 3 };

// One skinned character or vehicle: its Cal3D skeleton, animations and
// meshes, and the game's data on them (animation types and records, blend
// times, joints, texture effects, bone hit volumes, behaviour tables, camera
// parameters, sizes). Filled while its definition file is read (the model
// manager hands it the elements), read-only afterwards except for the values
// scripts tune at run time. The Cal3D core model's getters are not const;
// const queries reach them through `cal()`.
//
// `newInstance` and the two animation-type queries are virtual so that a
// stand-in model can take a real one's place where only what is asked of it
// matters (tests of what holds and places instances).
class CCoreModel : public CalCoreModel {
public:
    // Animation ids are bytes in the skin renderers' and the network's records.
    static constexpr int MAX_ANIMATIONS = 256;
    // The two bone-volume lists.
    static constexpr int SHORT_DISTANCE_BONES = 0;
    static constexpr int LONG_DISTANCE_BONES = 1;

    explicit CCoreModel(const std::string& name, CTextureManager* textures = nullptr);
    virtual ~CCoreModel();
    CCoreModel(const CCoreModel&) = delete;
    CCoreModel& operator=(const CCoreModel&) = delete;

    const std::string& getName() const { return name; }
    // A new instance of the model, not yet prepared (the model manager's
    // getNewInstance prepares it); the caller owns it.
    virtual CModelInstance* newInstance() const;

    // Animations.
    // The id registered under exactly that name; -1 when none.
    int getAnimationId(const std::string& animationName) const;
    TAnimationInfo& getAnimationInfo(int id) { return animationInfos[id]; }
    const TAnimationInfo& getAnimationInfo(int id) const { return animationInfos[id]; }
    int getAnimationCount() const { return int(animationInfos.size()); }
    // The index of the type of that name; -1 when none.
    virtual int getAnimationTypeId(const std::string& typeName) const;
    const std::vector<std::string>& getAnimationNames() const { return animationNames; }
    const TAnimationType& getAnimationType(int typeIndex) const { return animationTypes[typeIndex]; }
    int getAnimationTypeCount() const { return int(animationTypes.size()); }
    int getAnimationTypeOf(int id) const { return animationInfos[id].typeIndex; }
    int getIndexInType(int id) const { return animationInfos[id].indexInType; }
    bool isAutoblock(int id) const { return animationInfos[id].autoblock; }
    // One of the type's animations, chosen by the game's random sequence.
    virtual int getRandomAnimation(int typeIndex) const;
    // One of the type's animations whose velocity z is exactly `value`; -1
    // when none is.
    int getRandomAnimationWithValue(int typeIndex, float value) const;
    bool isTimeInRange(int id, float time) const;
    // The animation's length in seconds.
    float getDuration(int id) const;
    // The blend time from one animation into another; the default blend time
    // for a pair the table does not cover.
    float getBlendTime(int sourceId, int targetId) const;
    float getDefaultBlendTime() const { return defaultBlendTime; }

    int getMeshCount() const { return cal().getCoreMeshCount(); }

    // Skeleton.
    int getBoneCount() const;
    // The bone of that name; -1 when the skeleton has none.
    int getBoneId(const std::string& boneName) const;
    // The bone held in the joint slot; -1 when the slot is not set.
    int getJointBone(int slot) const;
    float getSkeletonOffset() const { return skeletonOffset; }
    int getBoneToAim() const { return boneToAim; }
    const TBoneParams& getBoneParams(int list, int boneId) const { return boneParams[list][boneId]; }
    const std::vector<TBoneParams>& getBoneParamsList(int list) const { return boneParams[list]; }

    // Sizes and looks.
    float getRandomScale() const;
    float getRandomIdleTime() const;
    float getScale() const { return scale; }
    float getScaleVariance() const { return scaleVariance; }
    float getRadius() const { return radius; }
    void setRadius(float value) { radius = value; }
    float getCollisionRadius() const { return collisionRadius; }
    float getLittleCollisionRadius() const { return littleCollisionRadius; }
    float getShadowSizeX() const { return shadowSizeX; }
    float getShadowSizeZ() const { return shadowSizeZ; }
    // Shadow size z follows x in proportion.
    void setShadowSizeX(float value);
    const std::string& getClass() const { return modelClass; }
    bool isRandomTextureDisabled() const { return disableRandomTexture; }
    float getMinIdleTime() const { return minIdleTime; }
    float getIdleTimeSpan() const { return idleTimeSpan; }
    const TCameraParams& getCameraParams() const { return cameraParams; }
    void setCameraParams(const TCameraParams& params) { cameraParams = params; }
    const std::vector<CTexture*>& getTextures() const { return textures; }
    // The place among the model's textures of the texture of that name; -1
    // when the model has none of that name.
    int findTextureIndex(const std::string& textureName) const;
    const std::vector<TTextureEffectDef>& getTextureEffects() const { return textureEffects; }
    const std::string& getFolder() const { return folder; }

    // Behaviour tables, by "config" name.
    bool hasBehavioursTable(const std::string& tableName) const;
    // The table of that name, made empty (and bound to this model) when missing.
    CBehavioursTable& getBehavioursTable(const std::string& tableName);
    const std::map<std::string, CBehavioursTable>& getBehavioursTables() const { return behavioursTables; }

    // Rendering data shared by the instances.
    // Sized for the largest submesh; null for a model without meshes.
    TScratchVertex* getSkinVertices() { return skinVertices.empty() ? nullptr : skinVertices.data(); }
    // Writes the mesh's texture coordinates into the skin vertices, unless
    // they hold that mesh's already.
    void copyTexCoords(int meshId);
    // The mesh's skin renderer; null for a mesh id outside the model.
    CSkinMeshRenderer* getRenderer(int meshId) const;
    // By mesh id.
    const std::vector<std::unique_ptr<CSkinRenderer>>& getRenderers() const { return renderers; }

    // Loading (the model manager's definition reader).
    // Cal3D's files, checked before the library reads them (cal3d/
    // CalFileCheck.h). False or -1 with the reason in `error`.
    bool loadSkeleton(const std::string& path, std::string& error);
    // The new animation's id; the name must be free.
    int loadAnimation(const std::string& path, const std::string& registeredName, std::string& error);
    int loadMesh(const std::string& path, std::string& error);
    void setFolder(const std::string& path) { folder = path; }
    void setClass(const std::string& text) { modelClass = text; }
    void setSkeletonOffset(float offset) { skeletonOffset = offset; }
    void setScale(float value, float variance);
    void setIdleTimes(float minTime, float maxTime);
    void setDefaultBlendTime(float time) { defaultBlendTime = time; }
    void setRadii(float bounding, float collision, float littleCollision);
    void setShadowSize(float x, float z);
    void setDisableRandomTexture(bool disable) { disableRandomTexture = disable; }
    void setBoneToAim(int boneId) { boneToAim = boneId; }
    // Records an animation that Cal3D loaded under `animationName` as `id`.
    void addAnimation(int id, const std::string& animationName, const std::string& typeName, TAnimationInfo info);
    // Sets the blend time of a pair, of a source's row or of a target's column.
    void setBlendTime(const std::string& source, const std::string& target, float time);
    // False when the slot holds a bone already.
    bool setJointBone(int slot, int boneId);
    // An effect without frames, or beyond the two the shader holds, is
    // refused with a warning.
    void addTextureEffect(const TTextureEffectDef& effect);
    void addTexture(CTexture* texture) { textures.push_back(texture); }
    // The record of the bone in the list; null before the first mesh.
    TBoneParams* findBoneParams(int list, int boneId);
    // Recomputes both bone-volume lists from every mesh's vertices.
    void computeBoneBounds();
    // The end of the definition: skin vertices, blend table, behaviour
    // tables, textures, face winding and skin renderers.
    void prepareRenderData(bool swapFaces);

private:
    CalCoreModel& cal() const { return const_cast<CCoreModel&>(*this); }
    void ensureBlendTable();
    void checkBlendTime(const std::string& animationName, float time) const;
    void completeBehavioursTables();
    void swapFaces();
    void createRenderers();
    void releaseRenderData();
    void freeAnimationTracks();

    std::string name;
    CTextureManager* textureManager;
    std::vector<TAnimationType> animationTypes;
    std::vector<TAnimationInfo> animationInfos;
    std::vector<std::string> animationNames;
    std::vector<TTextureEffectDef> textureEffects;
    float defaultBlendTime = 0.1f;
    // blendSize x blendSize entries, [source * blendSize + target].
    std::vector<float> blendTable;
    int blendSize = 0;
    float scale = 1.0f;
    float scaleVariance = 0.0f;
    float radius = 1.0f;
    float collisionRadius = 1.0f;
    float littleCollisionRadius = 1.0f;
    bool disableRandomTexture = true;
    int boneToAim = 3;
    std::string modelClass;
    std::vector<TScratchVertex> skinVertices;
    // One a core mesh, by mesh id.
    std::vector<std::unique_ptr<CSkinRenderer>> renderers;
    std::vector<CTexture*> textures;
    // Whether the end of the definition loaded them (one reference each).
    bool texturesLoaded = false;
    std::vector<int> joints;
    std::string folder;
    std::array<std::vector<TBoneParams>, 2> boneParams;
    std::map<std::string, CBehavioursTable> behavioursTables;
    float shadowSizeX = 1.0f;
    float shadowSizeZ = 1.0f;
    float minIdleTime = 5.0f;
    float idleTimeSpan = 10.0f;
    int lastCopiedMesh = -1;
    TCameraParams cameraParams;
    float skeletonOffset = 0.0f;
};
