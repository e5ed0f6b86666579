#pragma once
#include <cstdint>
#include <vector>

namespace platform {
class Direct3DDevice9;
}
class CMatrixStack;
class CCamera;

// A statistics block: timings in seconds and counters, whose meaning the pass
// that fills the block decides.
struct TRenderStats {
    double timings[8] = {};
    int32_t counters[16] = {};
    void reset();
};

// The one block of per-frame rendering state the whole program shares. The
// application owns it; the engine keeps a pointer; every update and render
// step receives it. The switches are bound to the engine variables of the same
// names, so a switch changed from the console takes effect at its next use.
struct TRenderContext {
    bool r_bones = false;
    bool r_short_bones_volumes = false;
    bool r_long_bones_volumes = false;
    bool r_mesh = true;
    bool r_wireframe = false;
    bool r_normals = false;
    bool r_joints = false;
    bool r_helpers = false;
    bool r_hardware_skinning = true;
    bool spareSwitchOff = false; // free for a pass that needs one
    bool spareSwitchOn = true;   // free for a pass that needs one
    bool r_weapons_collector = true;
    bool r_models_collector = true;
    bool r_post_process_backbuffer = false;
    bool r_forest = true;
    bool r_forest_branches = true;
    bool r_forest_fronds = true;
    bool r_forest_leaves = true;
    bool r_forest_billboards = true;
    bool r_bounding_boxes = false;
    bool r_static_meshes = true;
    bool r_fog = true;
    bool r_ground = true;
    bool r_actors = true;
    bool r_occlusions = true;
    bool r_grass = true;
    bool r_glare = true;
    bool r_blur = false;
    bool r_glow = false;
    bool r_black_and_white = false;
    bool r_sky = true;
    bool r_grass_transparent = true;
    bool r_sky_fog = false;
    bool r_waypoints = false;
    bool r_volumes = false;
    bool r_particles = true;
    bool r_pvs = true;
    bool r_trails = true;
    bool r_collisions = false;
    bool r_mesh_edges = false;
    bool r_lightmaps = true;
    bool r_textures = true;
    bool r_face_culling = true;
    bool r_shadows = true;
    bool r_spatial_index = false;
    bool r_draw_player = true;
    bool r_unit_collision_circle = false;
    bool r_unit_collision_radius = false;
    bool r_unit_status = false;
    bool r_unit_status_extra = false;
    bool r_unit_anims_status = false;
    bool r_unit_draw_boxes = false;
    bool r_unit_destinations = false;
    bool r_unit_vision_cone = false;
    bool r_draw_squadron_volumes = false;
    bool r_display_stats = true;
    bool r_display_fps = false;
    bool s_enable_sounds = true;
    bool r_items_info = false;
    bool r_player_names = false;

    int32_t groundMode = 0; // r_ground_mode
    int32_t spareIndex = -1;
    platform::Direct3DDevice9* device = nullptr;
    CMatrixStack* matrixStack = nullptr;
    int32_t spareCount = 0;
    // The frame block (reset by every frame step) and two blocks that measured
    // passes reset and fill themselves.
    TRenderStats stats[3];
    int32_t vertexBufferBytes = 0;
    int32_t indexBufferBytes = 0;
    int32_t spareValue = 0;
    float gameTime = 0.0f;
    float gameStep = 0.0f;
    float frameTime = 0.0f;
    float elapsed = 0.0f;
    int32_t backBufferWidth = 0;
    int32_t backBufferHeight = 0;
    CCamera* camera = nullptr;
    int32_t renderMode = 0;
    // One byte per terrain cell, sized at every level load.
    std::vector<uint8_t> cellFlags;
};
