// Feeds arbitrary bytes as a character's anim_effects.xml to the reader,
// for a model "m" of two bones ("Root", "Foot") and two animations ("walk",
// "swing"); then a player of its cues runs every event and a few frames of
// both animations and the "fight" behaviour. Cues act through the game,
// which is absent here, so firing reads only what the reader kept.
#include <cal3d/cal3d.h>

#include "FuzzFile.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "game/army/UnitInstance.h"
#include "models/effects/AnimEffectManager.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"

namespace {

class CFuzzUnit : public CUnitInstance {
public:
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
};

void addBone(CalCoreSkeleton& skeleton, const char* name, int parent)
{
    auto* bone = new CalCoreBone(name);
    bone->setParentId(parent);
    bone->setCoreSkeleton(&skeleton);
    const int id = skeleton.addCoreBone(bone);
    skeleton.mapCoreBoneName(id, name);
    if (parent >= 0)
        skeleton.getCoreBone(parent)->addChildId(id);
}

std::unique_ptr<CCoreModel> makeModel()
{
    auto model = std::make_unique<CCoreModel>("m");
    CalCoreSkeletonPtr skeleton = new CalCoreSkeleton();
    addBone(*skeleton, "Root", -1);
    addBone(*skeleton, "Foot", 0);
    model->setCoreSkeleton(skeleton.get());
    const char* names[] = {"walk", "swing"};
    for (const char* name : names) {
        CalCoreAnimationPtr animation = new CalCoreAnimation();
        animation->setDuration(1.0f);
        model->addAnimation(model->addCoreAnimation(animation.get()), name, name, TAnimationInfo());
    }
    return model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    static CTextureManager textures;
    static CModelManager models(textures);
    static const bool ready = (models.addSkinnedCore(makeModel()), true);
    (void)ready;
    CAnimEffectManager manager(&models);
    manager.load(writeFuzzFile("_anim_effects.xml", data, size));
    manager.load(writeFuzzFile("_anim_effects.xml", data, size));

    static CFuzzUnit unit;
    const auto player = manager.newEffectPlayer("m", &unit);
    for (int event = -1; event <= CAnimEffectPlayer::kBorn + 1; ++event)
        player->raiseEvent(event, nullptr);
    for (int id : {int(CBehaviour::FIGHT), TAnimEffectKey::kAnimationBit, 1 | TAnimEffectKey::kAnimationBit})
        for (float ratio : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.1f})
            player->advance(id, ratio);
    return 0;
}
