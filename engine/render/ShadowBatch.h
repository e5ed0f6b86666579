#pragma once
#include <memory>
#include <vector>

#include "engine/render/BillboardBatch.h"
#include "engine/render/Texture.h"

class CShaderManager;
struct TRenderContext;

// The engine's blob shadows under units. While a frame is built the level
// environment queues one billboard record per shadow (a quad in the plane of
// the record's two axes, lying on the ground); once per frame the playing
// state's render draws the whole queue in one pass and empties it, so a record
// is drawn in the frame it was queued in and never again.
//
// The inherited texture is the shadow texture and the inherited stage the
// sampler it is bound on. Whoever sets the texture has taken one load
// reference of it for the batch, which the batch gives back when it goes.
//
// The batch draws through a 3D billboard batch of its own, whose device
// buffers follow the engine's lost-device order (`invalidate`, `restore`).
class CShadowBatch : public CTextureRef {
public:
    // Where the seconds spent drawing shadows add up in the context's frame
    // statistics (the "Shadows" line of the statistics overlay).
    static constexpr int kShadowsTiming = 6;

    explicit CShadowBatch(CShaderManager& shaders);
    ~CShadowBatch() override;

    void addShadow(const TBillboard& shadow) { queue.push_back(shadow); }
    const std::vector<TBillboard>& getQueue() const { return queue; }

    // Draws and empties the queue. With the context's r_shadows switch off the
    // queue is only emptied, so it never grows from frame to frame.
    void render(TRenderContext& context);

    void invalidate();
    bool restore(TRenderContext& context);

    const CBillboardBatch& getBatch() const { return *batch; }

private:
    std::vector<TBillboard> queue;
    std::unique_ptr<CBillboardBatch> batch;
};
