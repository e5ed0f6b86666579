#pragma once

// A unit definition, as far as the game flow names its parts.
class CCoreUnit {
public:
    // The hand slots a unit holds its props in.
    enum JointType { RHAND = 0, LHAND = 1, SHIELD = 2 };
};
