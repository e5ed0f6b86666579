/*
 * Brackets a proxy draw with a hardware occlusion query and turns the pixel count into a hidden or
 * visible verdict. The query object is made lazily while issuing, and reading the result blocks
 * until the device answers. Issue comes first, then the fetch.
 */
#include "engine/render/OcclusionQuery.h"

#include "engine/app/RenderContext.h"
#include "engine/render/RenderHelpers.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DQuery9.h"
#include "platform/MessageBox.h"

COcclusionQuery::~COcclusionQuery()
{
    release();
}

HRESULT COcclusionQuery::create(TRenderContext& context)
{
    if (!context.device)
        return D3DERR_INVALIDCALL;
    if (context.device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr) == D3DERR_NOTAVAILABLE) {
        platform::messageBox(nullptr, "La extension Occlusion Query no esta soportada", "", MB_OK);
        context.r_occlusions = false;
    }
    // Drops the query held so far; otherwise the call below would overwrite its pointer and leak
    // it.
    release();
    return context.device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query);
}

void COcclusionQuery::issue(TRenderContext& context)
{
    if (!context.r_occlusions)
        return;
    if (!query && (FAILED(create(context)) || !query))
        return;
    setColorWriteMask(false, false, false, false);
    disableZWrite();
    query->Issue(D3DISSUE_BEGIN);
    drawProxy(context);
    query->Issue(D3DISSUE_END);
    setColorWriteRGB();
    enableZWrite();
}

void COcclusionQuery::fetchResult(TRenderContext& context)
{
    // Reset first, so every early return below reports the object as visible.
    occluded = false;
    visiblePixels = 0;
    if (!context.r_occlusions || !query)
        return;
    HRESULT result;
    // S_FALSE means the answer is pending; the flush flag submits queued commands so that the wait
    // can end.
    do
        result = query->GetData(&visiblePixels, sizeof(visiblePixels), D3DGETDATA_FLUSH);
    while (result == S_FALSE);
    if (result != S_OK) {
        visiblePixels = 0;
        return;
    }
    if (visiblePixels == 0) {
        occluded = true;
        ++context.stats[0].counters[kOccludedObjectsCounter];
    }
}

void COcclusionQuery::release()
{
    if (query)
        query->Release();
    query = nullptr;
}
