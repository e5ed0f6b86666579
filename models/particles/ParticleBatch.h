#pragma once

class CBillboardBatch;
class CParticleGroup;
struct TRenderContext;

// Starts the engine's shared billboard batch for a billboard group: the
// ground batch for type_particle 2, the rotating one otherwise, with the
// group's blend, sprite sheet and texture; with `distortion` the batch's
// distortion effect over the scene texture. Null when there is nothing to
// draw with (no batch or no texture); otherwise end it with `endGroupBatch`.
CBillboardBatch* beginGroupBatch(TRenderContext& context, const CParticleGroup& group, bool distortion);
void endGroupBatch(TRenderContext& context, CBillboardBatch& batch, int pending);
