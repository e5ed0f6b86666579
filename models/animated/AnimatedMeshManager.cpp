#include "models/animated/AnimatedMeshManager.h"

#include <ostream>

void CAnimatedMeshManager::clear()
{
    section.clear();
    definitionFiles.clear();
}

bool CAnimatedMeshManager::loadFile(const std::string& path)
{
    return definitionFiles.load(path);
}

void CAnimatedMeshManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "animated_meshes")
        section.clear();
    section.startElement(name, attributes);
}

void CAnimatedMeshManager::write(std::ostream& stream) const
{
    section.write(stream, "<animated_meshes>\n</animated_meshes>\n");
}
