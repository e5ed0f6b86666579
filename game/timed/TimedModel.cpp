/*
 * Places one skinned model instance in the world and plays an animation on it. The constructor
 * computes the world matrix once from yaw and position, asks the manager for the instance and
 * starts the cycle; update then advances the instance and render draws it under that matrix.
 * Names, position and yaw are kept so that writeLua can write the call that makes the action
 * again.
 */
#include "game/timed/TimedModel.h"

#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/math/FloatText.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/ShaderManager.h"
#include "engine/support/Log.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"

namespace {

CModelManager* engineModels()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getModels() : nullptr;
}

} // namespace

CTimedModel::CTimedModel(const std::string& modelName, const std::string& animationName, const TPoint& position,
                         float yaw)
    : CTimedModel(engineModels(), modelName, animationName, position, yaw)
{
}

CTimedModel::CTimedModel(CModelManager* models, const std::string& modelName, const std::string& animationName,
                         const TPoint& position, float yaw)
    : CTimedAction(SPACE_WORLD), position(position), yaw(yaw), modelName(modelName), animationName(animationName)
{
    TMatrix rotation, translation;
    rotation.setRotationY(yaw);
    translation.setTranslation(position);
    // The rotation comes first, so the model turns about its own origin and is then moved. The
    // other order would swing it around the world's origin.
    world = rotation * translation;

    if (models)
        instance.reset(models->getNewInstance(modelName));
    if (!instance) {
        logWarning("Error on getNewModelInstance(%s): Skeleton not defined", modelName.c_str());
        return;
    }
    const CCoreModel& core = instance->getCoreModel();
    const int type = core.getAnimationTypeId(animationName);
    if (type < 0) {
        // An unknown animation does not empty the action: the instance is kept and drawn, without
        // a cycle started here.
        logWarning("CTimedModel: model '%s' has no animation type '%s'", modelName.c_str(), animationName.c_str());
        return;
    }
    instance->blendCycle(core.getRandomAnimation(type), 0.0f);
}

CTimedModel::~CTimedModel() = default;

bool CTimedModel::update(float dt)
{
    // An empty action has to end itself here, since isEndless is true for it as well.
    if (!instance)
        return true;
    instance->update(dt);
    return false;
}

void CTimedModel::render(TRenderContext& context)
{
    if (!instance)
        return;
    CMatrixStack* stack = context.matrixStack;
    // The pop below tests the same pointer, so pushes and pops stay paired with or without a
    // stack.
    if (stack) {
        stack->push();
        stack->multMatrixLocal(world);
    }
    CEngine* engine = CEngine::instance();
    if (engine && engine->getShaders())
        engine->getShaders()->setShader("SkinModel");
    instance->render(context);
    CShaderManager::unsetShaders();
    if (stack)
        stack->pop();
}

bool CTimedModel::writeLua(std::ostream& out) const
{
    // Needs only the stored constructor arguments, so it also works when there is no instance.
    out << "new_timed_model( " << luaStringLiteral(modelName) << ", " << luaStringLiteral(animationName) << ", "
        << position.to_net_code() << ", " << floatToText(yaw) << " )";
    return true;
}
