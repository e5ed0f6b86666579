#pragma once
#include <memory>

#include "engine/math/Matrix.h"
#include "engine/support/ScriptObject.h"
#include "game/timed/TimedAction.h"

class CMeshInstance;
class CUnitInstance;

// A projectile mesh (an arrow, a spear) that stays where it struck: stuck to
// a bone of a unit, to another mesh, or left free where it lies. Relative to
// what it sticks to, it keeps the pose it had when it struck. The action
// owns the projectile mesh; removal codes 0 and 6 with the unit's id take it
// out, and it ends once the unit or the target mesh is destroyed.
class CTimedAttachedProjectile : public CTimedAction {
public:
    enum EMode {
        MODE_UNIT_BONE = 0,
        MODE_UNIT_BONE_MATRIX = 1,
        MODE_TARGET_MESH = 2,
        MODE_FREE = 3,
    };

    // Left free where it lies.
    explicit CTimedAttachedProjectile(CMeshInstance* projectile);
    // Stuck to a placed mesh; a null target leaves it free.
    CTimedAttachedProjectile(CMeshInstance* projectile, CMeshInstance* target);
    // Stuck to the unit's bone as both stand now.
    CTimedAttachedProjectile(CMeshInstance* projectile, CUnitInstance* unit, int bone);
    // Stuck to the unit's bone, with the world matrix the unit was struck at.
    CTimedAttachedProjectile(CMeshInstance* projectile, const TMatrix& unitWorld, CUnitInstance* unit, int bone);
    ~CTimedAttachedProjectile() override;

    // Gone when its target mesh is no longer shown, or what it sticks to is
    // destroyed.
    bool update(float dt) override;
    void render(TRenderContext& context) override;
    // The projectile under what it sticks to, while no helper is shown.
    bool gather(const TRenderContext& context, CMeshDrawList& list) override;
    bool matches(int code, int value) override;
    // The projectile mesh as placed, then what it sticks to with the offset.
    bool writeLua(std::ostream& out) const override;

    // What undoes the pose of the unit's bone or the target at the strike.
    const TMatrix& get_matrix() const { return offset; }
    void mtx(int row, float a, float b, float c, float d);
    int getMode() const { return mode; }
    CMeshInstance* getProjectile() const { return projectile.get(); }

private:
    // The bone's matrix in the unit's model; identity without a model.
    TMatrix boneMatrix() const;
    // Where what it sticks to places the projectile: after its own world
    // matrix, before the matrix stack's top.
    TMatrix placement() const;
    // Inverse of what the projectile is attached through at this moment.
    void attachThrough(const TMatrix& placement);

    // Null once destroyed.
    CUnitInstance* unit() const { return stuckToUnit.get(); }
    CMeshInstance* target() const { return stuckToMesh.get(); }

    std::unique_ptr<CMeshInstance> projectile;
    TLiveRef<CMeshInstance> stuckToMesh;
    TLiveRef<CUnitInstance> stuckToUnit;
    int bone = -1;
    int mode = MODE_FREE;
    TMatrix offset = TMatrix::identity();
};
