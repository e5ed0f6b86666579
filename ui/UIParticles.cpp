/*
 * Keeps one particle system for a control and drives it by hand. Showing the control or sending it
 * a message makes the system and then places it, at the rectangle's centre or on the parent's
 * named point. After that a changed layout, the frame's time and the drawing are passed on to it
 * for as long as it exists.
 */
#include "ui/UIParticles.h"

#include "engine/Engine/Engine.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "ui/UIObject3D.h"
#include "ui/UIRenderer.h"

namespace UI {

CUIParticles::CUIParticles() = default;
CUIParticles::~CUIParticles() = default;

void CUIParticles::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    scale = attributes.getFloat("scale", 1.0f);
    namedPoint = attributes.getString("named_point", "");
    offset = attributes.getPoint("offset");
}

void CUIParticles::createParticles(const std::string& systemName)
{
    CEngine* engine = CEngine::instance();
    CParticleManager* manager = engine ? engine->getParticles() : nullptr;
    // The control updates and draws its system itself: it stays out of the
    // manager's lists.
    if (manager)
        particles.reset(manager->createInstance(systemName, false));
    if (!particles)
        logWarning("Particles system '%s' not found", systemName.c_str());
}

void CUIParticles::show()
{
    // With an empty value nothing is made, and a system left by an earlier message stays.
    if (!get_value().empty()) {
        createParticles(get_value());
        if (particles)
            place();
    }
    CControl::show();
}

void CUIParticles::hide()
{
    particles.reset();
}

void CUIParticles::send_msg(const std::string& message)
{
    particles.reset();
    if (message.empty())
        return;
    createParticles(message);
    if (particles)
        place();
}

TPoint CUIParticles::centre() const
{
    const TUIRect& area = getRect();
    // Layout counts y downward, hence the flip: x 0.2, y 0.1, width 0.4 and height 0.2 give the
    // centre (0.4, 0.8).
    return TPoint(area.x + area.width * 0.5f, 1.0f - (area.y + area.height * 0.5f), 0.0f);
}

// A missing named point, or a parent that shows no mesh, leaves the system
// at the offset from the origin.
void CUIParticles::place()
{
    TPoint position, direction;
    if (namedPoint.empty())
        position = centre();
    else
        findParentNamedPoint(*this, namedPoint, position, direction);
    particles->setDefinition(nullptr);
    particles->set_position(position + offset);
    particles->set_direction(direction);
    particles->set_scale(scale);
}

void CUIParticles::setLayoutRect(const TUIRect& value)
{
    CControl::setLayoutRect(value);
    // A system on a named point stays put, since its position is in the viewport's world and does
    // not depend on the rectangle.
    if (particles && namedPoint.empty())
        particles->set_position(centre() + offset);
}

void CUIParticles::update(float elapsed)
{
    if (particles)
        particles->update(elapsed);
    CControl::update(elapsed);
}

// Over the pictures and text gathered before them.
void CUIParticles::render(CUIRenderer& renderer)
{
    if (particles) {
        // Quads wait in the renderer until a flush; without this one they would be drawn later and
        // cover the particles.
        renderer.flush();
        particles->render(renderer.getContext());
    }
    CControl::render(renderer);
}

} // namespace UI
