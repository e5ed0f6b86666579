/*
 * Reads the shipped characters with a model manager built directly on a texture manager, without
 * starting an engine or a graphics device. The recorded warnings are sifted first; then each
 * character must have meshes, animations, textures and a default table whose mapped entries lead
 * to at least one animation.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/render/TextureManager.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelManager.h"

// The characters of the game's data, read as a level reads them.
TEST(GeneratedCharacters, LoadWithAnAnimationForEveryBehaviourOfTheirDefaultTable)
{
    CTextureManager textures;
    CModelManager manager(textures);
    // Has to exist before the load, or the warnings raised by it would be missed.
    CWarningRecorder warnings;
    ASSERT_TRUE(manager.loadFile("data/geometry/characters/index.xml"));
    // Without a device only the renderers and the texture loads speak up.
    for (const std::string& text : warnings.all()) {
        // Searching backwards from position 0 can match only at the start of the text, so this
        // tests for a prefix.
        const bool deviceless = text.rfind("CManagedResource:", 0) == 0 || text.rfind("CTextureManager:", 0) == 0;
        EXPECT_TRUE(deviceless) << text;
    }

    for (const char* name : {"militia", "archer", "druid", "hedge_witch", "horse"}) {
        SCOPED_TRACE(name);
        const CCoreModel* model = manager.getCoreModel(name);
        ASSERT_NE(model, nullptr);
        EXPECT_GT(model->getMeshCount(), 0);
        EXPECT_GT(model->getAnimationCount(), 0);
        EXPECT_FALSE(model->getTextures().empty());
        ASSERT_TRUE(model->hasBehavioursTable("default"));
        const CBehavioursTable& table = model->getBehavioursTables().at("default");
        for (int mandatory : {int(CBehaviour::IMPACT), int(CBehaviour::STEP_BACK)})
            EXPECT_NE(table.getEntry(mandatory, 0).behaviourId, CBehaviour::NONE);
        for (int id = 1; id < CBehaviour::COUNT; ++id) {
            for (int alert = 0; alert < CBehavioursTable::ALERT_LEVELS; ++alert) {
                const TBehaviourEntry& entry = table.getEntry(id, alert);
                if (entry.behaviourId == CBehaviour::NONE)
                    continue;
                // Stops the test before a negative type is used for the lookup below.
                ASSERT_GE(entry.animationType, 0) << CBehaviour::getBehaviourName(id) << " alert " << alert;
                EXPECT_FALSE(model->getAnimationType(entry.animationType).animationIds.empty());
            }
        }
    }
}
