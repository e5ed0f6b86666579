#include "engine/render/ShadowBatch.h"

#include "engine/app/RenderContext.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Timer.h"

namespace {

// Kind 2 lays each quad in the plane of its record's two axes.
constexpr int kGroundBillboards = 2;
// Source alpha over the target: the shadow texture's alpha darkens.
constexpr int kAlphaBlending = 2;

} // namespace

CShadowBatch::CShadowBatch(CShaderManager& shaders) : batch(std::make_unique<CBillboardBatch>(kGroundBillboards, shaders)) {}

CShadowBatch::~CShadowBatch() = default;

void CShadowBatch::render(TRenderContext& context)
{
    if (queue.empty())
        return;
    if (!context.r_shadows) {
        queue.clear();
        return;
    }
    CTimer timer;
    // The whole sheet is one cell, and nothing fades.
    batch->begin(context, kAlphaBlending, 1.0f, 1.0f, 1.0f);
    bind();
    disableAlphaTest();
    batch->render(context, int(queue.size()), queue.data(), int(sizeof(TBillboard)));
    batch->end(context);
    queue.clear();
    context.stats[0].timings[kShadowsTiming] += timer.lap();
}

void CShadowBatch::invalidate()
{
    batch->invalidate();
}

bool CShadowBatch::restore(TRenderContext& context)
{
    return batch->restore(context);
}
