#pragma once

// What drives a unit, numbered by behaviour state. Squadrons index their
// shared directors by it, units install directors by it, and peers send it
// as a plain number, so the numbers never change.
enum EDirectorType {
    DEACTIVATED = 0,
    IDLE = 1,
    IDLE_VEHICLE = 2,
    OBSERVER = 3,
    PURSUIT = 4,
    FIGHT = 5,
    RETREAT = 6,
    SLAVE = 7,
    FORCE_ORDER = 8,
    PANIC = 9,
    // A player's own unit: its director is the player's, owned by the unit.
    HUMAN_PLAYER = 10,
    NET_DETAILED = 11,
    BLIND = 12,
    BLIND_FIGHT = 13,
    DIRECTOR_TYPE_COUNT = 14,
};
