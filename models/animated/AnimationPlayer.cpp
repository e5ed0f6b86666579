/*
 * Moves an animation's time and turns it into world matrices for the mesh parts. Each advance
 * tells the listener how the time moved, handles the end of the range and then asks applyPose to
 * place the parts from the listener's base position, yaw and scale. Parts and tracks share their
 * indices, so a missing mesh keeps its slot. The data path must be set before setAnimation, which
 * loads the parts, and the animation before configure, which may need its length.
 */
#include "models/animated/AnimationPlayer.h"

#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Random.h"
#include "engine/support/FileUtils.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/waypoints/PolygonShape.h"
#include "models/animated/KeyframeAnimation.h"

namespace {

// A range end of exactly this means the animation's length.
constexpr float kWholeLength = -1.0f;
// The float 1 / 32767 a random draw is scaled with.
constexpr float kRandomScale = 3.05185e-05f;

} // namespace

void CAnimationPlayer::configure(float newVelocity, float newStart, float newEnd, bool newLoops, bool newInitialRandom)
{
    velocity = newVelocity;
    start = newStart;
    end = newEnd;
    loops = newLoops;
    initialRandom = newInitialRandom;
    const float length = animation ? animation->getLength() : 0.0f;
    if (end == kWholeLength)
        end = length;
    if (start == kWholeLength)
        start = length;
    // The sign of the velocity carries the direction: start 4, end 1 and velocity 1 play at -1.
    // Pass the velocity as it was written, since one read back with getVelocity would be turned
    // round a second time.
    if (end < start)
        velocity = -velocity;
    time = start;
}

void CAnimationPlayer::randomizeStart()
{
    // Also right for a backwards range, as end - start is then negative: from 4 to 1, a draw
    // scaled to 0.5 gives 4 - 1.5 = 2.5.
    time = initialRandom ? start + float(randomNumber()) * kRandomScale * (end - start) : start;
}

void CAnimationPlayer::advance(float step, CAnimationListener& listener)
{
    // A step of 0 skips the movement and the listener's callbacks but still poses the parts, which
    // buildCollision relies on.
    if (step != 0.0f && velocity != 0.0f) {
        const float old = time;
        time += step * velocity;
        listener.onTimeAdvanced(old, time);
        const bool finished = (velocity > 0.0f && time >= end) || (velocity < 0.0f && time <= end);
        if (finished) {
            if (!loops) {
                // Time and velocity are settled before the callback, so a listener that configures
                // this player again inside it is not overwritten. The zero velocity also keeps the
                // end from being reported again on later steps.
                time = end;
                velocity = 0.0f;
                listener.onAnimationEnd(0);
                return;
            }
            // The overshoot is dropped: in a looping range from 0 to 2, a time of 1.9 moved by 0.2
            // restarts at 0, not at 0.1.
            time = start;
        }
    }
    applyPose(time, listener);
}

void CAnimationPlayer::setAnimation(const CKeyframeAnimation* value)
{
    animation = value;
    load();
}

CMeshAnimationPlayer::CMeshAnimationPlayer(StaticMeshManager* meshes, CCollisionGrid* grid)
    : meshSource(meshes), grid(grid)
{
}

CMeshAnimationPlayer::~CMeshAnimationPlayer()
{
    // Unregistering calls the grid, so a grid given to the player has to outlive it.
    unload();
}

void CMeshAnimationPlayer::applyPose(float at, CAnimationListener& listener)
{
    if (!animation)
        return;
    const TMatrix& yaw = listener.getTransformMatrix();
    const float scale = listener.getUniformScale();
    const TPoint base = listener.getBasePosition();
    const std::vector<TKeyframeTrack>& tracks = animation->getTracks();
    for (size_t i = 0; i < meshes.size() && i < tracks.size(); ++i) {
        // A track that was never closed may have no keys at all, which sample cannot handle.
        if (!meshes[i] || !tracks[i].isSampled())
            continue;
        TPoint position, partScale;
        TMatrix rotation;
        tracks[i].sample(at, position, rotation, partScale);
        // The part's offset is turned by the yaw and scaled before the base is added: with no yaw,
        // scale 2 and base 10 0 4, a key position of 0 8 0 lands at 10 16 4.
        meshes[i]->buildWorldMatrix(base + yaw.transformNormal(position) * scale, rotation * yaw, partScale * scale,
                                    false);
    }
}

void CMeshAnimationPlayer::load()
{
    // Must come before the parts are cleared, because it still hides them and takes their
    // collision objects out of the grid.
    unload();
    meshes.clear();
    if (!animation || !meshSource)
        return;
    const std::string folder = getParentFolderName(dataPath);
    for (const TKeyframeTrack& track : animation->getTracks()) {
        StaticMesh* core = meshSource->loadMesh(dataPath, track.objectId, folder + "." + track.objectId, false, true);
        CMeshInstance* part = nullptr;
        if (core && meshSource->hasMesh(core->getName()))
            part = meshSource->createMeshInstance(core->getName());
        // A null is stored as well, otherwise the later parts would be moved by the wrong tracks.
        meshes.emplace_back(part);
    }
}

void CMeshAnimationPlayer::unload()
{
    setPartsEnabled(false);
    // The grid is given raw pointers from the two lists cleared below, so they have to be taken
    // out while the lists still hold them.
    unregisterCollision();
    obstacleShapes.clear();
    collisionObjects.clear();
}

void CMeshAnimationPlayer::buildCollision(CAnimationListener& listener)
{
    // Leaves the parts hidden and the new shapes outside the grid until setVisible or
    // registerCollision is called.
    unload();
    // The collision transforms and obstacle shapes are taken from the parts' world matrices, which
    // this sets for the current time.
    advance(0.0f, listener);
    for (const auto& mesh : meshes) {
        if (!mesh)
            continue;
        if (CollisionableMeshInstance* collision = mesh->getCollisionInstance()) {
            collisionObjects.push_back(collision);
            collision->setTransform(mesh->getWorldMatrix(), mesh->getSize());
        }
        for (CPolygonShape* shape : mesh->createObstacleShapes())
            obstacleShapes.emplace_back(shape);
    }
}

void CMeshAnimationPlayer::forEachShape(void (CCollisionGrid::*change)(CCollisionShape*))
{
    // A grid without cells is left alone, for adding and removing alike.
    if (!grid || !grid->hasCells())
        return;
    for (const auto& shape : obstacleShapes)
        (grid->*change)(shape.get());
    for (CCollisionShape* shape : collisionObjects)
        (grid->*change)(shape);
}

void CMeshAnimationPlayer::registerCollision()
{
    forEachShape(&CCollisionGrid::add);
}

void CMeshAnimationPlayer::unregisterCollision()
{
    forEachShape(&CCollisionGrid::remove);
}

void CMeshAnimationPlayer::setVisible(bool flag)
{
    setPartsEnabled(flag);
    if (flag)
        registerCollision();
    else
        unregisterCollision();
}

void CMeshAnimationPlayer::setPartsEnabled(bool flag)
{
    for (const auto& mesh : meshes) {
        if (mesh)
            mesh->setEnabled(flag);
    }
}

void CMeshAnimationPlayer::setPartsColour(uint32_t colour)
{
    for (const auto& mesh : meshes) {
        if (mesh)
            mesh->setColourValue(colour);
    }
}

void CMeshAnimationPlayer::render(TRenderContext& context)
{
    if (context.r_static_meshes) {
        for (const auto& mesh : meshes) {
            if (mesh)
                mesh->render(context);
        }
    }
    // Draws the obstacle shapes where buildCollision made them; they do not follow the moving
    // parts.
    if (context.r_collisions) {
        for (const auto& shape : obstacleShapes)
            shape->renderDebug(context);
    }
}
