/*
 * Holds a bone hierarchy as a flat list and converts it to a Cal3D skeleton. Each bone's index is
 * its id, and parents come before their children, so the skeleton can be built in one pass with
 * the same ids. The two ready-made bodies go through the same checked insertion, and rest
 * positions come from adding offsets up the parent chain.
 */
#include "Rig.h"

#include <stdexcept>

int CRig::addBone(const std::string& name, int parent, const CalVector& offset)
{
    // A bone may only refer to an earlier one, which also rules out cycles, so walks up the
    // parents end at the root.
    if (parent >= getBoneCount())
        throw std::logic_error("bone " + name + " added before its parent");
    bones.push_back({name, parent, offset});
    return getBoneCount() - 1;
}

int CRig::getBoneId(const std::string& name) const
{
    // A linear search that returns the first match; an unknown name throws rather than giving an
    // invalid id.
    for (int i = 0; i < getBoneCount(); ++i) {
        if (bones[size_t(i)].name == name)
            return i;
    }
    throw std::logic_error("no bone named " + name);
}

CalVector CRig::getRestPosition(int bone) const
{
    CalVector position;
    // Includes the root's own offset. For the quadruped's front left foot the heights add up to
    // 1.30 + 0.02 - 0.12 - 0.55 - 0.57 = 0.08.
    for (int b = bone; b >= 0; b = getParent(b))
        position += getOffset(b);
    return position;
}

CalCoreSkeletonPtr CRig::buildSkeleton() const
{
    CalCoreSkeletonPtr skeleton(new CalCoreSkeleton);
    for (const TBone& definition : bones) {
        auto* bone = new CalCoreBone(definition.name);
        bone->setParentId(definition.parent);
        bone->setTranslation(definition.offset);
        bone->setRotation(CalQuaternion(0, 0, 0, 1));
        bone->setCoreSkeleton(skeleton.get());
        const int id = skeleton->addCoreBone(bone);
        // The parent is already in the skeleton, thanks to the insertion order.
        if (definition.parent >= 0)
            skeleton->getCoreBone(definition.parent)->addChildId(id);
        skeleton->mapCoreBoneName(id, definition.name);
    }
    // Must run before the loop below, which reads the absolute transforms it computes.
    skeleton->calculateState();
    for (CalCoreBone* bone : skeleton->getVectorCoreBone()) {
        CalQuaternion inverse = bone->getRotationAbsolute();
        inverse.conjugate();
        CalVector translation = bone->getTranslationAbsolute();
        // Inverting a rotation followed by a shift means turning the shift by the inverse
        // rotation, then negating it. As all bones rest unrotated, this comes to minus the rest
        // position.
        translation *= inverse;
        bone->setRotationBoneSpace(inverse);
        bone->setTranslationBoneSpace(CalVector(0, 0, 0) - translation);
    }
    return skeleton;
}

CRig CRig::human()
{
    CRig rig;
    // The root must be added first: poses and motions treat bone 0 as the one that travels.
    const int pelvis = rig.addBone("Bip01", -1, {0, 0, 0.97f});
    const int spine = rig.addBone("Bip01 Spine", pelvis, {0, 0, 0.12f});
    const int chest = rig.addBone("Bip01 Spine1", spine, {0, 0, 0.20f});
    const int neck = rig.addBone("Bip01 Neck", chest, {0, 0, 0.20f});
    rig.addBone("Bip01 Head", neck, {0, 0, 0.08f});
    for (const char* side : {"L", "R"}) {
        const float s = side[0] == 'L' ? 1.0f : -1.0f;
        const std::string prefix = std::string("Bip01 ") + side + " ";
        const int clavicle = rig.addBone(prefix + "Clavicle", chest, {s * 0.03f, 0, 0.15f});
        const int upperArm = rig.addBone(prefix + "UpperArm", clavicle, {s * 0.17f, 0, 0});
        const int forearm = rig.addBone(prefix + "Forearm", upperArm, {0, 0, -0.28f});
        rig.addBone(prefix + "Hand", forearm, {0, 0, -0.25f});
        // Only the left forearm carries a shield bone.
        if (s > 0)
            rig.addBone("Bip01 Shield", forearm, {0.07f, 0, -0.14f});
    }
    for (const char* side : {"L", "R"}) {
        const float s = side[0] == 'L' ? 1.0f : -1.0f;
        const std::string prefix = std::string("Bip01 ") + side + " ";
        // Thigh, calf and foot must stay consecutive, since reachWithLeg finds the lower two by
        // adding 1 and 2 to the thigh's id. The foot rests at 0.97 - 0.05 - 0.44 - 0.42 = 0.06.
        const int thigh = rig.addBone(prefix + "Thigh", pelvis, {s * 0.10f, 0, -0.05f});
        const int calf = rig.addBone(prefix + "Calf", thigh, {0, 0, -0.44f});
        rig.addBone(prefix + "Foot", calf, {0, 0, -0.42f});
    }
    return rig;
}

CRig CRig::quadruped()
{
    CRig rig;
    const int body = rig.addBone("Bip01", -1, {0, 0, 1.30f});
    const int chest = rig.addBone("Bip01 Spine", body, {0, -0.45f, 0.02f});
    const int neck = rig.addBone("Bip01 Neck", chest, {0, -0.35f, 0.15f});
    rig.addBone("Bip01 Head", neck, {0, -0.25f, 0.45f});
    rig.addBone("Bip01 Tail", body, {0, 0.65f, 0.10f});
    rig.addBone("Passenger 1", body, {0, -0.15f, 0.38f});
    rig.addBone("Passenger 2", body, {0, 0.30f, 0.36f});
    // Front legs hang from the chest, hind legs from the body's root.
    const struct {
        const char* name;
        int parent;
        float x, y;
    } legs[] = {{"Bip01 FL ", chest, 0.22f, -0.20f}, {"Bip01 FR ", chest, -0.22f, -0.20f},
                {"Bip01 BL ", body, 0.22f, 0.45f},   {"Bip01 BR ", body, -0.22f, 0.45f}};
    for (const auto& leg : legs) {
        // The chest sits 0.02 above the body, so the different drops put all four hips at 1.20 and
        // equal legs reach the same ground height.
        const float hipHeight = leg.parent == chest ? -0.12f : -0.10f;
        const int thigh = rig.addBone(std::string(leg.name) + "Thigh", leg.parent, {leg.x, leg.y, hipHeight});
        const int calf = rig.addBone(std::string(leg.name) + "Calf", thigh, {0, 0, -0.55f});
        rig.addBone(std::string(leg.name) + "Foot", calf, {0, 0, -0.57f});
    }
    return rig;
}
