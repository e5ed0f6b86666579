/*
 * Shakes the camera when a unit's effect fires, more weakly the further the camera is from the
 * unit. The strength is worked out once, at the moment of firing, and handed to the sequencer as a
 * timed action, so later movement of the camera or unit does not change it. The attributes must
 * have been read first, since the falloff divides by the maximum distance.
 */
#include "models/effects/AnimCameraEffect.h"

#include <cmath>

#include "engine/cameras/Camera.h"
#include "engine/support/XMLAttributes.h"
#include "game/army/UnitInstance.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedCameraVibrate.h"
#include "game/trackers/TrackerWorld.h"

void CAnimCameraEffect::fire(CUnitInstance& unit, const THitRecord* /*hit*/)
{
    if (!passesGate(unit))
        return;
    const CCamera* camera = CTrackerWorld::current().getCurrentCamera();
    CSequencer* sequencer = runningSequencer();
    if (!camera || !sequencer)
        return;
    const TPoint offset = camera->getPosition() - unit.get_position();
    // Height is ignored: a camera high above the unit counts as close.
    const float amplitude = amplitudeAt(std::sqrt(offset.x * offset.x + offset.z * offset.z));
    if (amplitude > 0.0f)
        sequencer->addAction(new CTimedCameraVibrate(amplitude, frequency, static_cast<CCamera*>(nullptr)), time, 0.0f);
}

float CAnimCameraEffect::amplitudeAt(float distance) const
{
    const float fraction = distance / maxDistance;
    // With amount 3 and maximum distance 20, a camera 5 away gets 0.75 * 3 = 2.25; from 20 on it
    // gets 0.
    return fraction < 1.0f ? (1.0f - fraction) * amount : 0.0f;
}

bool CAnimCameraEffect::read(const CXMLAttributes& attributes, const CCoreModel& /*character*/)
{
    readCommon(attributes, false);
    amount = attributes.getFloat("amount", 3.0f);
    maxDistance = attributes.getFloat("max_distance", 20.0f);
    frequency = attributes.getFloat("freq", 50.0f);
    time = attributes.getFloat("time", 1.0f);
    if (!std::isfinite(amount))
        return reportBadNumber("camera", "amount", amount);
    // Written as a negated comparison so that NaN is reported too.
    if (!(maxDistance > 0.0f) || !std::isfinite(maxDistance))
        return reportBadNumber("camera", "max_distance", maxDistance);
    if (!std::isfinite(frequency))
        return reportBadNumber("camera", "freq", frequency);
    if (!(time >= 0.0f) || !std::isfinite(time))
        return reportBadNumber("camera", "time", time);
    return true;
}
