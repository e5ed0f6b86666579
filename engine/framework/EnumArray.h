#pragma once
#include <cstdint>
#include <memory>

#include "platform/WinTypes.h"

// Growable array of the device enumeration. By value it keeps copies of
// fixed-size entries; by reference it keeps pointers to records that their
// owners delete.
class CEnumArray {
public:
    CEnumArray(bool byReference, uint32_t entrySize);
    CEnumArray(const CEnumArray&) = delete;
    CEnumArray& operator=(const CEnumArray&) = delete;

    HRESULT add(const void* entry);
    // No bound check: callers keep index below count().
    void* getPtr(uint32_t index) const;
    bool contains(const void* entry) const;
    uint32_t count() const { return entryCount; }
    uint32_t capacity() const { return entryCapacity; }

    template <typename T> T& at(uint32_t index) const { return *static_cast<T*>(getPtr(index)); }

private:
    bool byReference;
    std::unique_ptr<unsigned char[]> entries;
    uint32_t entrySize;
    uint32_t entryCount = 0;
    uint32_t entryCapacity = 0;
};
