#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Matrix.h"
#include "engine/math/Point.h"

class CCollisionGrid;
class CCollisionShape;
class CKeyframeAnimation;
class CMeshInstance;
class CPolygonShape;
class StaticMeshManager;
struct TRenderContext;

// What a player tells its animated mesh and asks it for the pose.
class CAnimationListener {
public:
    virtual ~CAnimationListener() = default;
    // A range that does not loop reached its end (flag 0).
    virtual void onAnimationEnd(int flag) = 0;
    // The time moved from `from` to `to`, before any wrap or clamp.
    virtual void onTimeAdvanced(float from, float to) = 0;
    virtual const TMatrix& getTransformMatrix() const = 0;
    virtual TPoint getBasePosition() const = 0;
    virtual float getUniformScale() const = 0;
};

// Plays one keyframe animation over a range: a time that moves by the
// signed velocity between start and end, wrapping to the start or stopping
// at the end. A range whose end lies before its start plays backwards.
class CAnimationPlayer {
public:
    virtual ~CAnimationPlayer() = default;

    // Ends of -1 mean the animation's length; time = start.
    void configure(float velocity, float start, float end, bool loops, bool initialRandom);
    // The time of a first start: a random point of the range when asked for.
    void randomizeStart();
    // Moves the time on by `step` seconds and poses the parts; a range that
    // ended reports it and leaves the pose as it was.
    void advance(float step, CAnimationListener& listener);
    // Keeps the animation (not owned) and loads what it moves.
    void setAnimation(const CKeyframeAnimation* value);
    void setTime(float value) { time = value; }

    float getTime() const { return time; }
    float getVelocity() const { return velocity; }
    float getStart() const { return start; }
    float getEnd() const { return end; }
    bool getLoops() const { return loops; }
    bool getInitialRandom() const { return initialRandom; }
    const CKeyframeAnimation* getAnimation() const { return animation; }

    virtual void applyPose(float at, CAnimationListener& listener) = 0;
    virtual void load() = 0;

protected:
    float time = 0.0f;
    float velocity = 0.0f;
    float start = 0.0f;
    float end = 0.0f;
    bool loops = false;
    bool initialRandom = false;
    const CKeyframeAnimation* animation = nullptr;
};

// A player whose parts are static mesh instances, one per track, made from
// the IMesh files the tracks name in the data path's folder. It owns the
// parts' obstacle shapes, built once at the pose of the moment, and adds or
// removes them and the parts' collision meshes in the level's grid when its
// state becomes or stops being the current one.
class CMeshAnimationPlayer : public CAnimationPlayer {
public:
    CMeshAnimationPlayer(StaticMeshManager* meshes, CCollisionGrid* grid);
    ~CMeshAnimationPlayer() override;
    CMeshAnimationPlayer(const CMeshAnimationPlayer&) = delete;
    CMeshAnimationPlayer& operator=(const CMeshAnimationPlayer&) = delete;

    void applyPose(float at, CAnimationListener& listener) override;
    void load() override;
    // Hides the parts and takes their collisions out of the grid.
    void unload();

    void buildCollision(CAnimationListener& listener);
    void registerCollision();
    void unregisterCollision();
    void setVisible(bool flag);
    // Shows or hides the parts without touching the grid.
    void setPartsEnabled(bool flag);
    void setPartsColour(uint32_t colour);
    void render(TRenderContext& context);

    void setDataPath(const std::string& path) { dataPath = path; }
    // One entry per track, null where the part's mesh did not load.
    const std::vector<std::unique_ptr<CMeshInstance>>& getMeshes() const { return meshes; }
    const std::vector<std::unique_ptr<CPolygonShape>>& getObstacleShapes() const { return obstacleShapes; }
    const std::vector<CCollisionShape*>& getCollisionObjects() const { return collisionObjects; }

private:
    void forEachShape(void (CCollisionGrid::*change)(CCollisionShape*));

    StaticMeshManager* meshSource;
    CCollisionGrid* grid;
    std::vector<std::unique_ptr<CMeshInstance>> meshes;
    std::vector<std::unique_ptr<CPolygonShape>> obstacleShapes;
    std::vector<CCollisionShape*> collisionObjects;
    std::string dataPath;
};
