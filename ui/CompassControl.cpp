/*
 * Draws a dial and its target markers as billboards laid out on a unit circle. update samples the
 * camera's yaw, fillMarkers turns the compass entries into records placed relative to the player's
 * unit, and render scales the circle onto the control's rectangle and draws dial and markers in
 * separate batches. The marker buffer is reused between frames and only grows, so the count
 * fillMarkers returns, not the buffer's size, tells which records are valid.
 */
#include "ui/CompassControl.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Angles.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "ui/Compass.h"
#include "ui/UIRenderer.h"

namespace UI {

namespace {

// Blend kinds of the billboard batch, and the parameters every compass batch
// begins with: a two-cell picture sheet, one cell high.
constexpr int kAdditiveBlend = 1;
constexpr int kAlphaBlend = 2;
constexpr float kBatchPeriod = 1.0f;
constexpr float kSheetCellWidth = 0.5f;
constexpr float kSheetCellHeight = 1.0f;
// The dial's picture covers the unit circle; a glow is half again a marker.
constexpr float kDialSize = 2.0f;
constexpr float kGlowScale = 1.5f;

TRenderContext* renderContext()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getRenderContext() : nullptr;
}

void beginBatch(TRenderContext& context, CBillboardBatch& batch, int blendKind)
{
    batch.begin(context, blendKind, kBatchPeriod, kSheetCellWidth, kSheetCellHeight);
}

} // namespace

CCompassControl::CCompassControl()
{
    kindName = "compass";
}

void CCompassControl::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    CTextureManager* textures = CImage::textureManager();
    // The order must match EPicture, as the index of a name is the slot that kFrame and kMark
    // read.
    const char* names[] = {"frame", "mark"};
    for (size_t i = 0; i < 2; ++i) {
        const std::string file = attributes.getString(names[i], "");
        // A missing attribute or texture manager leaves the slot null, and render then leaves out
        // the whole compass, not just that picture.
        pictures[i] = file.empty() || !textures ? nullptr : textures->addTextureFile(file, false);
    }
    // The current values serve as defaults, so an attribute left out changes nothing; the tag
    // colours below work the same way.
    minDistance = attributes.getFloat("min_distance", minDistance);
    maxDistance = attributes.getFloat("max_distance", maxDistance);
    sizeAtMinDistance = attributes.getFloat("size_at_min_distance", sizeAtMinDistance);
    sizeAtMaxDistance = attributes.getFloat("size_at_max_distance", sizeAtMaxDistance);
    highlightTime = attributes.getFloat("highlight_time", highlightTime);
    for (int tag = 0; tag < kTagColours; ++tag)
        tagColours[size_t(tag)] = attributes.getColor("color_tag" + std::to_string(tag), tagColours[size_t(tag)]);
    // The turning layer shows the picture's first half, the fixed one its
    // second.
    dialSprites[0] = TBillboard();
    dialSprites[0].position = TPoint(0.0f, 0.0f, 0.0f);
    dialSprites[0].size = kDialSize;
    dialSprites[0].colour = getColour();
    // Copied once position, size and colour are set, so the layers share them and differ in the
    // picture column. drawDial later turns only the first.
    dialSprites[1] = dialSprites[0];
    dialSprites[1].column = 1.0f;
}

void CCompassControl::update(float elapsed)
{
    CControl::update(elapsed);
    const TRenderContext* context = renderContext();
    // Without a camera the last known yaw stays in use.
    if (context && context->camera)
        cameraYaw = context->camera->getYaw();
}

void CCompassControl::loadResources()
{
    CControl::loadResources();
    pictures.load();
}

void CCompassControl::unloadResources()
{
    CControl::unloadResources();
    pictures.release();
}

// The offsets take the height across and the width down, as the dial
// pictures were laid out for square compasses.
float CCompassControl::getDialCentreX() const
{
    return getRect().x + getRect().height / 2.0f;
}

float CCompassControl::getDialCentreY() const
{
    // Layout counts y downward but drawing counts it upward, hence the flip: y 0.70 and width 0.20
    // give 1 - 0.80 = 0.20.
    return 1.0f - (getRect().y + getRect().width / 2.0f);
}

float CCompassControl::markerSize(float distance) const
{
    // Linear between the two distances and constant outside them. With the defaults, distance 52.5
    // lies halfway: 47.5 * (-0.15 / 95) + 0.2 = 0.125. The two distances must differ, as their
    // difference is the divisor.
    const float clamped = std::min(std::max(distance, minDistance), maxDistance);
    const float slope = (sizeAtMaxDistance - sizeAtMinDistance) / (maxDistance - minDistance);
    return (clamped - minDistance) * slope + sizeAtMinDistance;
}

int CCompassControl::fillMarkers(CCompass& compass, const TPoint& reference, float now)
{
    std::vector<TCompassEntry>& entries = compass.getEntries();
    // Two records per entry, a marker and its halo, are the most the loop can fill. The buffer
    // must not grow inside the loop, because the reference to the marker is still used while its
    // halo is filled.
    if (markerSprites.size() < 2 * entries.size())
        markerSprites.resize(2 * entries.size());
    size_t filled = 0;
    for (TCompassEntry& entry : entries) {
        TPoint target;
        // Skipped targets take no record, so a record's index does not tell which entry it belongs
        // to.
        if (!entry.getPosition(target))
            continue;
        const TPoint offset = target - reference;
        // Measured from the camera's heading: angle 0 puts the marker at (0, 1), the top of the
        // dial, and a quarter turn at (-1, 0), its left.
        const float angle = vector2angle(offset) - cameraYaw;
        TBillboard& marker = markerSprites[filled++];
        // The slot may hold a halo from an earlier frame, whose column would otherwise carry over.
        marker = TBillboard();
        marker.position = TPoint(-std::sin(angle), std::cos(angle), 0.0f);
        marker.size = markerSize(std::sqrt(offset.x * offset.x + offset.z * offset.z));
        // No colour is defined for tags a script made up: they take tag 0's.
        const bool known = entry.tag >= 0 && entry.tag < kTagColours;
        marker.colour = tagColours[known ? size_t(entry.tag) : 0];
        marker.rotation[0] = std::cos(angle);
        marker.rotation[1] = std::sin(angle);
        const float age = now - entry.time;
        // Once the highlight is over, the marker stands alone. For an age of 0 or more, a
        // highlightTime of 0 also leaves here, before the division below.
        if (age >= highlightTime)
            continue;
        // Rises and falls evenly: with highlightTime 2, age 0.5 gives 0.5, age 1 gives 1, and age
        // 1.5 gives 1.5, which is folded back to 0.5.
        float glow = age / highlightTime * 2.0f;
        if (glow > 1.0f)
            glow = 2.0f - glow;
        TBillboard& halo = markerSprites[filled++];
        halo = marker;
        halo.size = marker.size * kGlowScale;
        halo.colour = TColor(1.0f, 1.0f, 1.0f, glow);
        halo.column = 1.0f;
    }
    return int(filled);
}

void CCompassControl::drawDial(TRenderContext& context, CBillboardBatch& batch)
{
    // The yaw is negated because the dial turns against the camera, just as the marker angles have
    // the yaw subtracted; both layers thus stay aligned.
    dialSprites[0].rotation[0] = std::cos(-cameraYaw);
    dialSprites[0].rotation[1] = std::sin(-cameraYaw);
    pictures[kFrame]->set(0);
    beginBatch(context, batch, kAlphaBlend);
    batch.render(context, int(dialSprites.size()), dialSprites.data(), int(sizeof(TBillboard)));
    batch.end(context);
}

void CCompassControl::render(CUIRenderer& renderer)
{
    CControl::render(renderer);
    CGame* game = CGame::instance();
    const CUnitInstance* player = game ? game->getPlayerUnit() : nullptr;
    CBillboardBatch* batch = CBillboardBatch::getRotatingBatch();
    TRenderContext& context = renderer.getContext();
    // This return has to come before renderer.end, or the matching begin at the bottom would be
    // skipped. drawDial relies on the picture checks made here.
    if (!pictures[kFrame] || !pictures[kMark] || !player || !batch || !context.matrixStack || !context.camera)
        return;
    // What the renderer gathered lies beneath the compass.
    renderer.end();
    CMatrixStack& stack = *context.matrixStack;
    stack.push();
    stack.translate(getDialCentreX(), getDialCentreY(), 0.0f);
    const float radius = getRect().height / 2.0f;
    TMatrix scaling = TMatrix::identity();
    // Dividing by the aspect keeps the circle round on a wide screen: radius 0.1 at aspect 1.6
    // gives a horizontal scale of 0.0625.
    scaling.m[0][0] = radius / context.camera->getAspect();
    scaling.m[1][1] = radius;
    stack.multMatrixLocal(scaling);
    drawDial(context, *batch);
    CCompass* targets = game->getCompass();
    // Without a compass, or without a target that has a position, only the dial is drawn.
    const int markers = targets ? fillMarkers(*targets, player->get_position(), context.gameTime) : 0;
    if (markers > 0) {
        pictures[kMark]->set(0);
        beginBatch(context, *batch, kAdditiveBlend);
        batch->render(context, markers, markerSprites.data(), int(sizeof(TBillboard)));
        batch->end(context);
    }
    // Undoes the push, and begin reopens what end closed, so that controls drawn afterwards find
    // the matrix and the renderer as before.
    stack.pop();
    renderer.begin();
}

} // namespace UI
