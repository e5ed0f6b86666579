// How a batched pass cuts the instances of one renderer into draw calls when
// they wear different textures: grouped by texture, runs of at most a batch,
// a run spanning textures only as far as one draw can bind them.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/Texture.h"
#include "models/skinned/SkinBatchPlan.h"

namespace {

// Textures named by letters; '.' is an instance collected without one.
class SkinBatchPlanTest : public ::testing::Test {
protected:
    CTexture* texture(char name)
    {
        if (name == '.')
            return nullptr;
        CTexture*& made = named[size_t(name - 'A')];
        if (!made) {
            owned.push_back(std::make_unique<CTexture>(std::string(1, name)));
            made = owned.back().get();
        }
        return made;
    }
    char nameOf(const CTexture* of) const
    {
        for (size_t i = 0; i < named.size(); ++i)
            if (named[i] == of)
                return char('A' + i);
        return '?';
    }

    // Each run as its instances' textures, "/", their stages; runs joined by "|".
    std::string runsOf(const std::string& instances, char model, int perBatch, int maxTextures, bool& plain)
    {
        std::vector<CTexture*> worn;
        for (char name : instances)
            worn.push_back(texture(name));
        CSkinBatchPlan plan;
        plan.plan(worn, int(instances.size()), texture(model), perBatch, maxTextures);
        plain = plan.isPlain();
        std::string text;
        for (const CSkinBatchPlan::TRun& run : plan.getRuns()) {
            std::string letters, stages;
            for (int place = run.first; place < run.first + run.count; ++place) {
                const int stage = plan.getStages()[size_t(place)];
                EXPECT_LT(stage, run.textureCount);
                const CTexture* bound = plan.getRunTextures()[size_t(run.firstTexture + stage)];
                const int instance = plan.getOrder()[size_t(place)];
                EXPECT_EQ(bound, worn[size_t(instance)] ? worn[size_t(instance)] : texture(model))
                    << "instance " << instance << " is drawn in its texture";
                letters += nameOf(bound);
                stages += char('0' + stage);
            }
            text += (text.empty() ? "" : "|") + letters + "/" + stages;
        }
        return text;
    }

    std::vector<std::unique_ptr<CTexture>> owned;
    std::array<CTexture*, 26> named{};
};

TEST_F(SkinBatchPlanTest, InstancesAreGroupedByTextureAndCutIntoRunsOfABatch)
{
    const struct {
        const char* instances;
        int perBatch;
        int maxTextures;
        const char* runs;
        bool plain;
    } cases[] = {
        {"", 4, 4, "", true},
        {"AAAAA", 4, 4, "AAAA/0000|A/0", true},
        {"..A.", 4, 4, "AAAA/0000", true}, // none worn: the model's
        // Both sides' archers: as many draws as in one texture.
        {"ABABA", 4, 4, "AAAB/0001|B/0", false},
        {"BBAAB", 2, 4, "BB/00|BA/01|A/0", false},
        {"ABCDEA", 4, 4, "AABC/0012|DE/01", false},
        // A draw that binds one texture ends its run where its texture does.
        {"ABABA", 4, 1, "AAA/000|BB/00", false},
        {"ABCDE", 4, 2, "AB/01|CD/01|E/0", false},
    };
    for (const auto& c : cases) {
        bool plain = false;
        EXPECT_EQ(runsOf(c.instances, 'A', c.perBatch, c.maxTextures, plain), c.runs) << c.instances;
        EXPECT_EQ(plain, c.plain) << c.instances;
    }
}

} // namespace
