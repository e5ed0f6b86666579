#include "models/particles/ShockWave.h"

CShockWave::CShockWave(const TPoint& centre, float innerRadius, float outerRadius, float maximumDamage,
                       CUnitInstance* owner)
    : centre(centre), innerRadius(innerRadius), outerRadius(outerRadius), maximumDamage(maximumDamage), owner(owner)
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
