#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/XMLParser.h"

class CMeshInstance;
class CTexture;

// A key of a size or speed track; times are fractions of a particle's life.
struct TValueKey {
    float value;
    float time;
};

struct TDirectionKey {
    float x, y, z;
    float time;
};

struct TColorKey {
    float r, g, b, a;
    float time;
};

struct TGroupTexture {
    std::string fileName;
    // Null when the texture manager could not provide it.
    CTexture* texture = nullptr;
};

// One stream of particles of a particle-system core, as its `particles`
// element defines it: pool size, emission timing, start place and direction,
// motion, tracks of size, speed, direction and colour over the particle's
// life, the sprite sheet and the way it is drawn. Times in the file are
// milliseconds (texture_change_vel is kept in seconds).
//
// Read-only once its element has ended: instances read it every frame.
class CParticleGroup : public CXMLParser {
public:
    // Bounds that keep a bad file from growing the game without limit.
    static constexpr int kMaxParticles = 4096;
    static constexpr size_t kMaxKeys = 256;
    static constexpr size_t kMaxTextures = 16;
    static constexpr int kMaxSprites = 64;
    // Lives, their variation and delays, milliseconds: an hour.
    static constexpr int kMaxTime = 3600000;
    static const char kTextureFolder[];

    CParticleGroup();
    ~CParticleGroup() override;
    CParticleGroup(const CParticleGroup&) = delete;
    CParticleGroup& operator=(const CParticleGroup&) = delete;

    void startElement(const std::string& element, const CXMLAttributes& attributes) override;
    void endElement(const std::string& element) override;

    // Whether the group is drawn with the distortion effect (billboards) or
    // names its mesh's effect.
    bool hasShader() const { return !shader.empty(); }
    bool isMeshGroup() const { return type_particle == 1; }
    // The texture billboards are drawn with; null when there is none.
    CTexture* getFirstTexture() const { return textures.empty() ? nullptr : textures.front().texture; }
    // Whether the group is complete enough to take part in a system; the
    // reason was reported when it is not.
    bool isUsable() const { return usable; }

    int count = 0;
    std::string name;
    int time_generate = 0;
    std::vector<TDirectionKey> directionKeys;
    int change_direction = 0;
    int range_angle = 0;
    int random = 0;
    bool cicly = true;
    float emitter_radius = 0.0f;
    std::string mesh;
    bool direction_orientation = false;
    int type_particle = 0;
    bool m_h_orientation = false;
    std::vector<TValueKey> velocityKeys;
    int life = 0;
    int effect = 0;
    float weight = 0.0f;
    std::vector<TValueKey> sizeKeys;
    float spin = 0.0f;
    TPoint initial_pos;
    float velocity_var = 0.0f;
    int life_var = 0;
    float weight_var = 0.0f;
    float size_var = 0.0f;
    float spin_var = 0.0f;
    TPoint initial_pos_var;
    std::vector<TGroupTexture> textures;
    float texture_change_vel = 0.0f;
    bool textures_random = false;
    int texture_spritesX = 1;
    int texture_spritesY = 1;
    std::vector<TColorKey> colorKeys;
    bool constantColor = true;
    std::unique_ptr<CMeshInstance> meshInstance;
    bool link_move = false;
    int type = 0;
    bool fixed_angle = false;
    bool affected_by_terrain_color = true;
    std::string shader;
    bool use_alpha_test_meshes = false;

private:
    void readGroup(const CXMLAttributes& attributes);
    void readTrackKey(const std::string& element, const CXMLAttributes& attributes);
    void addTexture(const std::string& fileName);
    void loadMesh();
    void finish();
    void clampSpriteSheet();
    void clampTimes();
    void releaseTextures();

    bool usable = true;
    bool reportedFullTrack = false;
};
