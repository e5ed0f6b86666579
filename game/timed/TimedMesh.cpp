/*
 * Creates one mesh instance and fades it by rewriting the alpha byte of its colour. The
 * constructor settles placement and light, update derives the alpha from the elapsed time, and
 * render draws the instance with blending on. These methods and writeLua test the mesh pointer
 * first, since it stays null without a manager or a known mesh.
 */
#include "game/timed/TimedMesh.h"

#include <algorithm>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/math/FloatText.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"

namespace {

StaticMeshManager* engineMeshes()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getStaticMeshes() : nullptr;
}

// The terrain's light under the point as an opaque grey.
D3DCOLOR terrainLightAt(const TPoint& position)
{
    CEngine* engine = CEngine::instance();
    // Without an engine the light is full, 255. The clamp keeps it within one byte, so that the
    // multiplication below cannot carry into the next channel: 128 becomes 0x808080.
    const uint32_t light = engine ? uint32_t(std::clamp(engine->getTerrainLight(position), 0, 255)) : 255u;
    return D3DCOLOR(0xFF000000u | light * 0x010101u);
}

} // namespace

CTimedMesh::CTimedMesh(const std::string& meshName, const TPoint& position, float rotationY, float rotationX,
                       float rotationZ, float size)
    : CTimedMesh(engineMeshes(), meshName, position, rotationY, rotationX, rotationZ, size)
{
}

CTimedMesh::CTimedMesh(StaticMeshManager* meshes, const std::string& meshName, const TPoint& position,
                       float rotationY, float rotationX, float rotationZ, float size)
    : CTimedAction(SPACE_WORLD)
{
    if (!meshes)
        return;
    mesh.reset(meshes->createMeshInstance(meshName));
    if (!mesh)
        return;
    mesh->set_position(position);
    // The parameters arrive in the order Y, X, Z, while the point takes X, Y, Z. writeLua writes
    // them in the constructor's order again.
    mesh->set_rotation(TPoint(rotationX, rotationY, rotationZ));
    mesh->setSize(size);
    mesh->setColourValue(terrainLightAt(position));
}

CTimedMesh::~CTimedMesh() = default;

bool CTimedMesh::update(float)
{
    if (!mesh)
        return false;
    const float duration = getDuration();
    // A duration of zero or less gives 0, which avoids the division and makes the mesh fully
    // transparent. With 1 elapsed of a duration of 4, left is 0.75 and alpha 191.
    const float left = duration > 0.0f ? 1.0f - getElapsed() / duration : 0.0f;
    const auto alpha = static_cast<uint32_t>(std::clamp(left, 0.0f, 1.0f) * 255.0f);
    // Only the top byte is replaced, so the light set in the constructor stays.
    mesh->setColourValue((mesh->getColour() & 0x00FFFFFFu) | alpha << 24);
    return false;
}

void CTimedMesh::render(TRenderContext& context)
{
    if (!mesh)
        return;
    enableAlphaBlend();
    mesh->render(context);
    disableAlphaBlend();
}

bool CTimedMesh::writeLua(std::ostream& out) const
{
    if (!mesh)
        return false;
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    mesh->getRotation(pitch, yaw, roll);
    out << "new_timed_mesh( " << luaStringLiteral(mesh->get_core_name()) << ", " << mesh->get_position().to_net_code()
        << ", " << floatToText(yaw) << ", " << floatToText(pitch) << ", " << floatToText(roll) << ", "
        << floatToText(mesh->getSize()) << " )";
    return true;
}
