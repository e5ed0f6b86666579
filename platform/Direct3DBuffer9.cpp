/*
 * Keeps vertex and index data twice, in a byte vector and in an OpenGL buffer object, and carries
 * changes from the first to the second. Lock hands out a pointer into the vector and Unlock
 * uploads the locked range. allocate and freeDeviceObjects also keep the device's byte totals,
 * through the counter each derived class names. Index buffers remember the index ranges already
 * scanned and forget them at each unlock that may have written.
 */
#include "platform/Direct3DBuffer9.h"

#include <algorithm>

#include <epoxy/gl.h>

#include "platform/Direct3DDevice9.h"

namespace platform {

namespace {

// Ranges remembered per index buffer; more are forgotten all at once.
constexpr size_t kMaxRememberedRanges = 4096;

} // namespace

// Every size other than 4 is read as 16-bit indices. A count of 0 gives 0, which a caller cannot
// tell from a real index 0.
UINT largestIndexOf(const void* indices, UINT64 count, UINT size)
{
    UINT largest = 0;
    if (size == 4) {
        const auto* values = static_cast<const uint32_t*>(indices);
        for (UINT64 i = 0; i < count; ++i)
            largest = std::max<UINT>(largest, values[i]);
    } else {
        const auto* values = static_cast<const uint16_t*>(indices);
        for (UINT64 i = 0; i < count; ++i)
            largest = std::max<UINT>(largest, values[i]);
    }
    return largest;
}

namespace {

template <typename Index>
IndexRange rangeOf(const Index* values, UINT64 count)
{
    // Starting from the first value needs at least one index; indexRangeOf answers an empty range
    // itself.
    IndexRange range{UINT(values[0]), UINT(values[0])};
    for (UINT64 i = 1; i < count; ++i) {
        range.smallest = std::min<UINT>(range.smallest, values[i]);
        range.largest = std::max<UINT>(range.largest, values[i]);
    }
    return range;
}

} // namespace

IndexRange indexRangeOf(const void* indices, UINT64 count, UINT size)
{
    if (count == 0)
        return IndexRange();
    return size == 4 ? rangeOf(static_cast<const uint32_t*>(indices), count)
                     : rangeOf(static_cast<const uint16_t*>(indices), count);
}

Direct3DBuffer9::Direct3DBuffer9(Direct3DDevice9& device, UINT length, DWORD usage, D3DPOOL pool)
    : Direct3DResource9(device), bytes(length, 0), usageFlags(usage), memoryPool(pool)
{
}

Direct3DBuffer9::~Direct3DBuffer9() = default;

bool Direct3DBuffer9::allocate()
{
    glGenBuffers(1, &buffer);
    // Uploads go through the copy target: binding the element target would
    // change the index buffer of the pipeline's vertex array.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    // The vector starts filled with zeros, so a new buffer holds zeros in OpenGL too.
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes.size()), bytes.data(),
                 usageFlags & D3DUSAGE_DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR)
        return false;
    byteCounter() += bytes.size();
    // Set only after the bytes were added, so that freeing a buffer whose allocation failed, or
    // freeing twice, does not lower the device's total.
    counted = true;
    return true;
}

void Direct3DBuffer9::freeDeviceObjects()
{
    // The pipeline hears of it before the delete, because OpenGL may give the same buffer name to
    // the next buffer.
    if (buffer && getDevice())
        getDevice()->forgetBuffer();
    if (buffer)
        glDeleteBuffers(1, &buffer);
    buffer = 0;
    if (counted)
        byteCounter() -= bytes.size();
    counted = false;
}

HRESULT Direct3DBuffer9::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data || locked || !getDevice())
        return D3DERR_INVALIDCALL;
    if (size == 0 && offset == 0)
        size = UINT(bytes.size());
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass. Size 0 with an offset other than 0 is refused as well.
    if (UINT64(offset) + size > bytes.size() || size == 0)
        return D3DERR_INVALIDCALL;
    locked = true;
    readOnlyLock = (flags & D3DLOCK_READONLY) != 0;
    lockOffset = offset;
    lockSize = size;
    *data = bytes.data() + offset;
    return S_OK;
}

HRESULT Direct3DBuffer9::Unlock()
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    if (readOnlyLock)
        return S_OK;
    // Runs before the context check, so remembered index ranges go even when the upload cannot
    // take place.
    contentChanged();
    if (!bindContext())
        return S_OK;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(lockOffset), GLsizeiptr(lockSize), bytes.data() + lockOffset);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return S_OK;
}

Direct3DVertexBuffer9::Direct3DVertexBuffer9(Direct3DDevice9& device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : Direct3DBuffer9(device, length, usage, pool), fvfCode(fvf)
{
}

Direct3DVertexBuffer9::~Direct3DVertexBuffer9()
{
    // freeDeviceObjects needs byteCounter, which is pure in the base class, so the release happens
    // here, while the derived part still exists.
    releaseFromDevice();
}

UINT64& Direct3DVertexBuffer9::byteCounter() const
{
    return getDevice()->vertexBufferByteCounter();
}

HRESULT Direct3DVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC& desc) const
{
    desc.Format = D3DFMT_VERTEXDATA;
    desc.Type = D3DRTYPE_VERTEXBUFFER;
    desc.Usage = usage();
    desc.Pool = pool();
    desc.Size = size();
    desc.FVF = fvfCode;
    return S_OK;
}

Direct3DIndexBuffer9::Direct3DIndexBuffer9(Direct3DDevice9& device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : Direct3DBuffer9(device, length, usage, pool), indexFormat(format)
{
}

Direct3DIndexBuffer9::~Direct3DIndexBuffer9()
{
    releaseFromDevice();
}

UINT64& Direct3DIndexBuffer9::byteCounter() const
{
    return getDevice()->indexBufferByteCounter();
}

IndexRange Direct3DIndexBuffer9::indexRange(UINT64 first, UINT64 count) const
{
    // The first index fills the upper half of the key and the count the lower: first 6 and count
    // 36 give 0x0000000600000024. Both fit in 32 bits, because the buffer's size in bytes does.
    const uint64_t key = first << 32 | count;
    const auto found = indexRanges.find(key);
    if (found != indexRanges.end())
        return found->second;
    if (indexRanges.size() >= kMaxRememberedRanges)
        indexRanges.clear();
    const IndexRange range = indexRangeOf(data() + first * indexSize(), count, indexSize());
    indexRanges.emplace(key, range);
    return range;
}

HRESULT Direct3DIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC& desc) const
{
    desc.Format = indexFormat;
    desc.Type = D3DRTYPE_INDEXBUFFER;
    desc.Usage = usage();
    desc.Pool = pool();
    desc.Size = size();
    return S_OK;
}

} // namespace platform
