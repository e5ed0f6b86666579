/*
 * Turns a control's value and later messages into the mesh, animated mesh or model it shows.
 * Showing the control drops the old object and feeds a non-empty value to send_msg, which builds
 * the instance and then looks for the parent's named point to stand it on. That lookup asks the
 * parent's current instance, so a parent has to be built before its children. While the control is
 * hidden its object is neither advanced nor drawn, though the calls still go on to the base class.
 */
#include "ui/UIObject3D.h"

#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/ShaderManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "models/animated/AnimatedMeshInstance.h"
#include "models/animated/AnimatedMeshManager.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "ui/UIRenderer.h"

namespace UI {

namespace {

const char kSkinShader[] = "SkinModel";
const char kSelectedType[] = "ui_selected";
const char kDestroyingState[] = "destroying";
// Added to every cycle's blend time, so that none is zero.
constexpr float kCycleBlendMargin = 0.01f;

} // namespace

ENamedPoint findParentNamedPoint(const CControl& control, const std::string& pointName, TPoint& position,
                                 TPoint& direction)
{
    // The cast also gives null when there is no parent. send_msg sets the kind name even if no
    // mesh could be made, so such a parent ends in MISSING with its warning, not in
    // NO_MESH_PARENT.
    const auto* parent = dynamic_cast<const CUIObject3D*>(control.getParent());
    if (!parent || (parent->getKindName() != "Mesh" && parent->getKindName() != "AnimatedMesh"))
        return ENamedPoint::NO_MESH_PARENT;
    if (parent->findNamedPoint(pointName, position, direction))
        return ENamedPoint::FOUND;
    logWarning("NamedPoint '%s' not found\n", pointName.c_str());
    return ENamedPoint::MISSING;
}

void CUIObject3D::readAttributes(const CXMLAttributes& attributes)
{
    namedPoint = attributes.getString("named_point", "");
    offset = attributes.getPoint("offset");
    CControl::readAttributes(attributes);
}

void CUIObject3D::show()
{
    // The old object goes even when the value is empty, so whatever earlier messages made does not
    // outlast a new show.
    deleteInstance();
    if (!get_value().empty())
        send_msg(get_value());
    // Comes after send_msg so that children shown from here find this object's mesh already in
    // place.
    CContainer::show();
}

void CUIObject3D::unloadResources()
{
    deleteInstance();
    CContainer::unloadResources();
}

bool CUIObject3D::findNamedPoint(const std::string& pointName, TPoint& position, TPoint& direction) const
{
    (void)pointName;
    (void)position;
    (void)direction;
    return false;
}

void CUIObject3D::placeOnNamedPoint()
{
    // The offset counts only together with a named point that was found; otherwise the object
    // stays where it is.
    if (namedPoint.empty())
        return;
    TPoint position, direction;
    if (findParentNamedPoint(*this, namedPoint, position, direction) == ENamedPoint::FOUND)
        setObjectPosition(position + offset);
}

// --- mesh ---

CUIMesh::CUIMesh() = default;
// Defined here, where the instance type is complete, because the unique_ptr has to be able to
// delete it.
CUIMesh::~CUIMesh() = default;

void CUIMesh::send_msg(const std::string& message)
{
    // The old mesh is freed before the new one is asked for, so the two never exist side by side
    // and a failed creation leaves the control empty.
    instance.reset();
    CEngine* engine = CEngine::instance();
    StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
    replaceInstance("Mesh", meshes ? meshes->createMeshInstance(message) : nullptr);
}

bool CUIMesh::findNamedPoint(const std::string& pointName, TPoint& position, TPoint& direction) const
{
    return instance && instance->get_named_point(pointName, position, direction);
}

void CUIMesh::render(CUIRenderer& renderer)
{
    if (instance && isVisible())
        instance->render(renderer.getContext());
    CContainer::render(renderer);
}

// --- animated mesh ---

CUIAnimatedMesh::CUIAnimatedMesh() = default;
CUIAnimatedMesh::~CUIAnimatedMesh() = default;

void CUIAnimatedMesh::send_msg(const std::string& message)
{
    instance.reset();
    CGame* game = CGame::instance();
    CAnimatedMeshManager* meshes = game ? game->getAnimatedMeshManager() : nullptr;
    replaceInstance("AnimatedMesh", meshes ? meshes->createInstance(message) : nullptr);
}

// The points of an animated mesh are those of the part its state shows.
bool CUIAnimatedMesh::findNamedPoint(const std::string& pointName, TPoint& position, TPoint& direction) const
{
    // Needs both an instance and a part at index 0; lacking either, the answer is false and the
    // caller reports the point as missing.
    const CMeshInstance* part = instance ? instance->getMeshInstance(0) : nullptr;
    return part && part->get_named_point(pointName, position, direction);
}

void CUIAnimatedMesh::update(float elapsed)
{
    // Skipped while hidden, so the animation halts and later goes on from where it stood.
    if (instance && isVisible())
        instance->update(elapsed);
    CContainer::update(elapsed);
}

void CUIAnimatedMesh::render(CUIRenderer& renderer)
{
    if (instance && isVisible())
        instance->render(renderer.getContext());
    CContainer::render(renderer);
}

void CUIAnimatedMesh::onInput(int input, CScreen& screen)
{
    // The state changes before the click is passed on, so whatever handles the click already meets
    // the mesh in its new state.
    if (input == INPUT_CLICK && instance)
        instance->setStateNow(kDestroyingState);
    CContainer::onInput(input, screen);
}

// --- model ---

CUIModel::CUIModel() = default;
CUIModel::~CUIModel() = default;

void CUIModel::deleteInstance()
{
    instance.reset();
}

// Picks at random among the type's animations. An unknown type and a type without animations both
// give -1, and the warning is left to the callers. An instance must exist, since it is used
// unchecked.
int CUIModel::chooseAnimation(const std::string& typeName) const
{
    const CCoreModel& core = instance->getCoreModel();
    const int type = core.getAnimationTypeId(typeName);
    if (type < 0 || core.getAnimationType(type).animationIds.empty())
        return -1;
    return core.getRandomAnimation(type);
}

void CUIModel::playOnce(int animation)
{
    const CCoreModel& core = instance->getCoreModel();
    // The blend times are looked up for the pair in both directions, from the running cycle to the
    // action and from the action back to that cycle, so the two may differ.
    const int current = instance->getTargetCycle();
    instance->executeAction(animation, core.getBlendTime(current, animation), core.getBlendTime(animation, current),
                            core.getAnimationInfo(animation).timeFactor);
}

void CUIModel::send_msg(const std::string& message)
{
    kindName = "Model";
    if (message.empty()) {
        instance.reset();
        return;
    }
    std::istringstream words(message);
    std::string command, argument;
    words >> command >> argument;
    float blendTime = 0.0f;
    // A failed read also leaves blendTime at 0, so this flag is what tells "state idle 0" from
    // "state idle".
    const bool hasBlendTime = static_cast<bool>(words >> blendTime);
    // Handled before the instance check below, because this is the one command that works without
    // a model.
    if (command == "set" && !argument.empty()) {
        instance.reset();
        if (CGame* game = CGame::instance())
            instance.reset(game->getNewModelInstance(argument));
        if (!instance)
            return;
        instance->setColor(CUIRenderer::toDrawColour(getColour()));
        // The position belongs to the control and not to the model, so when no named point is
        // found the new model stands where the last one stood.
        placeOnNamedPoint();
        return;
    }
    if (!instance)
        return;
    // Reached only by "set" without a name, as the form with a name has returned above.
    if (command == "set") {
        instance.reset();
        return;
    }
    // The model in a side's colours: its texture of that name.
    if (command == "texture") {
        const int index = instance->getCoreModel().findTextureIndex(argument);
        CEngine* engine = CEngine::instance();
        // A name the model does not know gives a negative index and leaves its textures unchanged,
        // without a warning.
        if (index >= 0 && engine && engine->getRenderContext())
            instance->setTexture(index, *engine->getRenderContext());
        return;
    }
    if (argument.empty() || (command != "play" && command != "state"))
        return;
    const int animation = chooseAnimation(argument);
    if (animation < 0) {
        logWarning("Model '%s' has no animations of type '%s'", instance->getCoreModel().getName().c_str(),
                   argument.c_str());
        return;
    }
    if (command == "play") {
        playOnce(animation);
        return;
    }
    // "state idle 0.3" blends over 0.31 and "state idle 0" over 0.01; without a number the
    // animation's own timeFactor takes the place of the 0.3.
    const float blend = hasBlendTime ? blendTime : instance->getCoreModel().getAnimationInfo(animation).timeFactor;
    instance->blendCycle(animation, blend + kCycleBlendMargin);
}

void CUIModel::update(float elapsed)
{
    if (instance && isVisible())
        instance->update(elapsed);
    CContainer::update(elapsed);
}

void CUIModel::render(CUIRenderer& renderer)
{
    if (instance && isVisible()) {
        TRenderContext& context = renderer.getContext();
        CMatrixStack* stack = context.matrixStack;
        if (stack) {
            stack->push();
            TMatrix place = TMatrix::identity();
            // The move goes in the fourth row, as for row vectors: a position of (2, 0, 5) makes
            // that row 2, 0, 5, 1. The model is neither turned nor scaled here.
            place.m[3][0] = position.x;
            place.m[3][1] = position.y;
            place.m[3][2] = position.z;
            stack->multMatrixLocal(place);
        }
        CEngine* engine = CEngine::instance();
        if (engine && engine->getShaders())
            engine->getShaders()->setShader(kSkinShader);
        instance->renderWithBlendColor(context);
        // The skin shader is released and the matrix popped before the children are drawn, so they
        // get neither the shader nor the model's translation. The pop hangs on the same test as
        // the push, which keeps the stack balanced.
        CShaderManager::unsetShaders();
        if (stack)
            stack->pop();
    }
    CContainer::render(renderer);
}

// A click first plays one of the model's "ui_selected" animations, then
// raises the control's own click events; the children take no part.
void CUIModel::onInput(int input, CScreen& screen)
{
    if (input == INPUT_CLICK && instance) {
        const int animation = chooseAnimation(kSelectedType);
        // Without a fitting animation the click is still passed on below; only the warning is
        // added.
        if (animation >= 0)
            playOnce(animation);
        else
            logWarning("Model %s has no animations of type 'ui_selected'",
                       instance->getCoreModel().getName().c_str());
    }
    CControl::onInput(input, screen);
}

} // namespace UI
