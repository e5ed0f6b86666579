/*
 * Turns an attack's progress into a ring radius and the damage at that radius, falling linearly
 * between the two radii.
 */
#include "models/particles/ShockWave.h"

#include "game/army/UnitInstance.h"

CShockWave::CShockWave(const TPoint& centre, float innerRadius, float outerRadius, float maximumDamage,
                       CUnitInstance* owner)
    : centre(centre), innerRadius(innerRadius), outerRadius(outerRadius), maximumDamage(maximumDamage), owner(owner),
      ownerGiven(owner != nullptr)
{
}

void CShockWave::update(float progress)
{
    currentRadius = progress * outerRadius;
    if (currentRadius < innerRadius)
        currentDamage = maximumDamage;
    else if (currentRadius >= outerRadius)
        currentDamage = 0.0f;
    else
        currentDamage = maximumDamage * (outerRadius - currentRadius) / (outerRadius - innerRadius);
}
