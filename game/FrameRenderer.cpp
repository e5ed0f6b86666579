/*
 * Shares one renderer pointer program-wide; it is null until set, unowned.
 */
#include "game/FrameRenderer.h"

namespace {
CFrameRenderer* frameRenderer = nullptr;
}

void setFrameRenderer(CFrameRenderer* renderer)
{
    frameRenderer = renderer;
}

CFrameRenderer* getFrameRenderer()
{
    return frameRenderer;
}
