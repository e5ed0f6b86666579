#pragma once
#include <string>

#include "engine/IOManager/MouseState.h"

class CParticleInstance;
struct TRenderContext;

// The pointer of the user interface: the mouse as the screens read it, and a
// particle system drawn where it points. Without a particle system it is only
// read, never drawn.
class CUICursor : public CMouseState {
public:
    CUICursor() = default;
    ~CUICursor() override;
    CUICursor(const CUICursor&) = delete;
    CUICursor& operator=(const CUICursor&) = delete;

    // The particle system follows the position.
    void setPosition(const TPoint& point) override;
    // Replaces the particle system; a name the particle manager lacks
    // (reported there) leaves none.
    void setParticleSystem(const std::string& name);
    // Advances the particle system and reads the mouse into the pointer.
    void update(float elapsed, const TRenderContext& context);
    void render(TRenderContext& context);

    CParticleInstance* getParticles() const { return particles; }

private:
    CParticleInstance* particles = nullptr;
};
