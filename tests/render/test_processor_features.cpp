#include "engine/render/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kMmx = 1u << 23;
constexpr uint32_t kSse = 1u << 25;
constexpr uint32_t kSse2 = 1u << 26;
// Unlike the three bits above, this one is passed in the report's extendedFlags word, not in
// flags.
constexpr uint32_t k3DNow = 1u << 31;

TCpuidReport reportOf(const char* vendor, uint32_t signature, uint32_t flags, uint32_t extendedFlags = 0)
{
    // Value initialisation zeroes the report, so fields a test does not set read as "not present".
    TCpuidReport report{};
    std::snprintf(report.vendor, sizeof report.vendor, "%s", vendor);
    report.signature = signature;
    report.flags = flags;
    report.extendedFlags = extendedFlags;
    return report;
}

// Signature layout: stepping 0-3, model 4-7, family 8-11, extended family 20-27.
uint32_t signatureOf(uint32_t family, uint32_t model, uint32_t stepping, uint32_t extendedFamily = 0)
{
    // The parts are joined without masking, so each must fit its field. signatureOf(6, 2, 1) gives
    // 0x621, and signatureOf(15, 1, 0, 0x0a) gives 0xA00F10.
    return (extendedFamily << 20) | (family << 8) | (model << 4) | stepping;
}

bool everythingRuns(int)
{
    return true;
}

// Lives outside countingTest, which has nowhere else to keep a count. A test that reads it must
// set it to zero first.
int testsRun = 0;

bool countingTest(int)
{
    ++testsRun;
    return true;
}

bool sseDisabledByTheSystem(int feature)
{
    // Compares the whole value, so it refuses SSE when features are asked about one at a time. A
    // mask of SSE with another bit would pass.
    return feature != CPU_FEATURE_SSE;
}

TEST(ProcessorFeatures, ReportedFeaturesAreConfirmedOneByOne)
{
    TCpuInfo info;
    // Fills the record with junk, so a field the decoder leaves unwritten shows up as a wrong
    // value below.
    std::memset(&info, 0x5a, sizeof info);
    TCpuidReport report = reportOf("AuthenticAMD", signatureOf(6, 2, 1), kMmx | kSse, k3DNow);
    EXPECT_EQ(decodeCpuFeatures(report, &info, everythingRuns),
              CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_3DNOW);
    EXPECT_EQ(info.osSupport, CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_3DNOW);
    EXPECT_EQ(info.knownFeatures, 15);
    EXPECT_STREQ(info.vendor, "AuthenticAMD");
    EXPECT_STREQ(info.modelName, "AMD ATHLON");
    EXPECT_EQ(info.family, 6);
    EXPECT_EQ(info.model, 2);
    EXPECT_EQ(info.stepping, 1);
}

TEST(ProcessorFeatures, SseTheSystemDoesNotEnableIsStillReported)
{
    TCpuInfo info;
    TCpuidReport report = reportOf("GenuineIntel", signatureOf(6, 8, 3), kMmx | kSse | kSse2);
    int features = decodeCpuFeatures(report, &info, sseDisabledByTheSystem);
    EXPECT_TRUE(features & CPU_FEATURE_SSE);
    EXPECT_EQ(info.features, features);
    // SSE stays in the returned mask because the report claims it, but drops out of osSupport
    // because the instruction test refused it.
    EXPECT_EQ(info.osSupport, CPU_FEATURE_MMX | CPU_FEATURE_SSE2);
}

TEST(ProcessorFeatures, WithoutARecordOnlyTheMaskIsComputed)
{
    testsRun = 0;
    TCpuidReport report = reportOf("GenuineIntel", signatureOf(15, 0, 0), kMmx | kSse2);
    EXPECT_EQ(decodeCpuFeatures(report, nullptr, countingTest), CPU_FEATURE_MMX | CPU_FEATURE_SSE2);
    // One instruction test for each of the two claimed features, even with no record to fill.
    EXPECT_EQ(testsRun, 2);
}

struct SignatureCase {
    const char* vendor;
    uint32_t signature;
    int family;
    int model;
    const char* name;
};

class CpuSignature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(CpuSignature, DecodesFamilyModelAndName)
{
    TCpuInfo info;
    // The flags are zero because these cases look at the signature and the name alone.
    decodeCpuFeatures(reportOf(GetParam().vendor, GetParam().signature, 0), &info, everythingRuns);
    EXPECT_EQ(info.family, GetParam().family);
    EXPECT_EQ(info.model, GetParam().model);
    EXPECT_STREQ(info.modelName, GetParam().name);
}

// An extended family counts in sixteens on top of the base family: 1 gives 15 + 16 = 31, and 0x0a
// gives 15 + 160 = 175.
INSTANTIATE_TEST_SUITE_P(
    Signatures, CpuSignature,
    ::testing::Values(SignatureCase{"GenuineIntel", signatureOf(15, 2, 9), 15, 2, "Unknown"},
                      SignatureCase{"GenuineIntel", signatureOf(15, 0, 1), 15, 0, "INTEL Pentium-4"},
                      SignatureCase{"GenuineIntel", signatureOf(15, 2, 0, 1), 31, 2, "Unknown"},
                      SignatureCase{"AuthenticAMD", signatureOf(15, 1, 0), 15, 1, "Unknown"},
                      SignatureCase{"AuthenticAMD", signatureOf(15, 1, 0, 0x0a), 175, 1, "Unknown"},
                      SignatureCase{"GenuineIntel", signatureOf(6, 10, 0), 6, 10, "INTEL Pentium-III"}));

struct ModelNameCase {
    const char* vendor;
    int family;
    int model;
    const char* name;
};

TEST(ProcessorFeatures, ModelNameTable)
{
    // Besides known models, the rows cover gaps within a family, vendors whose name ignores family
    // and model, and two near misses of "GenuineIntel" that must not match on a shared beginning.
    const ModelNameCase cases[] = {
        {"AuthenticAMD", 4, 9, "AMD Am486"},       {"AuthenticAMD", 5, 3, "AMD K5"},
        {"AuthenticAMD", 5, 4, "Unknown"},         {"AuthenticAMD", 5, 7, "AMD K6"},
        {"AuthenticAMD", 5, 8, "AMD K6-2"},        {"AuthenticAMD", 5, 15, "AMD K6-3"},
        {"GenuineIntel", 4, 1, "INTEL 486DX"},     {"GenuineIntel", 4, 6, "Unknown"},
        {"GenuineIntel", 4, 8, "INTEL 486DX4"},    {"GenuineIntel", 5, 4, "INTEL Pentium-MMX"},
        {"GenuineIntel", 6, 4, "Unknown"},         {"GenuineIntel", 6, 5, "INTEL Pentium-II"},
        {"GenuineIntel", 6, 6, "INTEL Celeron"},   {"GenuineIntel", 6, 9, "Unknown"},
        {"CyrixInstead", 99, 7, "Cyrix"},          {"CentaurHauls", 6, 0, "Centaur"},
        {"GenuineIntex", 6, 6, "Unknown"},         {"Genuine", 6, 6, "Unknown"},
    };
    for (const ModelNameCase& c : cases) {
        char name[CPU_MODEL_NAME_SIZE];
        // Leaves no terminator in the buffer, so the comparison holds only if getCpuModelName
        // writes its own.
        std::memset(name, 'x', sizeof name);
        getCpuModelName(c.family, c.model, c.vendor, name);
        EXPECT_STREQ(name, c.name) << c.vendor << " " << c.family << " " << c.model;
    }
}

#if defined(__x86_64__)

// Every x86-64 processor has MMX, SSE and SSE2, and Linux enables them.
TEST(ProcessorFeatures, ThisProcessorReportsAndRunsTheBaseline)
{
    ASSERT_TRUE(hasCpuid());
    TCpuInfo info;
    int features = getCpuFeatures(&info);
    const int baseline = CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_SSE2;
    // The mask hides other features, which differ between machines.
    EXPECT_EQ(features & baseline, baseline);
    EXPECT_EQ(info.osSupport & baseline, baseline);
    EXPECT_EQ(info.features, features);
    EXPECT_EQ(getCpuFeatures(nullptr), features);

    TCpuidReport report;
    ASSERT_TRUE(readCpuid(report));
    EXPECT_EQ(std::string(info.vendor), std::string(report.vendor));
    // CPUID returns the vendor as three registers of four characters each, with no terminator of
    // its own.
    EXPECT_EQ(std::strlen(info.vendor), 12u);
    EXPECT_GT(std::strlen(info.modelName), 0u);
}

// Most current processors have no 3DNow!: its instruction then raises SIGILL,
// which the guard must turn into "false" rather than a crash.
TEST(ProcessorFeatures, InstructionTestAgreesWithWhatTheProcessorReports)
{
    const bool reports3DNow = (getCpuFeatures(nullptr) & CPU_FEATURE_3DNOW) != 0;
    // The right answer depends on the machine, so the executed instruction is compared with the
    // CPUID report and not with a constant.
    EXPECT_EQ(testInstruction(CPU_FEATURE_3DNOW), reports3DNow);
    EXPECT_EQ(testInstruction(CPU_FEATURE_3DNOW), reports3DNow); // the guard is re-armed each time
    EXPECT_TRUE(testInstruction(CPU_FEATURE_MMX));
    EXPECT_TRUE(testInstruction(CPU_FEATURE_SSE));
    EXPECT_TRUE(testInstruction(CPU_FEATURE_SSE2));
    EXPECT_TRUE(testInstruction(16));
    EXPECT_TRUE(testInstruction(CPU_FEATURE_SSE | CPU_FEATURE_MMX));
}

#endif

} // namespace
