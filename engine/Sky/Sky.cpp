/*
 * Loads the sky's mesh and texture from an XML element and draws them around the camera at the
 * farthest depth. The first readElement sets up both; while a texture is held, later calls only
 * change its file and reload it. render borrows the device's state for the draw and puts it back
 * for the code that follows.
 */
#include "engine/Sky/Sky.h"

#include <ostream>

#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "platform/Direct3DDevice9.h"

void CSky::readElement(const CXMLAttributes& attributes, CTextureManager& textures, const StaticMeshManager& meshes,
                       TRenderContext& context)
{
    const std::string file = attributes.getString("texture", "");
    // On this path the mesh attribute is not read, so the current mesh and its name stay.
    if (CTexture* held = getTexture()) {
        held->setFileName(file);
        held->reload(context);
        return;
    }
    meshName = attributes.getString("mesh", "");
    if (meshName.empty())
        meshName = "sky";
    mesh = meshes.getCore(meshName);
    if (!mesh)
        logWarning("There is no mesh defined for the sky %s", meshName.c_str());
    std::string name = "sky";
    CTexture* texture = textures.addTexture(name, file, false);
    texture->setFileName(file);
    setTexture(textures.getTexture(name));
}

void CSky::render(TRenderContext& context)
{
    platform::Direct3DDevice9* device = context.device;
    // Leaves before any device state is changed, so there is nothing to restore.
    if (!mesh || !mesh->isReady() || !device)
        return;
    // The dome's own material is ignored: its colour is the sky texture's.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Clamped so that the zenith and horizon rows do not bleed into each other.
    setClampAddressing(0);
    // Every fragment lands on the cleared depth, so anything drawn before
    // hides the sky and nothing after it is hidden by it.
    D3DVIEWPORT9 viewport;
    device->GetViewport(viewport);
    D3DVIEWPORT9 farPlane = viewport;
    // An empty depth range maps every vertex to 1.0, whatever the size of the mesh.
    farPlane.MinZ = farPlane.MaxZ = 1.0f;
    device->SetViewport(farPlane);
    DWORD depthFunction = D3DCMP_LESSEQUAL;
    device->GetRenderState(D3DRS_ZFUNC, depthFunction);
    // Equality has to pass: the sky's 1.0 against a cleared 1.0 would fail a strict less-than
    // test.
    setZFuncLessEqual();
    disableZWrite();
    enableZBuffer();
    bind();
    CMatrixStack* stack = context.matrixStack;
    if (stack) {
        stack->push();
        // Moving the mesh with the camera keeps the viewer from ever getting nearer to the sky.
        if (context.camera)
            stack->translatePoint(context.camera->getPosition());
    }
    mesh->renderSubMeshes(context);
    if (stack)
        stack->pop();
    // The viewport and depth function return to their saved values; the states below are set to
    // fixed ones instead.
    device->SetViewport(viewport);
    device->SetRenderState(D3DRS_ZFUNC, depthFunction);
    enableZWrite();
    setModulateTextureStages();
    setWrapAddressing(0);
}

void CSky::release()
{
    // Without a mesh render draws nothing; meshName is kept, so writeElement can still write it.
    mesh = nullptr;
    CTextureRef::release();
}

void CSky::writeElement(std::ostream& stream) const
{
    stream << "<sky texture=\"" << getTextureFileName() << "\"  mesh=\"" << meshName << "\" />\n";
}

std::string CSky::getTextureFileName() const
{
    return getTexture() ? getTexture()->getFileName() : std::string();
}
