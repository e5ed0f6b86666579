#pragma once
#include "platform/Direct3DTypes.h"

namespace platform {
class Direct3DQuery9;
}
struct TRenderContext;

// Base of objects that may be hidden behind nearer geometry (terrain blocks,
// the sun's glare). Each frame such an object draws a cheap proxy shape inside
// a hardware occlusion query, with colour and depth writes off, and later reads
// how many pixels passed the depth test: none means hidden. The render
// context's r_occlusions switch turns the tests off; a device without
// occlusion queries turns it off for good.
//
// The query is made on first use, dropped when the device is lost and made
// again by the next `issue`.
class COcclusionQuery {
public:
    // The frame statistics counter of the objects found hidden.
    static constexpr int kOccludedObjectsCounter = 8;

    COcclusionQuery() = default;
    COcclusionQuery(const COcclusionQuery&) = delete;
    COcclusionQuery& operator=(const COcclusionQuery&) = delete;
    virtual ~COcclusionQuery();

    HRESULT create(TRenderContext& context);
    // Draws the proxy inside the query. Afterwards colour writes are on for
    // red, green and blue but stay off for alpha, and depth writes are on.
    void issue(TRenderContext& context);
    // Waits for the answer of the last `issue`; a failed query (a lost
    // device) counts as visible.
    void fetchResult(TRenderContext& context);
    void release();
    void onLostDevice() { release(); }
    // Nothing to do: the next `issue` makes the query.
    void restore(TRenderContext&) {}

    bool isOccluded() const { return occluded; }
    DWORD getVisiblePixels() const { return visiblePixels; }

protected:
    // Draws the proxy shape; the query has set the states around it.
    virtual void drawProxy(TRenderContext& context) = 0;

    platform::Direct3DQuery9* query = nullptr;
    bool occluded = false;
    DWORD visiblePixels = 0;
};
