// Feeds arbitrary bytes to the IMesh reader: whatever it accepts must be
// whole, every index inside the vertices it addresses and every record
// inside its body's index list.
#include <cstdlib>

#include "engine/StaticMeshes/IMeshFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TIMeshFile mesh;
    std::string error;
    if (!readIMesh(data, size, mesh, error))
        return 0;
    if (mesh.bodies.empty())
        abort();
    for (uint16_t index : mesh.collisionIndices) {
        if (index >= mesh.collisionVertices.size())
            abort();
    }
    for (const TIMeshBody& body : mesh.bodies) {
        if (body.uv0.size() != body.positions.size() * 2 || body.uv1.size() != body.positions.size() * 2)
            abort();
        for (uint16_t index : body.indices) {
            if (index >= body.positions.size())
                abort();
        }
        for (const TIMeshSubMeshRecord& record : body.subMeshes) {
            if (record.firstIndex < 0 || size_t(record.firstIndex) + size_t(record.indexCount) > body.indices.size())
                abort();
        }
    }
    return 0;
}
