#pragma once
#include <memory>
#include <string>

#include "engine/math/Point.h"
#include "ui/Control.h"

class CParticleInstance;

namespace UI {

// "particles": a particle system running at the control's place. On a 2D
// screen it lives in screen units (0 to 1 across, y upward) and follows the
// control when its rectangle moves; inside a mesh or animated mesh of a
// viewport it starts on the named point of that mesh, in the viewport's
// world. Made when the screen is shown (from the value) and by every message
// naming a system; gone when hidden.
class CUIParticles : public CControl {
public:
    CUIParticles();
    ~CUIParticles() override;

    void readAttributes(const CXMLAttributes& attributes) override;
    void show() override;
    void hide() override;
    void send_msg(const std::string& message) override;
    void update(float elapsed) override;
    void render(CUIRenderer& renderer) override;
    void setLayoutRect(const TUIRect& value) override;

    CParticleInstance* getParticles() const { return particles.get(); }
    float getScale() const { return scale; }
    const std::string& getNamedPoint() const { return namedPoint; }
    const TPoint& getOffset() const { return offset; }

private:
    // Null after the warning when the particle manager does not know it.
    void createParticles(const std::string& systemName);
    void place();
    // The centre of the rectangle in the renderer's upward space.
    TPoint centre() const;

    std::unique_ptr<CParticleInstance> particles;
    float scale = 1.0f;
    std::string namedPoint;
    TPoint offset;
};

} // namespace UI
