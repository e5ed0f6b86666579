/*
 * Keeps entries back to back in one byte block, as copies or as bare pointers depending on the
 * mode fixed at construction, and reads and searches them through one slot lookup.
 */
#include "engine/framework/EnumArray.h"

#include <cstring>
#include <new>

CEnumArray::CEnumArray(bool reference, uint32_t size)
    : byReference(reference), entrySize(reference ? uint32_t(sizeof(void*)) : size)
{
}

HRESULT CEnumArray::add(const void* entry)
{
    if (entrySize == 0)
        return E_FAIL;
    if (entryCount == entryCapacity) {
        const uint32_t grown = entryCapacity == 0 ? 16 : entryCapacity * 2;
        // The old block is replaced only once the new one exists, so a failed allocation loses no
        // entries. Growth moves by-value entries, which ends the life of pointers that getPtr gave
        // out earlier.
        std::unique_ptr<unsigned char[]> storage(new (std::nothrow) unsigned char[size_t(grown) * entrySize]);
        if (!storage)
            return E_OUTOFMEMORY;
        if (entries)
            std::memcpy(storage.get(), entries.get(), size_t(entryCount) * entrySize);
        entries = std::move(storage);
        entryCapacity = grown;
    }
    unsigned char* slot = entries.get() + size_t(entryCount) * entrySize;
    if (byReference)
        std::memcpy(slot, &entry, sizeof entry);
    else
        std::memcpy(slot, entry, entrySize);
    ++entryCount;
    return S_OK;
}

void* CEnumArray::getPtr(uint32_t index) const
{
    unsigned char* slot = entries.get() + size_t(index) * entrySize;
    if (!byReference)
        return slot;
    void* pointer;
    std::memcpy(&pointer, slot, sizeof pointer);
    return pointer;
}

// By value the match is bytewise, padding included; by reference only the same address matches.
bool CEnumArray::contains(const void* entry) const
{
    for (uint32_t i = 0; i < entryCount; ++i) {
        if (byReference ? getPtr(i) == entry : std::memcmp(getPtr(i), entry, entrySize) == 0)
            return true;
    }
    return false;
}
