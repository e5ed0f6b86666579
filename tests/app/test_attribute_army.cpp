/*
 * Checks CArmyManager's two registries, units by numeric id and squadrons by name, by storing
 * pointers and asking for them again. The tests compare addresses, and look at the answers for ids
 * and names that are not held. Each test builds its own manager, so nothing carries over.
 */
#include <gtest/gtest.h>

#include "game/army/ArmyManager.h"
#include "support/test_xml_support.h"

namespace {

// The registry only stores and hands back unit and squadron pointers; these
// stand-ins are never dereferenced.
alignas(8) char unitStorage[2];
alignas(8) char squadronStorage[1];
CUnitInstance* const unitA = reinterpret_cast<CUnitInstance*>(&unitStorage[0]);
CUnitInstance* const unitB = reinterpret_cast<CUnitInstance*>(&unitStorage[1]);
CSquadron* const angels = reinterpret_cast<CSquadron*>(&squadronStorage[0]);

TEST(CArmyManagerRegistry, AnswersOnlyTheIdsItHolds)
{
    CArmyManager army;
    army.setUnit(0, unitA);
    army.setUnit(3, unitB);
    EXPECT_EQ(army.getUnit(0), unitA);
    EXPECT_EQ(army.getUnit(3), unitB);
    for (int id : {-1, 1, 2, 4, 1 << 30}) {
        EXPECT_FALSE(army.isValidUnitId(id)) << id;
        EXPECT_EQ(army.getUnit(id), nullptr) << id;
    }
    // Storing null empties the slot: id 3 answered with unitB above and is no longer valid
    // afterwards.
    army.setUnit(3, nullptr);
    EXPECT_FALSE(army.isValidUnitId(3));
}

TEST(CArmyManagerRegistry, RefusesIdsOutsideTheUnitTable)
{
    CWarningRecorder recorder;
    CArmyManager army;
    army.setUnit(-2, unitA);
    army.setUnit(1 << 30, unitA);
    EXPECT_FALSE(army.isValidUnitId(-2));
    EXPECT_FALSE(army.isValidUnitId(1 << 30));
    EXPECT_TRUE(recorder.any("CArmyManager: unit id -2 is out of range"));
    // One warning for each refused setUnit; asking isValidUnitId about the same two ids adds none.
    EXPECT_EQ(recorder.warnings().size(), 2u);
}

TEST(CArmyManagerRegistry, FindsSquadronsByExactName)
{
    CArmyManager army;
    army.addSquadron("Angeles", angels);
    EXPECT_EQ(army.findSquadron("Angeles"), angels);
    EXPECT_EQ(army.findSquadron("angeles"), nullptr);
    army.clear();
    EXPECT_EQ(army.findSquadron("Angeles"), nullptr);
}

} // namespace
