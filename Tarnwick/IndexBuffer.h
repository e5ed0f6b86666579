#pragma once
#include <cstdint>
#include <vector>

struct TRenderContext;
namespace platform {
class Direct3DDevice9;
class Direct3DIndexBuffer9;
} // namespace platform

// 16-bit indices kept as FVFBuffer keeps vertices: a system copy that the
// owner sizes and fills, and a write-only default-pool device buffer made
// from it, released before a device reset and made again afterwards.
class IndexBuffer {
public:
    IndexBuffer() = default;
    IndexBuffer(const IndexBuffer&) = delete;
    IndexBuffer& operator=(const IndexBuffer&) = delete;
    virtual ~IndexBuffer();

    // Replaces the system copy by `count` zero indices and answers it (null
    // for none). The device buffer, if any, keeps the old indices until it is
    // released and restored.
    uint16_t* resize(int count);
    uint16_t* getIndices() { return indices.empty() ? nullptr : indices.data(); }
    const uint16_t* getIndices() const { return indices.empty() ? nullptr : indices.data(); }
    int getCount() const { return int(indices.size()); }
    bool hasDeviceBuffer() const { return index_buffer != nullptr; }

    // Makes the device buffer from the system copy, once; the bytes uploaded
    // are added to the context's index-buffer counter.
    bool restore(TRenderContext& context);
    // Drops the device buffer; nobody else may still hold it.
    void release();
    // Makes the device buffer the device's index buffer.
    void setIndices(platform::Direct3DDevice9* device) const;

private:
    platform::Direct3DIndexBuffer9* index_buffer = nullptr;
    std::vector<uint16_t> indices;
};
