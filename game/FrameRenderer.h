#pragma once

// Draws and shows one frame at once; loading code calls it to keep the screen
// alive while a level or resources load.
class CFrameRenderer {
public:
    virtual ~CFrameRenderer() = default;
    virtual void renderFrame() = 0;
};

void setFrameRenderer(CFrameRenderer* renderer);
CFrameRenderer* getFrameRenderer();
