/*
 * Forwards binding and size queries to a render target held by reference, so that target must
 * outlive this object.
 */
#include "engine/Engine/SceneTexture.h"

#include "engine/render/RenderTarget.h"
#include "engine/support/Log.h"

CSceneTexture::CSceneTexture(CRenderTexture& target) : CTexture("background_texture"), target(target)
{
    loaded = true;
}

void CSceneTexture::set(int stage)
{
    target.setTexture(stage);
}

bool CSceneTexture::LoadTextures(TRenderContext&)
{
    loaded = true;
    return true;
}

// The data is ignored and success is reported; unlike LoadTextures, this leaves the loaded flag as
// it was.
bool CSceneTexture::LoadFromMemory(TRenderContext&, const uint8_t*, int)
{
    return true;
}

void CSceneTexture::release()
{
    loaded = false;
}

std::string CSceneTexture::dump()
{
    return "Filename: Backbuffer \r\nMem: 0\r\n" + intToString(target.getWidth()) + "x" + intToString(target.getHeight()) +
           " (1 refs)\r\n";
}

void CSceneTexture::getImageSize(int& width, int& height)
{
    width = target.getWidth();
    height = target.getHeight();
}
