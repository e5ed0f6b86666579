#pragma once
#include <vector>

#include "engine/math/Point.h"
#include "platform/Direct3DTypes.h"
#include "platform/Direct3DVertexFormat.h"

namespace platform {
class Direct3DDevice9;
}
struct TMatrix;
struct TRenderContext;
class CTexture;

// A ribbon vertex: XYZ | DIFFUSE | SPECULAR | TEX1, 28 bytes. The specular
// field carries the index of the vertex's sample in its ring, as a float.
struct TTrailVertex {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
    TPoint position;
    D3DCOLOR diffuse = 0;
    float ringIndex = 0.0f;
    float u = 0.0f, v = 0.0f;
};

// Where both end points of a segment were at one moment, side by side, so that
// a run of samples is a triangle strip as it lies in memory. Vertex B's v holds
// the sample's time stamp (the segment's clock when it was written); vertex
// A's v is never written.
struct TTrailSample {
    TTrailVertex a, b;
    float getTimeStamp() const { return b.v; }
};
static_assert(sizeof(TTrailVertex) == 28 && sizeof(TTrailSample) == 56, "samples are drawn straight from the ring's memory");

// How a trail looks; owned by the weapon or projectile definition that uses it.
struct TTrailDefinition {
    // Seconds after which a sample is fully transparent.
    float life = 1.0f;
    // Seconds between two new samples; also how long a transparent sample
    // stays in the ring.
    float period = 0.1f;
    // Size of each segment's ring.
    int samples = 0;
    // Chosen by index at each update; only red, green and blue are used.
    std::vector<D3DCOLOR> colours;
    // Bound to stage 0 before drawing, when set.
    CTexture* texture = nullptr;
};

// The ribbon one pair of consecutive path points leaves behind: a ring of
// samples from the oldest (tail) to the newest (head), which always follows
// the attachment point. Head equal to tail means an empty ring.
class CTrailSegment {
public:
    CTrailSegment(const TPoint& pointA, const TPoint& pointB, float uA, float uB, int ringSize);

    // Advances the clock, drops the samples older than life + period and
    // fades the others by their age.
    void age(float seconds, float life, float period);
    // Writes where the end points are now into the head sample.
    void writeCurrent(const TMatrix& world, D3DCOLOR colour);
    // Keeps the head sample where it is and starts a new one after it.
    void pushSample(const TMatrix& world, D3DCOLOR colour);
    // Triangle strips over the samples from tail to head; the caller has set
    // the vertex format.
    void draw(platform::Direct3DDevice9& device) const;
    void reset();

    bool isEmpty() const { return head == tail; }
    int getHead() const { return head; }
    int getTail() const { return tail; }
    int getPreviousHead() const { return previousHead; }
    float getClock() const { return clock; }
    float getUA() const { return uA; }
    float getUB() const { return uB; }
    const std::vector<TTrailSample>& getRing() const { return ring; }

private:
    void writeSample(int index, const TMatrix& world, D3DCOLOR colour);
    // Goes on from slot 0 with the current sample, duplicated into slot 1,
    // where the next writes land.
    void restartAtFirstSlot(const TMatrix& world, D3DCOLOR colour);
    int next(int index) const { return index + 1 < int(ring.size()) ? index + 1 : 0; }

    std::vector<TTrailSample> ring;
    TPoint pointA, pointB;
    int head = 0;
    int tail = 0;
    int previousHead = 0;
    float clock = 0.0f;
    float uA = 0.0f, uB = 0.0f;
};

// Fading ribbons that follow a moving attachment point: the blade of a
// weapon being swung, a projectile in flight. A trail is defined by paths of
// points fixed to the attachment point (points along a blade); every pair of
// consecutive points is a segment whose ribbon fades out with age.
//
// The owner sets the definition and the source (the attachment point's world
// matrix, which places the samples; without one the trail is inactive), both
// kept by pointer and outliving their use here. Each frame it calls `update`
// and draws with `render` between `beginAdditiveBlending` and
// `endAdditiveBlending`. Samples are in world coordinates: the device's world
// transform is the caller's and normally the identity.
class CTrailLines {
public:
    // The longest ring a definition may ask for.
    static constexpr int kMaxSamples = 1024;

    CTrailLines() = default;
    virtual ~CTrailLines() = default;

    void setDefinition(const TTrailDefinition* trail) { definition = trail; }
    const TTrailDefinition* getDefinition() const { return definition; }
    void setSource(const TMatrix* worldMatrix) { source = worldMatrix; }
    const TMatrix* getSource() const { return source; }

    // Replaces the segments by those of the paths (points in the attachment
    // point's frame); the texture's u runs from 0 at a path's first point to 1
    // at its last. A path of fewer than two points gives none. Without a
    // definition that can make a ribbon (2 to kMaxSamples samples, a positive
    // life, a period not below 0) the trail has no segments and says why.
    void build(const std::vector<std::vector<TPoint>>& paths);
    // Ages every ribbon, moves its head to the attachment point and, once a
    // period has passed, starts a new sample. A colour index outside the
    // definition's list draws in white.
    void update(float seconds, int colourIndex);
    // Binds the definition's texture (when it has one) and draws every
    // ribbon; blending is the caller's.
    void render(TRenderContext& context);
    // Every ribbon becomes empty: the next update starts afresh.
    void reset();

    const std::vector<CTrailSegment>& getSegments() const { return segments; }

private:
    bool isActive() const;
    D3DCOLOR colourAt(int index) const;

    std::vector<CTrailSegment> segments;
    float sampleTimer = 0.0f;
    const TMatrix* source = nullptr;
    const TTrailDefinition* definition = nullptr;
};

// Brackets around trails and other glowing effects. `beginAdditiveBlending`
// adds the source, scaled by its alpha, onto the target, with alpha = texture
// alpha x vertex alpha; `endAdditiveBlending` turns alpha test and blending
// off and takes the stage's alpha from the texture again. Both act on the
// render helpers' device.
void beginAdditiveBlending(TRenderContext& context);
void endAdditiveBlending(TRenderContext& context);
