#include "engine/Sky/Sky.h"

#include <ostream>

#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

void CSky::readElement(const CXMLAttributes& attributes, CTextureManager& textures, const StaticMeshManager& meshes,
                       TRenderContext& context)
{
    const std::string file = attributes.getString("texture", "");
    if (CTexture* held = getTexture()) {
        held->setFileName(file);
        held->reload(context);
        return;
    }
    meshName = attributes.getString("mesh", "");
    if (meshName.empty())
        meshName = "sky";
    hasSkyMesh = meshes.hasMesh(meshName);
    if (!hasSkyMesh)
        logWarning("There is no mesh defined for the sky %s", meshName.c_str());
    std::string name = "sky";
    CTexture* texture = textures.addTexture(name, file, false);
    texture->setFileName(file);
    setTexture(textures.getTexture(name));
}

void CSky::writeElement(std::ostream& stream) const
{
    stream << "<sky texture=\"" << getTextureFileName() << "\"  mesh=\"" << meshName << "\" />\n";
}

std::string CSky::getTextureFileName() const
{
    return getTexture() ? getTexture()->getFileName() : std::string();
}
