/*
 * Keeps a struck mesh in place relative to a unit's bone or another mesh. The attaching
 * constructors store the inverse of the carrier's matrix at the strike; placement() multiplies it
 * by the carrier's present matrix, so that render and gather add only the movement since then. The
 * references to the carriers turn null when these are destroyed, while the mode stays, which lets
 * update tell a lost carrier from a projectile that never had one. writeLua saves the mesh, the
 * carrier and the offset.
 */
#include "game/timed/TimedAttachedProjectile.h"

#include <algorithm>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshDrawList.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/RenderContext.h"
#include "engine/math/FloatText.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/MatrixStack.h"
#include "engine/support/Log.h"
#include "game/army/UnitInstance.h"
#include "models/skinned/ModelInstance.h"

namespace {

// The index of the mesh among the level's placed meshes; -1 when not there.
int placedMeshIndex(const CMeshInstance* mesh)
{
    CEngine* engine = CEngine::instance();
    StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
    if (!meshes || !mesh)
        return -1;
    // The index is a position in this list, so a saved one finds the same mesh only while the list
    // keeps its order.
    const auto list = meshes->getInstances();
    const auto found = std::find(list.begin(), list.end(), mesh);
    return found == list.end() ? -1 : int(found - list.begin());
}

} // namespace

CTimedAttachedProjectile::CTimedAttachedProjectile(CMeshInstance* projectile)
    : CTimedAction(SPACE_WORLD), projectile(projectile)
{
}

CTimedAttachedProjectile::CTimedAttachedProjectile(CMeshInstance* projectile, CMeshInstance* target)
    : CTimedAction(SPACE_WORLD), projectile(projectile), stuckToMesh(target)
{
    if (!target)
        return;
    mode = MODE_TARGET_MESH;
    attachThrough(target->getWorldMatrix());
}

CTimedAttachedProjectile::CTimedAttachedProjectile(CMeshInstance* projectile, CUnitInstance* unit, int bone)
    : CTimedAction(SPACE_WORLD), projectile(projectile), stuckToUnit(unit),
      bone(CModelInstance::checkGivenBone(unit ? unit->getModel() : nullptr, bone, "CTimedAttachedProjectile"))
{
    // A null unit leaves the mode at MODE_FREE, so update does not take the projectile for one
    // that has lost its carrier.
    if (!unit)
        return;
    mode = MODE_UNIT_BONE;
    // The bone's matrix comes first because it is relative to the model; the unit's world matrix
    // then takes the result into the world. placement() must use the same order for the inverse to
    // cancel.
    attachThrough(boneMatrix() * unit->getWorldMatrix());
}

CTimedAttachedProjectile::CTimedAttachedProjectile(CMeshInstance* projectile, const TMatrix& unitWorld,
                                                   CUnitInstance* unit, int bone)
    : CTimedAction(SPACE_WORLD), projectile(projectile), stuckToUnit(unit),
      bone(CModelInstance::checkGivenBone(unit ? unit->getModel() : nullptr, bone, "CTimedAttachedProjectile"))
{
    if (!unit)
        return;
    mode = MODE_UNIT_BONE_MATRIX;
    // Only the unit's world matrix comes from the caller; the bone's pose is read now.
    attachThrough(boneMatrix() * unitWorld);
}

CTimedAttachedProjectile::~CTimedAttachedProjectile() = default;

TMatrix CTimedAttachedProjectile::boneMatrix() const
{
    const CModelInstance* model = unit() ? unit()->getModel() : nullptr;
    return model && bone >= 0 ? model->getBoneMatrix(bone) : TMatrix::identity();
}

void CTimedAttachedProjectile::attachThrough(const TMatrix& placement)
{
    // With identity as the offset, placement() applies the carrier's whole matrix to the
    // projectile.
    if (!placement.getInverse(offset)) {
        logWarning("CTimedAttachedProjectile: what the projectile sticks to has no inverse; it keeps its place");
        offset = TMatrix::identity();
    }
}

// Overwrites one row of the offset. Saved scripts call it for rows 0 to 3 after construction,
// replacing the inverse taken from the carrier's pose at load time.
void CTimedAttachedProjectile::mtx(int row, float a, float b, float c, float d)
{
    if (row < 0 || row > 3) {
        logWarning("CTimedAttachedProjectile:mtx: no row %d", row);
        return;
    }
    offset.m[row][0] = a;
    offset.m[row][1] = b;
    offset.m[row][2] = c;
    offset.m[row][3] = d;
}

bool CTimedAttachedProjectile::update(float)
{
    // The mode tells what the projectile was stuck to, the reference whether that still exists. A
    // free projectile passes both tests and is never ended here.
    const bool carrierGone = (mode == MODE_TARGET_MESH && !target()) ||
                             ((mode == MODE_UNIT_BONE || mode == MODE_UNIT_BONE_MATRIX) && !unit());
    return carrierGone || (target() && !target()->isVisible());
}

TMatrix CTimedAttachedProjectile::placement() const
{
    // For example, a unit struck at x = 10 gives an offset of -10, leaving the bone aside; once
    // the unit stands at x = 13 the product is a shift of 3, which moves the projectile along with
    // it.
    if (unit())
        return offset * (boneMatrix() * unit()->getWorldMatrix());
    if (target())
        return offset * target()->getWorldMatrix();
    return TMatrix::identity();
}

void CTimedAttachedProjectile::render(TRenderContext& context)
{
    if (!projectile)
        return;
    CMatrixStack* stack = context.matrixStack;
    // A free projectile has an identity placement, so it is drawn with the stack as it stands.
    if (stack && (unit() || target())) {
        stack->push();
        stack->multMatrixLocal(placement());
        projectile->render(context);
        stack->pop();
    } else {
        projectile->render(context);
    }
    if (unit() && context.r_helpers)
        drawText3Df(unit()->get_position() + TPoint(0.0f, 2.0f, 0.0f), context, D3DCOLOR_ARGB(255, 255, 127, 127),
                    "A:Unit(%d)", unit()->get_net_id());
}

bool CTimedAttachedProjectile::gather(const TRenderContext& context, CMeshDrawList& list)
{
    // The null test comes first because the projectile is dereferenced for the list. A refusal by
    // the list is passed on, and render then has to draw the mesh.
    return projectile && list.add(context, *projectile, placement());
}

bool CTimedAttachedProjectile::matches(int code, int value)
{
    // Once the unit is destroyed there is no id left to compare, so no request matches and update
    // ends the action instead.
    return (code == REMOVE_UNIT_LEFT_GAME || code == REMOVE_ATTACHED_ARROWS) && unit() && unit()->get_net_id() == value;
}

bool CTimedAttachedProjectile::writeLua(std::ostream& out) const
{
    if (!projectile)
        return false;
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    projectile->getRotation(pitch, yaw, roll);
    out << "local tm=new_mesh_instance(" << luaStringLiteral(projectile->get_core_name()) << ");\n"
        << "tm:set_position(" << projectile->get_position().to_net_code() << ");\n"
        << "tm:set_rotation(" << floatToText(pitch) << "," << floatToText(yaw) << "," << floatToText(roll) << ");\n"
        << "local tt=";
    // The mode is not written: a projectile attached with a given world matrix is saved in the
    // plain bone form too, since the rows below restore its offset.
    if (unit())
        out << "new_timed_attached_projectile(tm,get_unit_by_id(" << unit()->get_net_id() << ")," << bone << ");\n";
    else if (target())
        out << "new_timed_attached_projectile(tm," << placedMeshIndex(target()) << ");\n";
    else
        out << "new_timed_attached_projectile(tm);\n";
    // Without these rows the rebuilt action would keep the inverse of the carrier's pose at
    // loading, and the projectile would lose its place on the carrier.
    if (unit() || target())
        for (int row = 0; row < 4; ++row)
            out << "tt:mtx(" << row << "," << floatToText(offset.m[row][0]) << "," << floatToText(offset.m[row][1])
                << "," << floatToText(offset.m[row][2]) << "," << floatToText(offset.m[row][3]) << ");";
    // The text ends in the bare variable name because the sequencer appends its ":attach(" call
    // directly to it.
    out << "tt";
    return true;
}
