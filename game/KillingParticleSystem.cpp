/*
 * Holds systems of particles under ids that the game keeps track of, and writes them as XML with
 * their particles and visual names. Construction adds a system to the running game and destruction
 * takes it out, so scripts can reach it by the text getLuaRef builds.
 */
#include "game/KillingParticleSystem.h"

#include <ostream>

#include "engine/support/XMLText.h"
#include "game/Game.h"

void CKillingParticle::registerAttributes(CAttributeTable<CKillingParticle>& table)
{
    table.setElementName("killing_particle")
        .addFloat("damage_radius", &CKillingParticle::damage_radius, -1.0f)
        .addFloat("velocity", &CKillingParticle::velocity, -1.0f)
        .addFloat("time_to_death", &CKillingParticle::time_to_death, 0.0f)
        .addPoint("position", &CKillingParticle::position, TPoint())
        .addFloat("yaw", &CKillingParticle::yaw, 0.0f);
}

CKillingParticleSystem::CKillingParticleSystem(int systemId)
{
    // The game settles the id when there is one; otherwise the given number is kept, even -1.
    if (CGame* game = CGame::instance())
        game->addKillingParticleSystem(this, systemId);
    else
        id = systemId;
}

CKillingParticleSystem::~CKillingParticleSystem()
{
    if (CGame* game = CGame::instance())
        game->removeKillingParticleSystem(this);
}

void CKillingParticleSystem::registerAttributes(CAttributeTable<CKillingParticleSystem>& table)
{
    table.setElementName("killing_particle_system").addInt("id", &CKillingParticleSystem::id, -1);
}

void CKillingParticleSystem::add_particle(const CKillingParticle& particle)
{
    particles.push_back(particle);
}

void CKillingParticleSystem::add_particle_system(const std::string& name)
{
    visualNames.push_back(name);
}

void CKillingParticleSystem::writeStatus(std::ostream& stream) const
{
    writeElement(stream, *this);
}

void CKillingParticleSystem::writeChildren(std::ostream& stream) const
{
    for (size_t index = 0; index < particles.size(); ++index) {
        CKillingParticle::writeElement(stream, particles[index]);
        // With 3 particles and 1 name, only the first particle is followed by a visual. Names are
        // escaped because they stand inside a quoted attribute.
        if (index < visualNames.size())
            stream << "<killing_particle_visual name=\"" << escapeXMLText(visualNames[index]) << "\"/>\n";
    }
}

std::string CKillingParticleSystem::getLuaRef() const
{
    return "get_kps_by_id(" + std::to_string(id) + ")";
}

void CKillingParticleSystem::removeParticle(int index)
{
    // An index out of range is ignored. Later particles move down by one: after removing 1 of 0,
    // 1, 2, the old 2 is found at 1.
    if (hasParticle(index))
        particles.erase(particles.begin() + index);
}

void CKillingParticleSystem::setGenerateParticles(int first, int second)
{
    generateParticles[0] = first;
    generateParticles[1] = second;
}
