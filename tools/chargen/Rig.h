#pragma once
#include <string>
#include <vector>

#include <cal3d/cal3d.h>

// A character's bones as the generator builds them: names, parents and rest
// offsets in the file's own frame (z up, the character facing -y, its right
// side at -x; the game loads Cal3D files turned about x, so it sees them y up
// facing +z). Every bone rests unrotated, so a pose is plain local rotations
// and the rest pose's absolute positions are the sums of the offsets.
class CRig {
public:
    // Adds a bone; the parent must already be there (-1 for the root).
    int addBone(const std::string& name, int parent, const CalVector& offset);

    int getBoneCount() const { return int(bones.size()); }
    int getBoneId(const std::string& name) const;
    const std::string& getName(int bone) const { return bones[size_t(bone)].name; }
    int getParent(int bone) const { return bones[size_t(bone)].parent; }
    const CalVector& getOffset(int bone) const { return bones[size_t(bone)].offset; }
    CalVector getRestPosition(int bone) const;

    // The Cal3D skeleton with its bone-space transforms (the inverse rest
    // transforms that skinning starts from).
    CalCoreSkeletonPtr buildSkeleton() const;

    // The two bodies of the generated characters: the shared human skeleton
    // and the four-legged mount with its passenger seats.
    static CRig human();
    static CRig quadruped();

private:
    struct TBone {
        std::string name;
        int parent;
        CalVector offset;
    };
    std::vector<TBone> bones;
};
