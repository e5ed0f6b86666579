/*
 * Draws fading ribbons behind pairs of points that move with a matrix. build turns each path into
 * segments, each with its own ring of samples and its own clock. An update ages the rings,
 * rewrites the head samples at the current place and, when the shared timer has passed the period,
 * pushes a new head in all of them. render then sends each ring's memory straight to the device as
 * triangle strips. Age, write and push must keep this order, because samples are stamped with the
 * clock that age advances.
 */
#include "engine/render/TrailLines.h"

#include <algorithm>
#include <cmath>

#include "engine/app/RenderContext.h"
#include "engine/math/FloatText.h"
#include "engine/math/Matrix.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Texture.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"

namespace {

constexpr D3DCOLOR kOpaque = 0xFF000000u;
constexpr D3DCOLOR kTrailWhite = 0xFFFFFFFFu;

// The finite tests keep out NaN and infinity; life must be positive because age divides by it, and
// two samples are the minimum because a restart writes slots 0 and 1.
bool canMakeRibbons(const TTrailDefinition& definition)
{
    return definition.samples >= 2 && definition.samples <= CTrailLines::kMaxSamples && std::isfinite(definition.life) &&
           definition.life > 0.0f && std::isfinite(definition.period) && definition.period >= 0.0f;
}

void setAlpha(TTrailVertex& vertex, int alpha)
{
    vertex.diffuse = (vertex.diffuse & 0x00FFFFFFu) | D3DCOLOR(alpha) << 24;
}

void drawStrip(platform::Direct3DDevice9& device, const TTrailSample* first, int triangles)
{
    if (triangles > 0)
        device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(triangles), first, sizeof(TTrailVertex));
}

} // namespace

CTrailSegment::CTrailSegment(const TPoint& pointA, const TPoint& pointB, float uA, float uB, int ringSize)
    : ring(size_t(std::max(ringSize, 2))), pointA(pointA), pointB(pointB), uA(uA), uB(uB)
{
}

void CTrailSegment::age(float seconds, float life, float period)
{
    clock += seconds;
    // With life 1 and period 0.1, a sample stamped 2.0 leaves once the clock reaches about 3.1. If
    // the tail catches up with the head, the ring is empty and the next pushSample starts a new
    // ribbon.
    while (!isEmpty() && clock - ring[size_t(tail)].getTimeStamp() >= life + period)
        tail = next(tail);
    // The head is left out because writeCurrent rewrites it, fully opaque, in the same update.
    for (int index = tail; index != head; index = next(index)) {
        TTrailSample& sample = ring[size_t(index)];
        // An age of 0.25 in a life of 1 gives alpha 191, from 0.75 x 255 = 191.25.
        const float age = clock - sample.getTimeStamp();
        // Truncated toward zero; a sample never gets more opaque than when new.
        const int alpha = age <= life ? int(std::min(1.0f - age / life, 1.0f) * 255.0f) : 0;
        setAlpha(sample.a, alpha);
        setAlpha(sample.b, alpha);
    }
}

void CTrailSegment::writeCurrent(const TMatrix& world, D3DCOLOR colour)
{
    writeSample(head, world, colour);
}

void CTrailSegment::pushSample(const TMatrix& world, D3DCOLOR colour)
{
    if (isEmpty()) {
        // A new ribbon: its clock starts at 0 with the sample written now, so
        // no sample is ever younger than the clock says.
        tail = 0;
        clock = 0.0f;
        restartAtFirstSlot(world, colour);
        return;
    }
    // No slot follows the last one, so the ribbon goes on at the start: in a ring of 8 with head 7
    // and tail 1, head becomes 1 and tail 2.
    if (head + 1 == int(ring.size())) {
        restartAtFirstSlot(world, colour);
        // Slots 0 and 1 now hold the newest samples; older ones there are gone.
        if (tail <= 1)
            tail = next(1);
        return;
    }
    previousHead = head;
    writeSample(++head, world, colour);
    // A full ring: the oldest sample gives way instead of the ring reading empty.
    if (head == tail)
        tail = next(tail);
}

void CTrailSegment::restartAtFirstSlot(const TMatrix& world, D3DCOLOR colour)
{
    writeSample(0, world, colour);
    previousHead = 0;
    head = 1;
    ring[1] = ring[0];
}

void CTrailSegment::writeSample(int index, const TMatrix& world, D3DCOLOR colour)
{
    TTrailSample& sample = ring[size_t(index)];
    sample.a.position = pointA.transformed(world);
    sample.b.position = pointB.transformed(world);
    sample.a.diffuse = sample.b.diffuse = colour | kOpaque;
    sample.a.ringIndex = sample.b.ringIndex = float(index);
    sample.a.u = uA;
    sample.b.u = uB;
    sample.b.v = clock;
}

void CTrailSegment::draw(platform::Direct3DDevice9& device) const
{
    if (isEmpty())
        return;
    const int size = int(ring.size());
    if (tail < head) {
        // A strip of n samples has 2n vertices and 2n - 2 triangles: tail 2 and head 5 are 4
        // samples and 6 triangles.
        drawStrip(device, &ring[size_t(tail)], 2 * (head - tail));
        return;
    }
    // Wrapped: from the tail to the end of the ring, then from slot 0. The last
    // slot and slot 0 were written with the same sample, so nothing is missed
    // between the two strips.
    drawStrip(device, &ring[size_t(tail)], 2 * (size - tail) - 2);
    drawStrip(device, &ring[0], 2 * head);
}

void CTrailSegment::reset()
{
    head = tail = previousHead = 0;
    clock = 0.0f;
}

void CTrailLines::build(const std::vector<std::vector<TPoint>>& paths)
{
    segments.clear();
    if (!definition || !canMakeRibbons(*definition)) {
        if (definition)
            logWarning("CTrailLines: a trail of %d samples, life %s and period %s cannot be drawn", definition->samples,
                       floatToText(definition->life).c_str(), floatToText(definition->period).c_str());
        else
            logWarning("CTrailLines: a trail without a definition cannot be drawn");
        return;
    }
    for (const std::vector<TPoint>& path : paths) {
        const size_t count = path.size();
        // Written as j + 1 < count because count - 1 would wrap round for an empty path. Three
        // points give two segments, with u from 0 to 0.5 and from 0.5 to 1.
        for (size_t j = 0; j + 1 < count; ++j)
            segments.emplace_back(path[j], path[j + 1], float(j) / float(count - 1), float(j + 1) / float(count - 1), definition->samples);
    }
}

bool CTrailLines::isActive() const
{
    return source && !segments.empty() && definition && canMakeRibbons(*definition);
}

D3DCOLOR CTrailLines::colourAt(int index) const
{
    return index >= 0 && size_t(index) < definition->colours.size() ? definition->colours[size_t(index)] : kTrailWhite;
}

void CTrailLines::update(float seconds, int colourIndex)
{
    if (!isActive())
        return;
    const D3DCOLOR colour = colourAt(colourIndex);
    for (CTrailSegment& segment : segments) {
        segment.age(seconds, definition->life, definition->period);
        segment.writeCurrent(*source, colour);
    }
    sampleTimer += seconds;
    // At most one sample is pushed per update and the excess is dropped: with period 0.1, two
    // steps of 0.06 push at 0.12 and the timer goes back to 0, not 0.02.
    if (sampleTimer > definition->period) {
        sampleTimer = 0.0f;
        for (CTrailSegment& segment : segments)
            segment.pushSample(*source, colour);
    }
}

void CTrailLines::render(TRenderContext& context)
{
    if (!isActive() || !context.device)
        return;
    if (definition->texture)
        definition->texture->set(0);
    context.device->SetFVF(TTrailVertex::FVF);
    for (const CTrailSegment& segment : segments)
        segment.draw(*context.device);
}

void CTrailLines::reset()
{
    for (CTrailSegment& segment : segments)
        segment.reset();
}

void beginAdditiveBlending(TRenderContext&)
{
    enableAdditiveBlend();
    setModulateAlpha();
}

void endAdditiveBlending(TRenderContext&)
{
    disableAlphaStates();
}
