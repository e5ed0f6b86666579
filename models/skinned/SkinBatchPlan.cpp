/*
 * Turns a list of instance textures into draw runs in two passes: the instances are grouped by
 * texture, then the grouped list is cut greedily. The second pass reads the resolved textures,
 * kinds and order left by the first, so the two must run in that sequence.
 */
#include "models/skinned/SkinBatchPlan.h"

#include <algorithm>

void CSkinBatchPlan::plan(const std::vector<CTexture*>& textures, int instances, CTexture* modelTexture, int perBatch,
                          int maxTextures)
{
    groupByTexture(textures, std::max(instances, 0), modelTexture);
    // With either limit at 0 a run could take no instance and the loop in cutRuns would not
    // advance.
    cutRuns(std::max(perBatch, 1), std::max(maxTextures, 1));
}

void CSkinBatchPlan::groupByTexture(const std::vector<CTexture*>& textures, int instances, CTexture* modelTexture)
{
    resolved.resize(size_t(instances));
    kinds.clear();
    for (int i = 0; i < instances; ++i) {
        CTexture* texture = size_t(i) < textures.size() && textures[size_t(i)] ? textures[size_t(i)] : modelTexture;
        resolved[size_t(i)] = texture;
        if (std::find(kinds.begin(), kinds.end(), texture) == kinds.end())
            kinds.push_back(texture);
    }
    // A few textures a model: one sweep per texture keeps each group in
    // the order its instances were collected.
    order.clear();
    for (CTexture* kind : kinds)
        for (int i = 0; i < instances; ++i)
            if (resolved[size_t(i)] == kind)
                order.push_back(i);
}

int CSkinBatchPlan::stageInRun(const TRun& run, CTexture* texture) const
{
    for (int stage = 0; stage < run.textureCount; ++stage)
        if (runTextures[size_t(run.firstTexture + stage)] == texture)
            return stage;
    return -1;
}

void CSkinBatchPlan::cutRuns(int perBatch, int maxTextures)
{
    stages.assign(order.size(), 0);
    runTextures.clear();
    runs.clear();
    // One kind leaves the order as 0, 1, 2 and so on; no instances also counts as plain.
    plain = kinds.size() <= 1;
    const int instances = int(order.size());
    for (int next = 0; next < instances;) {
        TRun run;
        run.first = next;
        run.firstTexture = int(runTextures.size());
        while (next < instances && run.count < perBatch) {
            CTexture* texture = resolved[size_t(order[size_t(next)])];
            int stage = stageInRun(run, texture);
            if (stage < 0) {
                // The instance is not consumed and opens the next run. For textures A A B and
                // batches of 4, one texture a draw gives runs of 2 and 1; two give a single run
                // with stages 0 0 1.
                if (run.textureCount == maxTextures)
                    break;
                runTextures.push_back(texture);
                stage = run.textureCount++;
            }
            stages[size_t(next)] = stage;
            ++run.count;
            ++next;
        }
        runs.push_back(run);
    }
}
