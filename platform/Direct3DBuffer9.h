#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/Direct3DResource9.h"

namespace platform {

// The largest of `count` indices of `size` bytes (2 or 4).
UINT largestIndexOf(const void* indices, UINT64 count, UINT size);

// The least and the greatest index a draw reads.
struct IndexRange {
    UINT smallest = 0;
    UINT largest = 0;
};
// The range of `count` (at least one) indices of `size` bytes (2 or 4).
IndexRange indexRangeOf(const void* indices, UINT64 count, UINT size);

// Vertex and index buffers: an OpenGL buffer object and a copy of its bytes
// in memory. Lock hands out the copy (so reading a write-only buffer answers
// what was written, and no lock waits on drawing); Unlock uploads the bytes
// that were locked. D3DLOCK_DISCARD, NOOVERWRITE, NOSYSLOCK and READONLY are
// accepted; a discarded range keeps its old bytes until written.
class Direct3DBuffer9 : public Direct3DResource9 {
public:
    // `offset` and `size` in bytes; size 0 with offset 0 locks everything.
    // A range outside the buffer, or a second lock, is D3DERR_INVALIDCALL.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

    UINT size() const { return UINT(bytes.size()); }
    DWORD usage() const { return usageFlags; }
    D3DPOOL pool() const { return memoryPool; }
    // Layer use.
    unsigned glBuffer() const { return buffer; }
    const uint8_t* data() const { return bytes.data(); }

protected:
    Direct3DBuffer9(Direct3DDevice9& device, UINT length, DWORD usage, D3DPOOL pool);
    ~Direct3DBuffer9() override;
    bool allocate();
    void freeDeviceObjects() override;
    // The device's count of bytes of this kind of buffer.
    virtual UINT64& byteCounter() const = 0;
    // Bytes were written (an unlock other than read-only).
    virtual void contentChanged() {}

private:
    std::vector<uint8_t> bytes;
    DWORD usageFlags;
    D3DPOOL memoryPool;
    unsigned buffer = 0;
    bool locked = false;
    bool readOnlyLock = false;
    UINT lockOffset = 0;
    UINT lockSize = 0;
    bool counted = false;
};

class Direct3DVertexBuffer9 : public Direct3DBuffer9 {
public:
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC& desc) const;
    DWORD fvf() const { return fvfCode; }

private:
    friend class Direct3DDevice9;
    Direct3DVertexBuffer9(Direct3DDevice9& device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~Direct3DVertexBuffer9() override;
    UINT64& byteCounter() const override;

    DWORD fvfCode;
};

// 16-bit (D3DFMT_INDEX16) or 32-bit (D3DFMT_INDEX32) indices.
class Direct3DIndexBuffer9 : public Direct3DBuffer9 {
public:
    HRESULT GetDesc(D3DINDEXBUFFER_DESC& desc) const;
    D3DFORMAT format() const { return indexFormat; }
    UINT indexSize() const { return indexFormat == D3DFMT_INDEX32 ? 4 : 2; }
    // Layer use: the smallest and the largest of `count` indices from index
    // `first` (inside the buffer), remembered per range until the bytes
    // change, so that meshes drawn every frame are not scanned every frame.
    IndexRange indexRange(UINT64 first, UINT64 count) const;

private:
    friend class Direct3DDevice9;
    Direct3DIndexBuffer9(Direct3DDevice9& device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~Direct3DIndexBuffer9() override;
    UINT64& byteCounter() const override;
    void contentChanged() override { indexRanges.clear(); }

    D3DFORMAT indexFormat;
    mutable std::unordered_map<uint64_t, IndexRange> indexRanges;
};

} // namespace platform
