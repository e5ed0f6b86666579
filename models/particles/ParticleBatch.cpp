/*
 * Brackets a group's billboards between `begin` and `end` on a shared batch; a missing batch or
 * texture returns before `begin`, so a null result leaves nothing to close.
 */
#include "models/particles/ParticleBatch.h"

#include "engine/Engine/Engine.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/Texture.h"
#include "models/particles/ParticleGroup.h"

CBillboardBatch* beginGroupBatch(TRenderContext& context, const CParticleGroup& group, bool distortion)
{
    CBillboardBatch* batch =
        group.type_particle == 2 ? CBillboardBatch::get3DBatch() : CBillboardBatch::getRotatingBatch();
    CTexture* texture = group.getFirstTexture();
    if (!batch || !texture)
        return nullptr;
    // One cell's share of the sheet: 4 columns and 2 rows give 0.25 and 0.5.
    batch->begin(context, group.effect, 1.0f, 1.0f / float(group.texture_spritesX),
                 1.0f / float(group.texture_spritesY), distortion);
    int stage = 0;
    if (distortion)
        stage = batch->beginDistortion(context, [](int sampler) {
            if (CEngine* engine = CEngine::instance())
                engine->bindSceneTexture(sampler);
        });
    texture->set(stage);
    return batch;
}

void endGroupBatch(TRenderContext& context, CBillboardBatch& batch, int pending)
{
    // Billboards still pending must be drawn before `end` closes the batch.
    batch.flush(context, pending);
    batch.end(context);
}
