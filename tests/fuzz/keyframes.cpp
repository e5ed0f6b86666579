// Feeds arbitrary bytes to the keyframe animation reader (level data that a
// client may fetch from a server), then samples every track and plays the
// animation over its whole range, forwards and backwards.
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "models/animated/AnimationPlayer.h"
#include "models/animated/KeyframeAnimation.h"

namespace {

class CStillListener : public CAnimationListener {
public:
    void onAnimationEnd(int) override {}
    void onTimeAdvanced(float, float) override {}
    const TMatrix& getTransformMatrix() const override { return matrix; }
    TPoint getBasePosition() const override { return TPoint(); }
    float getUniformScale() const override { return 1.0f; }

private:
    TMatrix matrix = TMatrix::identity();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CKeyframeAnimation animation;
    std::istringstream document(std::string(reinterpret_cast<const char*>(data), size));
    animation.parse(document, "fuzz");
    const float length = animation.getLength();
    for (const TKeyframeTrack& track : animation.getTracks()) {
        if (!track.isSampled())
            continue;
        for (float time : {-1.0f, 0.0f, length * 0.5f, length, length + 1.0f}) {
            TPoint position, scale;
            TMatrix rotation;
            track.sample(time, position, rotation, scale);
        }
    }
    CMeshAnimationPlayer player(nullptr, nullptr);
    player.setAnimation(&animation);
    CStillListener listener;
    for (float start : {0.0f, -1.0f}) {
        player.configure(1.0f, start, -1.0f - start, false, false);
        for (int step = 0; step < 8; ++step)
            player.advance(length / 4.0f + 0.01f, listener);
    }
    return 0;
}
