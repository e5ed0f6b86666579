#pragma once
#include <cstdint>
#include <vector>

#include "TreePainter.h"
#include "engine/app/RenderContext.h"
#include "platform/WinTypes.h"

class CCoreTree;
namespace platform {
class Direct3D9;
class Direct3DDevice9;
} // namespace platform

// Takes the pictures of the trees the forest needs, through the game's own
// device on the offscreen driver and the engine's shaders and textures, with
// the tree cores drawing themselves as the forest draws them: the billboard
// images (the tree from the side) and the shadow (from above).
class CTreePhotographer {
public:
    explicit CTreePhotographer(int side);
    ~CTreePhotographer();
    CTreePhotographer(const CTreePhotographer&) = delete;
    CTreePhotographer& operator=(const CTreePhotographer&) = delete;

    // False when no device could be made.
    bool isReady() const { return device != nullptr; }
    TRenderContext& getContext() { return context; }

    // The tree seen from the side, turned by `turn` about the vertical axis,
    // framed as its billboard: x over the billboard width, y from the foot to
    // the top. The billboard shows its image mirrored, so the picture is too;
    // the tree is opaque, the rest transparent in the tree's mean colour.
    bool takeBillboard(CCoreTree& core, float turn, TPicture& picture);
    // 8-bit shadow of `size` x `size` cells seen from above over the
    // billboard width, x along columns and z along rows; 255 is full light.
    bool takeShadow(CCoreTree& core, int size, std::vector<uint8_t>& shadow);

private:
    // Draws the core's branches and leaves (fronds with them) with the given
    // view-projection rows, into a `pixels` square at the top left.
    bool draw(CCoreTree& core, const float viewProjection[16], const TPoint& viewDirection, int pixels,
              std::vector<uint32_t>& out);

    int side;
    platform::Direct3D9* d3d = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    HWND window = nullptr;
    TRenderContext context;
};
