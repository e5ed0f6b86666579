#pragma once
#include <cstddef>

// Asks the processor to fetch an object's cache lines ahead of use: a loop
// over thousands of heap objects (a battle's units) then fetches the next
// ones while it works on the current one, instead of waiting for each line.
inline void prefetchBytes(const void* start, size_t size)
{
    constexpr size_t kCacheLine = 64;
    const char* bytes = static_cast<const char*>(start);
    for (size_t offset = 0; offset < size; offset += kCacheLine)
        __builtin_prefetch(bytes + offset);
}

// The object of the pointer's own type; nothing for null.
template <class T>
void prefetchObject(const T* object)
{
    if (object)
        prefetchBytes(object, sizeof(T));
}
