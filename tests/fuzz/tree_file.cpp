// Feeds arbitrary bytes to the tree file reader: a file it accepts must
// hold only indices inside its own arrays, write back to the same bytes (an
// older version to a current file that reads back the same), and compute
// into a tree whose caches can be built.
#include <cstdlib>

#include "engine/Trees/CoreTree.h"
#include "engine/Trees/TreeModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TTreeFile file;
    std::string error;
    if (!file.read(data, size, error))
        return 0;
    const std::vector<uint8_t> written = file.write();
    if (data[4] == TTreeFile::kVersion && written != std::vector<uint8_t>(data, data + size))
        abort();
    TTreeFile back;
    if (!back.read(written.data(), written.size(), error) || back.write() != written)
        abort();
    for (uint16_t index : file.branchStrip)
        if (index >= file.branchVertices.size())
            abort();
    for (uint16_t index : file.frondTriangles)
        if (index >= file.frondVertices.size())
            abort();
    CTreeModel tree;
    if (!tree.loadTree(data, size) || !tree.compute(1200))
        abort();
    for (float lod : {1.0f, 0.5f, 0.1f, 0.0f}) {
        tree.setLodLevel(lod);
        TTreeGeometry geometry;
        tree.getGeometry(geometry);
        if (geometry.leaves[0].leafCount > int(file.leaves.size()) ||
            (geometry.frondLod >= 0 && size_t(geometry.frondLod) >= file.frondLodLengths.size()))
            abort();
    }
    CCoreTree::stripToTriangles(file.branchStrip);
    return 0;
}
