/*
 * Carries indices from a vector to the device: resize sizes the vector for the owner to fill,
 * restore uploads it, and setIndices binds the uploaded buffer. A non-null index_buffer marks the
 * upload as done, so changed indices reach the device only by release, then restore.
 */
#include "Tarnwick/IndexBuffer.h"

#include <cstring>

#include "Tarnwick/Assertion.h"
#include "engine/app/RenderContext.h"
#include "platform/Direct3DBuffer9.h"
#include "platform/Direct3DDevice9.h"

IndexBuffer::~IndexBuffer()
{
    if (index_buffer)
        index_buffer->Release();
}

uint16_t* IndexBuffer::resize(int count)
{
    if (!checkAssertion(count >= 0, "IndexBuffer", "count >= 0"))
        count = 0;
    // Zeroes the kept elements too, and may move the storage, so pointers from an earlier
    // getIndices are no longer valid.
    indices.assign(size_t(count), 0);
    return getIndices();
}

bool IndexBuffer::restore(TRenderContext& context)
{
    if (index_buffer)
        return true;
    if (!context.device || indices.empty())
        return false;
    const UINT bytes = UINT(indices.size() * sizeof(uint16_t));
    platform::Direct3DIndexBuffer9* created = nullptr;
    if (FAILED(context.device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &created)))
        return false;
    void* target = nullptr;
    if (FAILED(created->Lock(0, 0, &target, 0))) {
        created->Release();
        return false;
    }
    std::memcpy(target, indices.data(), bytes);
    created->Unlock();
    // Stored only after the upload, so a failed create or lock leaves it null and a later restore
    // tries again.
    index_buffer = created;
    context.indexBufferBytes += int32_t(bytes);
    return true;
}

void IndexBuffer::release()
{
    if (!index_buffer)
        return;
    // Release answers the references left; anything above zero means another holder.
    const ULONG count = index_buffer->Release();
    index_buffer = nullptr;
    checkAssertion(count == 0, "IndexBuffer", "count == 0");
}

void IndexBuffer::setIndices(platform::Direct3DDevice9* device) const
{
    if (checkAssertion(index_buffer != nullptr, "IndexBuffer", "index_buffer != NULL"))
        device->SetIndices(index_buffer);
}
