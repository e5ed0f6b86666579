#pragma once
#include <vector>

class CTexture;

// The draw calls of one renderer's batched instances when they are not all
// in one texture (a kind of unit both sides field wears each side's colours).
// The instances are grouped by texture, textures in the order they first
// come, and cut into runs of at most one batch each. A run may hold instances
// in different textures when its draw can bind them all (one per stage, the
// shader picking each instance's); then the batch costs as many draw calls
// as if all wore one texture. Otherwise a run ends where its texture does.
class CSkinBatchPlan {
public:
    struct TRun {
        int first = 0; // position in the order of its first instance
        int count = 0;
        int firstTexture = 0; // position in the run textures of its first
        int textureCount = 0;
    };

    // `textures`: each collected instance's, null (as are those past the
    // list's end) for the model's texture `modelTexture`. `maxTextures`:
    // how many textures one draw call can bind (1: none but its own).
    void plan(const std::vector<CTexture*>& textures, int instances, CTexture* modelTexture, int perBatch,
              int maxTextures);

    // The instances, grouped by texture.
    const std::vector<int>& getOrder() const { return order; }
    // For each place of the order, the stage of its instance's texture in its run.
    const std::vector<int>& getStages() const { return stages; }
    // Each run's textures, one run after the other; the k-th of a run goes on stage k.
    const std::vector<CTexture*>& getRunTextures() const { return runTextures; }
    const std::vector<TRun>& getRuns() const { return runs; }
    // Whether the order is the instances' own and every run is in one texture.
    bool isPlain() const { return plain; }

private:
    void groupByTexture(const std::vector<CTexture*>& textures, int instances, CTexture* modelTexture);
    void cutRuns(int perBatch, int maxTextures);
    int stageInRun(const TRun& run, CTexture* texture) const;

    std::vector<CTexture*> resolved; // each instance's texture
    std::vector<CTexture*> kinds;    // the distinct textures, in order of first use
    std::vector<int> order;
    std::vector<int> stages;
    std::vector<CTexture*> runTextures;
    std::vector<TRun> runs;
    bool plain = true;
};
