// How a unit is drawn each frame: its model through the effect of its visual
// state, the props in its hands, its ground shadow, its selection ring, its
// weapon effects and the debug views of units.
#include "game/army/UnitInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <cal3d/animation.h>
#include <cal3d/coreanimation.h>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/app/RenderContext.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderConstants.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/Texture.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/items/Prop.h"
#include "game/army/Squadron.h"
#include "game/army/UnitStats.h"
#include "game/army/VehicleManager.h"
#include "game/orders/Destination.h"
#include "game/behaviour/UnitDirector.h"
#include "game/behaviour/WeaponController.h"
#include "engine/math/Angles.h"
#include "engine/math/BoundingVol.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/cal3d/ModelMixer.h"
#include "platform/Direct3DDevice9.h"

namespace {

// The effect methods pass these names to getShader and return without drawing the model when it
// finds nothing, so a name changed here must also change where the shader is defined.
const char kUnitSkinShader[] = "SkinModel";
const char kHoldShader[] = "HoldUnit";
const char kHoldingShader[] = "HoldingUnit";
const char kHoldingIlluminatedShader[] = "HoldingUnitIlluminated";
const char kCarbonizingShader[] = "CarbonizingUnit";
// The cover textures. renderModel gives one to each pair of fading states and to the held state
// between them, so a unit keeps the same cover while it freezes, stays frozen and thaws.
const char kIce[] = "hold_ice";
const char kStone[] = "hold_stone";
const char kLight[] = "hold_illuminated";
const char kHoldingRamp[] = "ramp_holding";
const char kCarbonizingRamp[] = "ramp_carbonizing";
const char kCarbonizingClouds[] = "clouds_carbonizing";
// Name of the pixel-shader constant that setEffectTime fills. It has to match the constant's name
// in the shaders, because a shader without it is skipped silently.
const char kEffectTime[] = "effect_time";
const char kSelectionRing[] = "unit_selected";

// The alpha the model's colour is tested against: half-transparent texels of
// hair and cloth edges drop out.
constexpr int kModelAlphaReference = 128;
// The carbonizing alpha reference grows from its floor to 255 as the unit
// burns away.
constexpr float kCarbonizingAlphaSpan = 253.0f;
// With the span above, an effect time of 0 gives an alpha reference of 2, 0.5 gives 128 (128.5 cut
// to an integer) and 1 gives 255. Span and floor must not add up to more than 255, the top of an
// 8-bit alpha.
constexpr float kCarbonizingAlphaFloor = 2.0f;
// The pixel-shader profile whose constants carry the effect time as 2t - 1.
constexpr int kOldestPixelShaderProfile = 11;

// A dead unit's shadow fades while its corpse sinks by this many times its
// height offset; a unit whose ground offset is fading (carbonizing) is taken
// as this much higher for each unit of fade.
constexpr float kShadowSinkFactor = 4.0f;
// Used by addShadow as 4 * (1 - factor): a ground offset factor of 1 adds nothing, 0.5 adds 2 and
// 0 adds 4 to the height the shadow fades by.
constexpr float kShadowOffsetFactor = 4.0f;

constexpr D3DCOLOR kShieldDiscColour = 0x7FFF0000u;
// The ring is drawn round the unit's collision radius, this much wider.
constexpr float kRingScale = 1.5f;
// Added once for each ring mesh drawn, not once a frame or by elapsed time, so the turning speed
// follows the number of rings drawn.
constexpr float kRingSpinStep = 0.01f;
constexpr float kRingFallbackRadius = 1.0f;

// Yaws are kept in radians throughout this code. Only the vision aperture comes in degrees, and
// the debug text turns yaws into degrees for the reader.
constexpr float kDegreesToRadians = PI_F / 180.0f;
constexpr float kRadiansToDegrees = 180.0f / PI_F;

constexpr D3DCOLOR kUnlitWhite = 0xFFFFFFFFu;
constexpr D3DCOLOR kHitRed = 0xFFFF0000u;
constexpr D3DCOLOR kDarkRed = 0xFF7F0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;
constexpr D3DCOLOR kYellow = 0xFFFFFF00u;
// The player's unit marks the units its moves test for contacts, and the
// circle they were collected in.
constexpr D3DCOLOR kCandidateMarkColour = 0xFF007F7Fu;
constexpr D3DCOLOR kContactCircleColour = 0xFFFF00FFu;
// Each contact candidate gets two circles of this radius, 0.1 apart in height, which together read
// as one thicker mark above the unit.
constexpr float kCandidateMarkRadius = 0.5f;
constexpr float kCandidateMarkLow = 3.0f;
constexpr float kCandidateMarkHigh = 3.1f;
// The bounding volume is drawn half transparent in its side's colour.
constexpr D3DCOLOR kVolumeAlpha = 0x7F000000u;
// Debug text of the first side's units, and of every other side's.
constexpr D3DCOLOR kFirstSideTextColour = 0x807FFF8Fu;
constexpr D3DCOLOR kOtherSideTextColour = 0x80FFFF8Fu;
constexpr int kDebugTextX = 10;
// The squadron label floats this far over the unit.
constexpr float kLabelLift = 2.0f;

// The destinations view: a post through each destination's place with a
// circle of its reach, and the three facings as arrows over the unit.
constexpr float kCurrentDestinationReach = 7.0f;
// Longer than the current destination's reach of 7, so that when both destinations lie on the same
// spot the ends of this post still show beyond the other one.
constexpr float kDestinationReach = 10.0f;
constexpr D3DCOLOR kCurrentDestinationColour = 0xFF008080u;
constexpr D3DCOLOR kDestinationColour = 0xFFFF0080u;
constexpr D3DCOLOR kCurrentYawColour = 0xFF0000FFu;
constexpr D3DCOLOR kDestinationYawColour = 0xFFAA00FFu;
constexpr float kDirectionLift = 1.5f;
constexpr float kDirectionLength = 5.0f;
// The status view's line toward where the last blow came from.
constexpr float kLastHitLength = 5.0f;
// The steering distances units keep from each other.
constexpr float kSteeringNearRadius = 1.5f;
constexpr float kSteeringFarRadius = 5.0f;

// Null while there is no engine. The callers test the result before they use it, so a unit can be
// rendered without shaders.
CShaderManager* renderShaders()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getShaders() : nullptr;
}

// Direct3D takes float-valued states as a DWORD holding the float's bits. Copying the bytes gives
// that pattern without breaking the aliasing rules, and a plain cast would convert the number
// instead: -0.5 must arrive as 0xBF000000, not as an integer.
uint32_t floatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Binds the named shader texture to the sampler; a name the shader manager
// does not know binds nothing (and is reported by it).
void bindShaderTexture(platform::Direct3DDevice9& device, CShaderManager& shaders, int sampler, const char* name)
{
    CTexture* texture = shaders.getShaderTexture(name);
    device.SetTexture(DWORD(sampler), texture ? texture->getD3DTexture() : nullptr);
}

// A ramp is read across its width once: no wrapping round, no mip levels.
void setRampSampler(platform::Direct3DDevice9& device, int sampler)
{
    // With wrapping left on, filtering near either end of the ramp would blend in texels from the
    // opposite end, and the effect would show a wrong colour at its very start and finish.
    device.SetSamplerState(DWORD(sampler), D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    disableMipFilter(DWORD(sampler));
}

// Undoes setRampSampler and unbinds the ramp. Sampler states stay on the device until they are
// changed, so without this whatever uses the same sampler next would be drawn clamped and without
// mip levels.
void restoreRampSampler(platform::Direct3DDevice9& device, int sampler)
{
    device.SetSamplerState(DWORD(sampler), D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    setMipFilterPoint(DWORD(sampler));
    device.SetTexture(DWORD(sampler), nullptr);
}

void setEffectTime(platform::Direct3DDevice9& device, const CShader& shader, float time)
{
    // The constant is looked up first because not every shader needs to declare it. One without
    // pixel constants, or without this name, is drawn with no effect time set.
    if (shader.pixelConstants && shader.pixelConstants->find(kEffectTime))
        shader.pixelConstants->setFloat(&device, kEffectTime, time);
}

// Draws the model with its own texture on the stage (-1: not bound), then
// leaves the model binding stage 0 again.
void renderModelOnStage(TRenderContext& context, CModelInstance& model, int stage)
{
    // The stage is a field of the model and outlasts this call. The reset below matters because
    // renderNormal draws without setting it and relies on finding 0 there.
    model.stage = stage;
    model.render(context);
    model.stage = 0;
}

// Colour of a highlight kind, from the game's option variables; kind 0 (and
// any kind without a variable) is never drawn.
bool highlightColour(int kind, D3DCOLOR& colour)
{
    const CGame* game = CGame::instance();
    if (!game)
        return false;
    const TGameOptions& options = game->getOptions();
    // Indexed by highlight kind, so the order is fixed: 1 scanned friend, 2 selected friend, 3
    // scanned enemy, 4 selected enemy. The null at 0 only keeps the indices aligned and is never
    // dereferenced, as the range test below rejects 0.
    const TColor* colours[] = {nullptr, &options.scanningFriendlyUnits, &options.selectedFriendlyUnits,
                               &options.scanningEnemyUnits, &options.selectedEnemyUnit};
    if (kind <= 0 || kind >= int(sizeof(colours) / sizeof(colours[0])))
        return false;
    // The output is written only on success. On a false return the caller's colour is untouched
    // and must not be used.
    colour = roundedColour(*colours[kind]);
    return true;
}

// Cal3D's animation states by name, for the debug lines of actions.
const char* animationStateName(CalAnimation::State state)
{
    switch (state) {
    case CalAnimation::STATE_SYNC:
        return "SYNC";
    case CalAnimation::STATE_ASYNC:
        return "ASYNC";
    case CalAnimation::STATE_IN:
        return "IN";
    case CalAnimation::STATE_STEADY:
        return "STEADY";
    case CalAnimation::STATE_OUT:
        return "OUT";
    case CalAnimation::STATE_STOPPED:
        return "STOPPED";
    default:
        return "NONE";
    }
}

} // namespace

// Shared by all units. Each unit that prints debug text starts at this row and leaves it below its
// own lines, which is how the text of several units stacks down the screen.
int CUnitInstance::debugTextRow = CUnitInstance::kFirstDebugTextRow;
float CUnitInstance::selectionRingSpin = 0.0f;

void CUnitInstance::resetUnitDebugTextRow()
{
    // Has to run before the units of a new frame print their text. Otherwise the row keeps growing
    // from frame to frame and the lines leave the screen.
    debugTextRow = kFirstDebugTextRow;
}

void CUnitInstance::render(TRenderContext& context)
{
    CModelInstance* model = getBody();
    const bool inView = isDrawnIn(context);
    // Stored before the early return below, so the flag is also brought up to date for a unit that
    // is not drawn this frame.
    setInView(inView);
    CUnitStats* stats = getStats();
    if (!isVisible() || !inView) {
        // An undrawn unit has no weapon in view to leave a trail. The flag would otherwise keep
        // its value from the last frame in which the unit was drawn.
        if (stats)
            stats->weaponTrailOn = false;
        return;
    }
    if (context.r_volumes) {
        setWireframeFill();
        drawBoundingVolume(context);
        // Solid fill comes back only if the whole scene is not in wireframe; otherwise this unit's
        // model would be drawn solid among wireframe ones.
        if (!context.r_wireframe)
            setSolidFill();
    }
    // Has to precede the model and the held items, since both are drawn in the model colour that
    // this sets.
    takeTerrainLight();
    CMatrixStack* stack = context.matrixStack;
    // From here to the pop, drawing happens in the unit's own space: the axes, the model, the
    // props and the shield disc all rely on this matrix. The shadow and the debug views work in
    // world coordinates and so come after the pop.
    if (stack) {
        stack->push();
        stack->multMatrixLocal(getWorldMatrix());
    }
    if (context.r_helpers)
        drawAxes(1.0f);
    if (model)
        renderModel(context, *model);
    renderHeldItems(context);
    // Ends the alpha states that renderModel set up, including the carbonizing test. It comes
    // after the held items so that they are still drawn under those states.
    disableAlphaStates();
    if (context.r_collisions)
        drawShieldDisc(context);
    if (stack)
        stack->pop();
    // A unit on a vehicle casts no shadow of its own.
    if (!get_vehicle())
        addShadow();
    renderDebugViews(context);
}

void CUnitInstance::takeTerrainLight()
{
    const CEngine* engine = CEngine::instance();
    if (!engine)
        return;
    // One brightness for the whole unit, taken at its position and then tinted by the atmosphere's
    // filter. Without an atmosphere the filter is white and the light passes unchanged.
    const int light = engine->getTerrainLight(get_position());
    const TColor filter = engine->getAtmosphere() ? engine->getAtmosphere()->getModelsFilterColor() : TColor(1, 1, 1, 1);
    // A light of 200 and a filter factor of 0.5 give 100. The mask keeps a channel from spilling
    // into its neighbour's bits but does not clamp: a product of 300 would come out as 44.
    const auto channel = [light](float factor) { return D3DCOLOR(int(float(light) * factor)) & 0xFFu; };
    // Only the three colour bytes are replaced. The top byte, the unit's alpha, is carried over,
    // so fading set elsewhere survives the new light.
    setModelColour((getModelColour() & 0xFF000000u) | channel(filter.r) << 16 | channel(filter.g) << 8 | channel(filter.b));
}

std::string CUnitInstance::getSideTextureName() const
{
    const CGame* current = CGame::instance();
    const int side = getSquadronSide();
    // The negative test has to stand before the cast to size_t, which would turn -1 into a huge
    // index. A unit without a model, a game or a valid side gets an empty name.
    if (!model || !current || side < 0 || size_t(side) >= current->getSides().size())
        return std::string();
    const CCoreModel& core = model->getCoreModel();
    // The texture is named after the model and the side, joined by an underscore: a model "knight"
    // on a side "red" looks for "knight_red". An empty result tells the caller that the model has
    // no such texture.
    const std::string name = core.getName() + "_" + current->getSides()[size_t(side)].definition.name;
    return core.findTextureIndex(name) >= 0 ? name : std::string();
}

void CUnitInstance::wearSideColours(TRenderContext& context, CModelInstance& worn)
{
    const int side = getSquadronSide();
    // The texture is changed only when the side differs from the one last worn, which saves
    // building and searching the name every frame. Code that changes the model's texture by other
    // means must also reset colouredSide, or the side's colours will not come back.
    if (side == colouredSide)
        return;
    colouredSide = side;
    const std::string name = getSideTextureName();
    // Index 0, the model's first texture, is worn by units whose side has no texture of its own.
    worn.setTexture(name.empty() ? 0 : worn.getCoreModel().findTextureIndex(name), context);
}

void CUnitInstance::renderModel(TRenderContext& context, CModelInstance& model)
{
    model.setColor(getModelColour());
    setBlendColour(getModelColour(), kModelAlphaReference);
    wearSideColours(context, model);
    // Units drawn through an effect are never batched; those in a side's
    // colours are, each drawn in the texture it wears.
    const bool collecting = context.r_models_collector;
    // The state is read once, so that the batching decision and the switch below agree on it.
    const int state = getVisualState();
    if (state != NORMAL)
        context.r_models_collector = false;
    CShaderManager* shaders = renderShaders();
    // Read after the collector flag may have been cleared. A batched model needs the skin shader
    // only if it needs normals, while one drawn at once takes it in any case; the effects then put
    // their own shader in its place.
    const bool skinShader = shaders && (!context.r_models_collector || model.needsNormals());
    if (skinShader)
        shaders->setShader(kUnitSkinShader);
    switch (state) {
    case NORMAL:
        renderNormal(context, model);
        break;
    case UNFREEZING:
    case FREEZING:
        renderHolding(context, model, kHoldingShader, kIce);
        break;
    case FROZEN:
        renderHold(context, model, kIce);
        break;
    case PETRIFYING:
    case UNPETRIFYING:
        renderHolding(context, model, kHoldingShader, kStone);
        break;
    case PETRIFIED:
        renderHold(context, model, kStone);
        break;
    case CARBONIZING:
    case DECARBONIZING:
        renderCarbonizing(context, model);
        break;
    case ILLUMINATING:
    case UNILLUMINATING:
        renderHolding(context, model, kHoldingIlluminatedShader, kLight);
        break;
    case ILLUMINATED:
        renderHold(context, model, kLight);
        break;
    default:
        // Other states (an extra pass over the unit) draw no model here.
        break;
    }
    if (skinShader)
        CShaderManager::unsetShaders();
    // The flag belongs to the shared context. Left cleared by a unit with an effect, it would stop
    // the batching of everything drawn after it.
    context.r_models_collector = collecting;
}

void CUnitInstance::renderNormal(TRenderContext& context, CModelInstance& model)
{
    const CGame* game = CGame::instance();
    // Without a game the bias is exactly 1, which makes the test below fail before it reaches
    // game->getPlayerUnit(). The default therefore also guards against the null pointer and can't
    // be changed alone.
    const float bias = game ? game->getOptions().playerLodBias : 1.0f;
    // Sharper (or softer) textures on every unit while the player controls one.
    const bool biased = bias != 1.0f && game->getPlayerUnit();
    // The option is centred on 1 and the device's bias on 0: an option of 0.5 sets -0.5, which
    // picks larger, sharper mip levels, and 1.5 sets 0.5, which picks smaller, softer ones.
    if (biased)
        setMipLodBias(0, floatBits(bias - 1.0f));
    model.render(context);
    if (biased)
        setMipLodBias(0, floatBits(0.0f));
}

// Draws a unit fully in its held state: the cover texture and the model's own texture go to the
// samplers the shader names, and no effect time is needed. Without the shader or a device the
// model is not drawn at all.
void CUnitInstance::renderHold(TRenderContext& context, CModelInstance& model, const char* texture)
{
    CShaderManager* shaders = renderShaders();
    const CShader* shader = shaders ? shaders->getShader(kHoldShader) : nullptr;
    if (!shader || !context.device)
        return;
    platform::Direct3DDevice9& device = *context.device;
    shaders->setShader(kHoldShader);
    // An index of -1 means the shader has no such sampler. The cover is then neither bound nor
    // cleared, and a base of -1 makes the model draw without binding its own texture.
    const int cover = shader->getSamplerIndex("stone_texture");
    const int base = shader->getSamplerIndex("baseTex");
    if (cover != -1)
        bindShaderTexture(device, *shaders, cover, texture);
    renderModelOnStage(context, model, base);
    if (cover != -1)
        device.SetTexture(DWORD(cover), nullptr);
    CShaderManager::unsetShaders();
}

void CUnitInstance::renderHolding(TRenderContext& context, CModelInstance& model, const char* effect, const char* texture)
{
    CShaderManager* shaders = renderShaders();
    const CShader* shader = shaders ? shaders->getShader(effect) : nullptr;
    if (!shader || !context.device)
        return;
    platform::Direct3DDevice9& device = *context.device;
    shaders->setShader(effect);
    // The effect time runs opposite to the frozen time. A frozen time of 0.75 gives 0.25, which
    // the oldest profile receives as 2 * 0.25 - 1 = -0.5; its shader has to undo that mapping.
    float time = 1.0f - getFrozenTime();
    if (CShaderManager::getPixelShaderVersion() == kOldestPixelShaderProfile)
        time = 2.0f * time - 1.0f;
    setEffectTime(device, *shader, time);
    const int cover = shader->getSamplerIndex("holdTex");
    const int ramp = shader->getSamplerIndex("rampTex");
    const int base = shader->getSamplerIndex("baseTex");
    if (cover != -1)
        bindShaderTexture(device, *shaders, cover, texture);
    // The ramp's sampler gets its special states only for this draw. They are restored below,
    // before the shader is unset, so setting and restoring must stay paired under the same test.
    if (ramp != -1) {
        bindShaderTexture(device, *shaders, ramp, kHoldingRamp);
        setRampSampler(device, ramp);
    }
    renderModelOnStage(context, model, base);
    if (ramp != -1)
        restoreRampSampler(device, ramp);
    if (cover != -1)
        device.SetTexture(DWORD(cover), nullptr);
    CShaderManager::unsetShaders();
}

// Works like renderHolding with a clouds texture in place of the cover, and adds an alpha test
// whose reference rises with the effect time. Texels whose alpha falls below it disappear, so the
// model is eaten away bit by bit.
void CUnitInstance::renderCarbonizing(TRenderContext& context, CModelInstance& model)
{
    CShaderManager* shaders = renderShaders();
    const CShader* shader = shaders ? shaders->getShader(kCarbonizingShader) : nullptr;
    if (!shader || !context.device)
        return;
    platform::Direct3DDevice9& device = *context.device;
    shaders->setShader(kCarbonizingShader);
    const float time = 1.0f - getFrozenTime();
    setEffectTime(device, *shader, time);
    // The alpha test is switched off again once the held items are drawn.
    enableAlphaTest(int(time * kCarbonizingAlphaSpan + kCarbonizingAlphaFloor));
    const int ramp = shader->getSamplerIndex("rampTex");
    const int base = shader->getSamplerIndex("baseTex");
    const int clouds = shader->getSamplerIndex("cloudsTex");
    if (ramp != -1) {
        setRampSampler(device, ramp);
        bindShaderTexture(device, *shaders, ramp, kCarbonizingRamp);
    }
    if (clouds != -1)
        bindShaderTexture(device, *shaders, clouds, kCarbonizingClouds);
    // Unlike the hold effects, this one falls back to stage 0 when the shader names no base
    // sampler. The model's own texture is bound in either case, and the alpha test has its alpha
    // to work on.
    renderModelOnStage(context, model, base != -1 ? base : 0);
    if (ramp != -1)
        restoreRampSampler(device, ramp);
    if (clouds != -1)
        device.SetTexture(DWORD(clouds), nullptr);
    CShaderManager::unsetShaders();
}

void CUnitInstance::renderHeldItems(TRenderContext& context)
{
    CUnitStats* stats = getStats();
    if (!stats)
        return;
    // Some seats hide what their riders hold.
    const TLinkDefinition* seat = vehicleLink ? vehicleLink->definition : nullptr;
    const bool seatShows = !seat || seat->showPassengerWeapons;
    // Props are drawn only if joints are shown, enemies may see the unit, it is alive and its seat
    // allows it. Failing any of these also switches the weapon trail off, since the trail would
    // otherwise follow a weapon nobody sees.
    const bool shown = context.r_joints && isVisibleToEnemies() && !has_died() && seatShows;
    if (!shown) {
        stats->weaponTrailOn = false;
        return;
    }
    // A prop drawn at once loads its own matrix over the stack's top.
    CMatrixStack* stack = context.matrixStack;
    if (stack)
        stack->push();
    // The hand matrices have to be settled before the props are drawn, because the props are
    // placed by them.
    settleHandMatrices();
    stats->renderHeldProps(context, getModelColour());
    if (stack)
        stack->pop();
}

void CUnitInstance::drawShieldDisc(TRenderContext& context)
{
    const CUnitStats* stats = getStats();
    const CModelInstance* model = getModel();
    // The disc is a debug view of the shield's protection, so it applies only to units that carry
    // a small weapon with a shield.
    if (!stats || !model || !context.matrixStack || stats->weaponKind != CUnitStats::SMALL_WEAPON_AND_SHIELD)
        return;
    const CProp* shield = stats->getHeldProp(CCoreUnit::SHIELD);
    const int joint = stats->handSlots[CCoreUnit::SHIELD].jointIndex;
    if (!shield || joint == -1)
        return;
    CMatrixStack& stack = *context.matrixStack;
    stack.push();
    // Expects the unit's world matrix on the stack, as render leaves it. The bone's matrix goes on
    // top of it, and the offset then moves along the bone's own x axis, so the disc follows the
    // arm through the animation.
    stack.multMatrixLocal(model->getBoneMatrix(joint));
    stack.translate(shield->getShieldData().offset, 0.0f, 0.0f);
    drawCircle(TPoint(), shield->getShieldData().protection_radius, 0, kShieldDiscColour);
    stack.pop();
}

void CUnitInstance::addShadow()
{
    const CModelInstance* model = getModel();
    CEngine* engine = CEngine::instance();
    const CGame* game = CGame::instance();
    if (!model || !engine || !game)
        return;
    const CCoreModel& core = model->getCoreModel();
    const CSpatialElem* element = this;
    // A model whose skeleton stands off its origin casts its shadow from its
    // contact centre.
    if (core.getSkeletonOffset() != 0.0f) {
        // One proxy serves all units, and each call overwrites its position, yaw and support. What
        // it holds is therefore good only until the next unit with an offset skeleton casts its
        // shadow.
        static CSpatialElem proxy;
        proxy.set_position(getContactCentre());
        proxy.set_yaw(get_yaw());
        proxy.setSupport(getSupport());
        element = &proxy;
    }
    bool onSupport = false;
    const float ground = game->getGroundHeightAndSupport(*element, onSupport);
    // The height over the ground decides how faint the shadow is. For the dead, a height offset of
    // -0.5 adds 2 to it, so the shadow fades as the corpse sinks although the body is not rising.
    float height = get_position().y - ground;
    if (has_died())
        height -= kShadowSinkFactor * getHeightOffset();
    height += kShadowOffsetFactor * (1.0f - getGroundOffsetFactor());
    const float sizeX = core.getShadowSizeX();
    const float sizeZ = core.getShadowSizeZ();
    float fade = 1.0f;
    // The shadow is gone once the height equals the product of its two sizes. For sizes 2 and 3 a
    // height of 3 gives 1 - 3 / 6 = 0.5: a shadow of 1 by 1.5 at half strength. On or below the
    // ground it stays full.
    if (height > 0.0f)
        fade = std::clamp(1.0f - height / (sizeX * sizeZ), 0.0f, 1.0f);
    engine->addUnitShadow(*element, onSupport, ground, fade * sizeX, fade * sizeZ, fade);
}

void CUnitInstance::renderSelectionRing(TRenderContext& context)
{
    D3DCOLOR colour = 0;
    if (!highlightColour(getSelectionIndicator(), colour))
        return;
    enableAdditiveBlend();
    const CEngine* engine = CEngine::instance();
    StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
    // The mesh is asked for only if the manager has it. Without it, or without a matrix stack, a
    // plain circle marks the unit instead.
    StaticMesh* ring = meshes && meshes->hasMesh(kSelectionRing) ? meshes->getCore(kSelectionRing) : nullptr;
    const TPoint centre = getBoundingSphere().centre();
    if (ring && context.matrixStack) {
        CMatrixStack& stack = *context.matrixStack;
        stack.push();
        // The centre is in world coordinates, so this must not run inside the unit's own matrix.
        // The calls apply to the mesh in reverse: it is scaled first, then spun about the vertical
        // axis and moved to the centre last, which keeps the spin in place.
        stack.translatePoint(centre);
        stack.rotateAxis(selectionRingSpin, 0.0f, 1.0f, 0.0f);
        stack.scale(getRadius() * kRingScale);
        ring->beginRender(context, colour, nullptr, 0);
        ring->renderSubMeshes(context);
        ring->endRender(context);
        stack.pop();
        selectionRingSpin += kRingSpinStep;
    } else {
        drawCircle(centre, kRingFallbackRadius, 1, colour);
    }
    disableAlphaBlend();
}

void CUnitInstance::renderWeaponEffects(TRenderContext& context)
{
    CWeaponController* controller = getWeaponController();
    if (!context.r_trails || !controller)
        return;
    // Additive blending is switched on only round the controller's drawing and off again
    // afterwards, so that later draws don't inherit it.
    enableAdditiveBlend();
    controller->render(context);
    disableAlphaBlend();
}

// ---------------------------------------------------------------------------
// Bounding volume and vision cone

void CUnitInstance::drawBoundingVolume(TRenderContext& context)
{
    if (isShown()) {
        // The sphere is shown as the box that encloses it, its centre plus and minus the radius on
        // each axis. The box's corners therefore reach further than the sphere itself.
        const CVolSphere& sphere = getBoundingSphere();
        const TPoint extent(sphere.radius, sphere.radius, sphere.radius);
        const CArmyManager* army = CArmyManager::current();
        const D3DCOLOR side = army ? army->getSideColor(getSquadronSide()) : 0xFFFFFFFFu;
        drawSolidBox(sphere.centre() - extent, sphere.centre() + extent, (side & 0x00FFFFFFu) | kVolumeAlpha);
    }
    const CArmyManager* army = CArmyManager::current();
    if (army && army->getShowVisionCones())
        drawVisionCone(context);
}

void CUnitInstance::drawVisionCone(TRenderContext& context)
{
    if (context.device)
        context.device->SetTexture(0, nullptr);
    const TUnitPerception& perception = getPerception();
    // The aperture is the full angle: 90 degrees become 45 to each side, about 0.785 radians.
    const float halfAngle = perception.visionAperture * kDegreesToRadians * 0.5f;
    const TPoint& position = get_position();
    const TPoint left = position + angle2vector(get_yaw() - halfAngle) * perception.visionDepth;
    const TPoint right = position + angle2vector(get_yaw() + halfAngle) * perception.visionDepth;
    const float raise = get_height();
    drawLine3D(position, left, kUnlitWhite, raise);
    drawLine3D(position, right, kUnlitWhite, raise);
    // The far edge is a straight line between the two corners, not an arc. With an aperture of 90
    // degrees and a depth of 10 it passes the middle at about 7.1, so the drawing understates the
    // depth straight ahead.
    drawLine3D(left, right, kUnlitWhite, raise);
    const CEngine* engine = CEngine::instance();
    if (engine && engine->inEditor) {
        // The designer sees what the squadron gives its units.
        if (const CSquadron* squadron = getSquadron()) {
            const TPoint raised = position + TPoint(0.0f, raise, 0.0f);
            drawCircle(raised, squadron->getFullPerceptionRadiusInCombat(), 1, kHitRed);
            drawCircle(raised, squadron->getFullPerceptionRadius(), 1, kHitRed);
        }
        return;
    }
    // The wider radius counts while the squadron fights another.
    const float current = getPerceptionRadius();
    drawCircle(position, current, 1, kHitRed);
    // Bright red is the radius in force and dark red the other of the two, found by comparing the
    // current one with the radius out of combat. If both radii are equal, the circles coincide.
    drawCircle(position, current == perception.fullRadius ? perception.fullRadiusInCombat : perception.fullRadius, 1,
               kDarkRed);
}

// ---------------------------------------------------------------------------
// Debug views

void CUnitInstance::renderDebugViews(TRenderContext& context)
{
    if (context.r_unit_destinations)
        drawDestinations(context);
    if (context.r_unit_vision_cone)
        drawVisionCone(context);
    const CSquadron* squadron = getSquadron();
    // Units without a squadron are printed in the first side's colour.
    const D3DCOLOR textColour = squadron && squadron->side != 0 ? kOtherSideTextColour : kFirstSideTextColour;
    // The row is passed through the views, each returning the first free row below its lines. With
    // both text views on, the animation lines follow the status directly.
    int row = debugTextRow;
    if (context.r_unit_status)
        row = drawStatus(context, row, textColour);
    if (context.r_unit_anims_status)
        row = drawAnimationLines(row, textColour);
    // The new row is stored for the next unit with one empty line between them. The extra status
    // flag alone moves it on as well, though nothing is printed here for it.
    if (context.r_unit_anims_status || context.r_unit_status || context.r_unit_status_extra)
        debugTextRow = row + kDebugTextLineHeight;
    if (context.r_unit_collision_circle)
        drawCollisionCircles(context);
    if (context.r_unit_collision_radius) {
        const TPoint raised = get_position() + TPoint(0.0f, get_height(), 0.0f);
        drawCircle(raised, kSteeringNearRadius, 1, kBlue);
        drawCircle(raised, kSteeringFarRadius, 1, kGreen);
    }
}

void CUnitInstance::drawDestinations(TRenderContext& context)
{
    if (context.device)
        context.device->SetTexture(0, nullptr);
    const auto mark = [](const TDestination& record, float reach, D3DCOLOR colour) {
        const TPoint& at = record.getLocation();
        // The post runs the full reach both above and below the place, so it can be found even
        // where the ground covers the place itself.
        drawColouredLine(at + TPoint(0.0f, reach, 0.0f), at - TPoint(0.0f, reach, 0.0f), colour);
        drawCircle(at, record.reach_radius, 1, colour);
    };
    mark(getCurrentDestination(), kCurrentDestinationReach, kCurrentDestinationColour);
    mark(getDestination(), kDestinationReach, kDestinationColour);
    const TPoint from = get_position() + TPoint(0.0f, kDirectionLift, 0.0f);
    // The three arrows start at one point: white is where the unit faces now, blue the yaw of its
    // current destination and violet that of its final one. Once the unit has turned as ordered
    // they lie on each other.
    drawColouredLine(from, from + angle2vector(get_yaw()) * kDirectionLength, kUnlitWhite);
    drawColouredLine(from, from + angle2vector(getCurrentDestination().yaw) * kDirectionLength, kCurrentYawColour);
    drawColouredLine(from, from + angle2vector(getDestination().yaw) * kDirectionLength, kDestinationYawColour);
}

void CUnitInstance::drawCollisionCircles(TRenderContext& context)
{
    const TPoint centre = getContactCentre() + TPoint(0.0f, get_height(), 0.0f);
    // Red: it ran into a unit this frame; blue: a unit pushed it.
    const D3DCOLOR colour = hasCollided() ? kHitRed : isPushed() ? kBlue : kYellow;
    drawCircle(centre, getRadius(), 1, colour);
    drawCircle(centre, getLittleCollisionRadius(), 1, colour);
    const CGame* game = CGame::instance();
    // Only for the player's unit are the contact candidates shown. The loop uses each pointer
    // without a test, so the list must hold nothing but living units.
    if (game && game->getPlayerUnit() == this) {
        for (const CUnitInstance* candidate : contactCandidates) {
            drawCircle(candidate->get_position() + TPoint(0.0f, kCandidateMarkLow, 0.0f), kCandidateMarkRadius, 1,
                       kCandidateMarkColour);
            drawCircle(candidate->get_position() + TPoint(0.0f, kCandidateMarkHigh, 0.0f), kCandidateMarkRadius, 1,
                       kCandidateMarkColour);
        }
        drawCircle(contactRefreshPoint + TPoint(0.0f, 1.0f, 0.0f), contactRefreshRadius, 1, kContactCircleColour);
    }
    if (CWeaponController* controller = getWeaponController())
        controller->renderDebug(context);
    const CUnitStats* stats = getStats();
    if (stats && stats->hasMagicShield())
        drawCircle(getMidHeightPoint(), stats->magicShieldRadius, 1, kGreen);
}

// Tells apart having no enemy from having one that can't be attacked now. A unit with an enemy but
// no active weapon controller counts as unable to hit.
const char* CUnitInstance::canHitText()
{
    if (!getEnemy())
        return "None";
    const CWeaponController* acting = getActiveWeaponController();
    return acting && acting->canAttack() ? "true" : "false";
}

// Prints five rows of text and returns the row below them, besides the lines to the last blow and
// the enemy and the label over the unit. The arguments must match their formats in number, order
// and type, since the compiler may not check them.
int CUnitInstance::drawStatus(TRenderContext& context, int row, D3DCOLOR colour)
{
    const CSquadron* squadron = getSquadron();
    const std::string squadronName = squadron ? squadron->get_name() : "";
    const CUnitInstance* enemy = getEnemy();
    const CSquadron* enemySquadron = enemy ? enemy->getSquadron() : nullptr;
    const CModelInstance* model = getModel();
    const TPoint& position = get_position();
    const TPoint raise(0.0f, get_height(), 0.0f);
    const TPoint lastHit = position + raise;
    drawColouredLine(lastHit, lastHit + angle2vector(getLastHitYaw()) * kLastHitLength, kUnlitWhite);
    if (enemy) {
        // Yellow when the two fight each other.
        const D3DCOLOR line = enemy->getEnemy() == this ? kYellow : kHitRed;
        // Both ends are lifted by this unit's height, not each by its own, so the line runs
        // parallel to the one between their positions.
        drawColouredLine(position + raise, enemy->get_position() + raise, line);
    }
    drawText3Df(position + TPoint(0.0f, kLabelLift, 0.0f), context, colour, "[%s:%d]", squadronName.c_str(), getPlaceIndex());

    const TBehaviourEntry* behaviour = getCurrentBehaviour();
    drawText(kDebugTextX, row, colour,
             "----- [%s:%d](%d) %1.4f - CanHit: %s - Speed: %1.2f (%s) (%s) Life: %1.4f Mana: %1.2f Enemy <%s:%d> B:%s "
             "(%s) ColUnits:%d Attackers:%d",
             squadronName.c_str(), getPlaceIndex(), get_net_id(), getRemainingTimeToThink(), canHitText(), 0.0f,
             isDying() ? "Dying" : has_died() ? "Dead" : "Alive",
             isAttacking() ? "Attacking" : is_defending() ? "Defending" : "-", getLife(), getMana(),
             enemySquadron ? enemySquadron->get_name().c_str() : "-", enemy ? enemy->getPlaceIndex() : -1,
             behaviour ? CBehaviour::getBehaviourName(behaviour->behaviourId).c_str() : "?",
             model && model->isActionPlaying() ? "Action" : "-", 0, getAttackersCount());
    row += kDebugTextLineHeight;

    const TDestination& far = getDestination();
    const TDestination& near = getCurrentDestination();
    // Only x and z enter the printed distance, so a destination on a slope counts by its ground
    // distance: 3 across and 4 along give 5. The distance to the enemy below uses the full vector,
    // height included.
    const TPoint toNear = near.getLocation() - position;
    drawText(kDebugTextX, row, colour,
             "Dir:%d Net:%d - Far:%s (%1.2f %1.2f) RR:%1.2f Yaw:%1.2f %s - Near:%s (%1.2f %1.2f) RR:%1.2f Yaw:%1.2f %s "
             "D:%1.2f",
             0, 0, far.isEnabled() ? "enabled" : "disabled", far.loc.x, far.loc.z, far.reach_radius,
             far.yaw * kRadiansToDegrees, TDestination::yawTypeName(far.yaw_type), near.isEnabled() ? "enabled" : "disabled",
             near.loc.x, near.loc.z, near.reach_radius, near.yaw * kRadiansToDegrees,
             TDestination::yawTypeName(near.yaw_type), std::sqrt(toNear.x * toNear.x + toNear.z * toNear.z));
    row += kDebugTextLineHeight;

    const TPoint toEnemy = enemy ? enemy->get_position() - position : TPoint();
    // D2Enemy is measured between the two centres and SumRad adds both radii. A distance below the
    // sum means that the two collision spheres overlap.
    drawText(kDebugTextX, row, colour,
             "Yaw: %1.1f D2Enemy: %1.2f SumRad: %1.2f Change: %1.3f PrevSpeed: %1.3f Speed: %1.3f CanMove: %s Tracker %s "
             "- [%s %s] timeIdle: %1.5f TID:%1.2f %s",
             get_yaw() * kRadiansToDegrees, toEnemy.length(), enemy ? enemy->getRadius() + getRadius() : 0.0f,
             model ? model->getBlendWeight() : 0.0f, 0.0f, 0.0f, !get_tracker() && !get_vehicle() ? "Yes" : "No",
             get_tracker() ? "Yes" : "No", needsToMove() ? "Moving" : "-", "-", getIdleTime(), getTimeAtDestination(),
             needsToMove() ? "moves" : "stop");
    row += kDebugTextLineHeight;

    const CUnitDirector* director = getDirector();
    const CUnitStats* stats = getStats();
    drawText(kDebugTextX, row, colour,
             "Director: %s(Alert:%d) %1.2f  Loc: (%1.3f %1.3f %1.3f) RotSpeed %1.2f %s PS: %s NetDelta:(%1.3f %1.3f) %1.4f",
             director ? director->getName() : "", director ? director->getAlertLevel() : 0, getTimeUnderDirector(),
             position.x, position.y, position.z, 0.0f, is_enabled() ? "enabled" : "disabled",
             stats ? stats->getWeaponKindName() : "", 0.0f, 0.0f, 0.0f);
    row += kDebugTextLineHeight;

    const CCoreUnit* core = getCore();
    // What the controller would keep in the unit's status.
    CXMLAttributes weapon;
    // The controller writes into a local set of attributes that is read back below for its type,
    // parent and state. The view thus shows the values that would be saved, without needing access
    // to the controller's own fields.
    const CWeaponController* controller = getWeaponController();
    if (controller)
        controller->save(weapon);
    // FDObsolete is the time left to the final destination: an expiry at 12.5 seen at game time 10
    // prints 2.50, and a negative number means it has passed.
    drawText(kDebugTextX, row, colour,
             "%d %d %sAtckSlts: %d/%d ReqSlts: %d. Weapon:%s(%s S:%s) [%s] OBS:%d Combos[ Rotate:%s NAC:%1.2f ] "
             "FDObsolete: %1.2f %s",
             core ? core->impactLevel : 0, stats ? stats->extraDamageLevel : 0, is_neutral() ? "Neutral " : "",
             getAttackersCount(), core ? core->getDefaultStats().maxAttackerSlots : 0,
             stats ? stats->maxAttackerSlots : 0, weapon.getString("type", "").c_str(),
             weapon.getString("parent", "").c_str(), weapon.getString("state", "").c_str(),
             controller && controller->isHoldingFire() ? "HoldFire" : "CanFire", isObserver() ? 1 : 0,
             "-", -1.0f, far.expiryTime - context.gameTime, isPlayingIdleAction() ? "idle-action" : "-");
    row += kDebugTextLineHeight;
    return row;
}

int CUnitInstance::drawAnimationLines(int row, D3DCOLOR colour)
{
    const CModelInstance* model = getModel();
    if (!model)
        return row;
    CModelMixer& mixer = model->getMixer();
    // Numbers the printed lines across all three lists and is not an animation's id. The same
    // animation can have another number in the next frame.
    int counter = 0;
    const int animations = model->getCoreModel().getCoreAnimationCount();
    for (int id = 0; id < animations; ++id) {
        // The mixer is asked for every animation the core model has, and those without a slot are
        // passed over, so the number of rows changes with what the mixer holds.
        CModelCycle* slot = mixer.getCycle(id);
        if (!slot)
            continue;
        drawText(kDebugTextX, row, colour, "Ani (%d). State=%d. Time=%lf Type=%d W=%lf Dur=%lf %s", counter++,
                 int(slot->getState()), double(slot->getTime()), int(slot->getType()), double(slot->getWeight()),
                 double(slot->getCoreAnimation()->getDuration()), slot->getCoreAnimation()->getName().c_str());
        row += kDebugTextLineHeight;
    }
    for (const auto& cycle : mixer.getCycles()) {
        drawText(kDebugTextX, row, colour, "Cyc (%d). State=%d. Time=%f Type=%d W=%f Dur=%f %s", counter++,
                 int(cycle->getState()), double(cycle->getTime()), int(cycle->getType()), double(cycle->getWeight()),
                 double(cycle->getCoreAnimation()->getDuration()), cycle->getCoreAnimation()->getName().c_str());
        row += kDebugTextLineHeight;
    }
    for (const auto& action : mixer.getActions()) {
        // The progress is printed as a percentage: a time of 0.5 in an action of 2 gives 25.00%.
        // An action without duration prints 0 instead of dividing by it.
        const float duration = action->getCoreAnimation()->getDuration();
        drawText(kDebugTextX, row, colour,
                 "Act (%d). State=(%s). Time=%lf Type=%d Weight=%lf Duration=%lf (%1.2f%%) %s", counter++,
                 animationStateName(action->getState()), double(action->getTime()), int(action->getType()),
                 double(action->getWeight()), double(duration),
                 double(duration > 0.0f ? action->getTime() / duration * 100.0f : 0.0f),
                 action->getCoreAnimation()->getName().c_str());
        row += kDebugTextLineHeight;
    }
    return row;
}
