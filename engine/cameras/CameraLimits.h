#pragma once

// The distance and height limits every camera controller shares, for the
// whole process: the engine variables r_camera_min_distance,
// r_camera_max_distance and r_camera_min_height, and the limits a followed
// unit's model brings along.
struct TCameraLimits {
    // Lower bound of the follow distance, and the free camera's speed in
    // units per second.
    float minDistance = 3.5f;
    float maxDistance = 75.0f;
    // Least height of a follow camera's eye above the terrain.
    float minHeight = 1.0f;
};

TCameraLimits& cameraLimits();
