#pragma once
#include <climits>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Tarnwick/Assertion.h"
#include "engine/app/RenderContext.h"
#include "platform/Direct3DBuffer9.h"
#include "platform/Direct3DDevice9.h"

// The vertices of one mesh, kept twice: a copy in system memory
// that the owner fills, and a write-only device buffer made from it. Device
// buffers live in the default pool, so they are released before a device
// reset and made again from the unchanged copy afterwards: every owner of
// geometry survives a lost device without reading its files again.
//
// T is a plain vertex record with its flexible vertex format code as T::FVF.
// In the default (FVF) mode the device buffer carries that code and the draws
// select it themselves; in shader mode the buffer has no format and the caller
// sets streams and declarations. A mode change reaches the device buffer only
// through release and restore.
template <typename T>
class FVFBuffer {
    static_assert(std::is_trivially_copyable<T>::value, "vertices are copied to the device as bytes");

public:
    FVFBuffer() = default;
    FVFBuffer(const FVFBuffer&) = delete;
    FVFBuffer& operator=(const FVFBuffer&) = delete;
    virtual ~FVFBuffer()
    {
        if (vertex_buffer)
            vertex_buffer->Release();
    }

    // Replaces the system copy by `count` vertices of zero bytes and answers
    // it (null for no vertices).
    T* create(int count)
    {
        if (!checkAssertion(count >= 0, "FVFBuffer", "count >= 0"))
            count = 0;
        owned_vertexs.assign(size_t(count), T());
        if (count > 0)
            std::memset(static_cast<void*>(owned_vertexs.data()), 0, size_t(count) * sizeof(T));
        vertexs = count > 0 ? owned_vertexs.data() : nullptr;
        vertexCount = count;
        return vertexs;
    }

    T* getVertexs()
    {
        checkAssertion(!owned_vertexs.empty(), "FVFBuffer", "owned_vertexs");
        return owned_vertexs.empty() ? nullptr : owned_vertexs.data();
    }
    int getVertexCount() const { return vertexCount; }
    void setShaderMode(bool shaderMode) { useFVF = !shaderMode; }
    bool isShaderMode() const { return !useFVF; }
    bool hasDeviceBuffer() const { return vertex_buffer != nullptr; }

    // Makes the device buffer from the system copy, once: with a device
    // buffer already there it answers true and uploads nothing. The bytes
    // uploaded are added to the context's vertex-buffer counter.
    bool restore(TRenderContext& context)
    {
        if (vertex_buffer)
            return true;
        if (!context.device || !checkAssertion(vertexs != nullptr, "FVFBuffer", "vertexs != NULL") ||
            size_t(vertexCount) > INT_MAX / sizeof(T))
            return false;
        const UINT bytes = UINT(size_t(vertexCount) * sizeof(T));
        platform::Direct3DVertexBuffer9* created = nullptr;
        if (FAILED(context.device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, useFVF ? T::FVF : 0, D3DPOOL_DEFAULT, &created)))
            return false;
        void* target = nullptr;
        if (FAILED(created->Lock(0, 0, &target, D3DLOCK_NOSYSLOCK))) {
            created->Release();
            return false;
        }
        std::memcpy(target, vertexs, bytes);
        created->Unlock();
        vertex_buffer = created;
        context.vertexBufferBytes += int32_t(bytes);
        return true;
    }

    // Drops the device buffer (before a device reset). Nobody else may still
    // hold it: default-pool buffers must all be gone for the reset.
    void release()
    {
        if (!vertex_buffer)
            return;
        const ULONG count = vertex_buffer->Release();
        vertex_buffer = nullptr;
        checkAssertion(count == 0, "FVFBuffer", "count == 0");
    }

    void setStreamSource(platform::Direct3DDevice9* device, UINT stream) const
    {
        if (checkAssertion(vertex_buffer != nullptr, "FVFBuffer", "vertex_buffer != NULL"))
            device->SetStreamSource(stream, vertex_buffer, 0, sizeof(T));
    }

    // Indexed draws over every vertex of the buffer; the caller has set the
    // index buffer. Counts are triangles.
    HRESULT drawIndexedStrip(platform::Direct3DDevice9* device, int firstIndex, int anfaces) const
    {
        if (!checkAssertion(anfaces > 0, "FVFBuffer", "anfaces > 0"))
            return D3DERR_INVALIDCALL;
        return drawIndexed(device, D3DPT_TRIANGLESTRIP, firstIndex, anfaces);
    }
    HRESULT drawIndexedList(platform::Direct3DDevice9* device, int firstIndex, int facesCount) const
    {
        if (!checkAssertion(facesCount > 0, "FVFBuffer", "facesCount > 0"))
            return D3DERR_INVALIDCALL;
        return drawIndexed(device, D3DPT_TRIANGLELIST, firstIndex, facesCount);
    }
    HRESULT drawList(platform::Direct3DDevice9* device, int anfaces) const
    {
        if (!checkAssertion(anfaces > 0, "FVFBuffer", "anfaces > 0") || !bindStream(device))
            return D3DERR_INVALIDCALL;
        return device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(anfaces));
    }

    // A triangle strip straight from the system copy, from `firstVertex` on.
    // The strip must lie inside the copy: the device cannot check memory it
    // does not own.
    HRESULT drawStripUP(platform::Direct3DDevice9* device, int anfaces, int firstVertex) const
    {
        if (!checkAssertion(vertexs != nullptr, "FVFBuffer", "vertexs != NULL") ||
            !checkAssertion(anfaces >= 0, "FVFBuffer", "anfaces >= 0"))
            return D3DERR_INVALIDCALL;
        if (anfaces == 0)
            return S_OK;
        if (!checkAssertion(firstVertex >= 0 && int64_t(firstVertex) + anfaces + 2 <= vertexCount, "FVFBuffer",
                            "firstVertex + anfaces + 2 <= vertexCount"))
            return D3DERR_INVALIDCALL;
        if (useFVF)
            device->SetFVF(T::FVF);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(anfaces), vertexs + firstVertex, sizeof(T));
    }

protected:
    platform::Direct3DVertexBuffer9* vertex_buffer = nullptr;
    std::vector<T> owned_vertexs;
    // What restore uploads and drawStripUP reads: the owned copy after create.
    T* vertexs = nullptr;
    int vertexCount = 0;
    bool useFVF = true;

private:
    bool bindStream(platform::Direct3DDevice9* device) const
    {
        if (!checkAssertion(vertex_buffer != nullptr, "FVFBuffer", "vertex_buffer != NULL"))
            return false;
        if (useFVF) {
            device->SetStreamSource(0, vertex_buffer, 0, sizeof(T));
            device->SetFVF(T::FVF);
        }
        return true;
    }

    HRESULT drawIndexed(platform::Direct3DDevice9* device, D3DPRIMITIVETYPE type, int firstIndex, int faces) const
    {
        if (!bindStream(device) || !checkAssertion(firstIndex >= 0, "FVFBuffer", "firstIndex >= 0"))
            return D3DERR_INVALIDCALL;
        return device->DrawIndexedPrimitive(type, 0, 0, UINT(vertexCount), UINT(firstIndex), UINT(faces));
    }
};
