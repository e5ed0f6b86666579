#pragma once
#include "engine/cameras/Camera.h"

// A screen-space camera over the unit square for 2D drawing: (0, 0) is the
// bottom left of its viewport and (1, 1) the top right. It has no letterbox,
// no perspective and no shake.
class COrthoCamera : public CCamera {
public:
    COrthoCamera() = default;
    ~COrthoCamera() override = default;

    // `clearBands` is ignored: the unit square always fills the viewport.
    void apply(TRenderContext& context, bool clearBands) override;
};
