/*
 * Checks how CDeviceEnumeration turns the hardware described by a FakeDirect3D into nested lists
 * of adapters, devices and format combinations. A test sets the fake's modes and formats first,
 * because the fake answers queries from those fields, then calls Enumerate() and copies the
 * resulting lists into vectors to compare them. References to adapters, devices and combinations
 * point into the enumeration's own lists and must be fetched again after another Enumerate().
 */
#include <vector>

#include <gtest/gtest.h>

#include "FakeDirect3D.h"
#include "engine/framework/DeviceEnumeration.h"

namespace {

class EnumerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = FakeDirect3D::make();
        enumeration.d3d = fake;
        // What the game asks for.
        enumeration.appUsesDepthBuffer = true;
        // 24 bits rule out D16 and D15S1, while a stencil minimum of 0 lets D32 through.
        enumeration.appMinDepthBits = 24;
        enumeration.appMinStencilBits = 0;
    }
    void TearDown() override { fake->Release(); }

    const AdapterInfo& onlyAdapter()
    {
        EXPECT_EQ(enumeration.adapterInfos->count(), 1u);
        return enumeration.adapterInfos->at<AdapterInfo>(0);
    }
    // Returns the first match. With two back-buffer formats there are two combinations per window
    // mode, so this is the one listed earlier.
    const DeviceFormatCombo& combo(const DeviceInfo& device, bool windowed)
    {
        for (uint32_t i = 0; i < device.deviceCombos.count(); ++i) {
            const auto& candidate = device.deviceCombos.at<DeviceFormatCombo>(i);
            if (candidate.isWindowed == windowed)
                return candidate;
        }
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // the first combination stands in.
        ADD_FAILURE() << "no combination";
        return device.deviceCombos.at<DeviceFormatCombo>(0);
    }
    // The list does not know its element type, so T must be the type that was stored in it.
    template <typename T> std::vector<T> values(const CEnumArray& list)
    {
        std::vector<T> out;
        for (uint32_t i = 0; i < list.count(); ++i)
            out.push_back(list.at<T>(i));
        return out;
    }

    FakeDirect3D* fake = nullptr;
    CDeviceEnumeration enumeration;
};

// Four of six modes remain. 320x240 is too small, and 800x400 goes because of its height alone,
// although it is wider than the accepted 640x480.
TEST_F(EnumerationTest, KeepsLargeEnoughModesSorted)
{
    fake->modes = {
        {1024, 768, 75, D3DFMT_X8R8G8B8}, {800, 400, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8},
        {1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5},  {320, 240, 60, D3DFMT_X8R8G8B8},
    };
    ASSERT_EQ(enumeration.Enumerate(), S_OK);
    const auto modes = values<D3DDISPLAYMODE>(onlyAdapter().displayModes);
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_EQ(modes[0].Width, 640u);
    // Equal sizes go by format value (X8R8G8B8 22 before R5G6B5 23), then refresh rate.
    EXPECT_EQ(modes[1].Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(modes[1].RefreshRate, 60u);
    EXPECT_EQ(modes[2].Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(modes[2].RefreshRate, 75u);
    EXPECT_EQ(modes[3].Format, D3DFMT_R5G6B5);
}

TEST_F(EnumerationTest, DepthBelowTwentyFourBitsLeavesNoAdapter)
{
    fake->modes = {{640, 480, 60, D3DFMT_X8R8G8B8}};
    fake->depthFormats = {D3DFMT_D16, D3DFMT_D15S1};
    // Finding nothing usable is not an error: the call succeeds with an empty list.
    ASSERT_EQ(enumeration.Enumerate(), S_OK);
    EXPECT_EQ(enumeration.adapterInfos->count(), 0u);
}

TEST_F(EnumerationTest, CombinationListsFollowTheCandidateOrder)
{
    fake->modes = {{640, 480, 60, D3DFMT_X8R8G8B8}};
    fake->depthFormats = {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D16};
    ASSERT_EQ(enumeration.Enumerate(), S_OK);
    const DeviceInfo& device = onlyAdapter().deviceInfos.at<DeviceInfo>(0);
    EXPECT_EQ(device.devType, D3DDEVTYPE_HAL);
    // Two back-buffer formats, each full screen and windowed.
    EXPECT_EQ(device.deviceCombos.count(), 4u);

    const DeviceFormatCombo& windowed = combo(device, true);
    EXPECT_EQ(values<D3DFORMAT>(windowed.depthStencilFormats), (std::vector<D3DFORMAT>{D3DFMT_D24S8, D3DFMT_D32}));
    EXPECT_EQ(values<D3DMULTISAMPLE_TYPE>(windowed.multisampleTypes),
              (std::vector<D3DMULTISAMPLE_TYPE>{D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES}));
    // The fake refuses just one pairing, D32 with 2 samples, so one conflict is expected although
    // both are offered separately.
    const auto conflicts = values<DepthStencilMultisampleConflict>(windowed.depthStencilMultisampleConflicts);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].depthStencilFormat, D3DFMT_D32);
    EXPECT_EQ(conflicts[0].multisampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(values<VertexProcessing>(windowed.vertexProcessingKinds),
              (std::vector<VertexProcessing>{PURE_HARDWARE_VP, HARDWARE_VP, SOFTWARE_VP}));
    // Windowed combinations never offer intervals of two or more frames.
    EXPECT_EQ(values<uint32_t>(windowed.presentIntervals),
              (std::vector<uint32_t>{D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE}));
    // Full screen adds the two-frame interval. Longer ones are absent because the fake's
    // presentIntervals lacks them.
    EXPECT_EQ(values<uint32_t>(combo(device, false).presentIntervals),
              (std::vector<uint32_t>{D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
                                     D3DPRESENT_INTERVAL_TWO}));
}

TEST_F(EnumerationTest, ConfirmationCallbackFiltersVertexProcessing)
{
    fake->modes = {{640, 480, 60, D3DFMT_X8R8G8B8}};
    // Refuses one kind only; the others keep their order.
    enumeration.confirmDevice = [](const D3DCAPS9&, VertexProcessing kind, D3DFORMAT, D3DFORMAT) { return kind != PURE_HARDWARE_VP; };
    ASSERT_EQ(enumeration.Enumerate(), S_OK);
    const DeviceInfo& device = onlyAdapter().deviceInfos.at<DeviceInfo>(0);
    EXPECT_EQ(values<VertexProcessing>(combo(device, true).vertexProcessingKinds),
              (std::vector<VertexProcessing>{HARDWARE_VP, SOFTWARE_VP}));

    // A device refusing software processing as well keeps only what it accepts.
    enumeration.confirmDevice = [](const D3DCAPS9&, VertexProcessing, D3DFORMAT, D3DFORMAT) { return false; };
    // Runs again on the same object, so a count of 0 also shows that earlier results are replaced.
    // `device` belongs to those results and is not used from here on.
    ASSERT_EQ(enumeration.Enumerate(), S_OK);
    EXPECT_EQ(enumeration.adapterInfos->count(), 0u);
}

TEST_F(EnumerationTest, WithoutGraphicsObjectItFails)
{
    // A separate object, because the fixture's already has its d3d set.
    CDeviceEnumeration empty;
    EXPECT_EQ(empty.Enumerate(), E_FAIL);
}

} // namespace
