#pragma once
#include <cstdint>

// Which instruction-set extensions the processor offers. At start-up the
// application switches the animation library's SSE path on when the processor
// reports SSE.

// Feature bits, the same in every mask below.
constexpr int CPU_FEATURE_MMX = 1;
constexpr int CPU_FEATURE_SSE = 2;
constexpr int CPU_FEATURE_SSE2 = 4;
constexpr int CPU_FEATURE_3DNOW = 8;
constexpr int CPU_KNOWN_FEATURES = 15;

constexpr int CPU_VENDOR_SIZE = 13;
constexpr int CPU_MODEL_NAME_SIZE = 30;

struct TCpuInfo {
    // The 12-character vendor text, zero-terminated.
    char vendor[CPU_VENDOR_SIZE];
    char modelName[CPU_MODEL_NAME_SIZE];
    int32_t family;
    int32_t model;
    int32_t stepping;
    // What the processor reports.
    int32_t features;
    // The reported extensions whose test instruction ran: the operating
    // system may not enable what the processor has.
    int32_t osSupport;
    // The extensions this code knows; always CPU_KNOWN_FEATURES.
    int32_t knownFeatures;
};

// The features mask (what the processor reports, not what ran), filling `info`
// when given. 0, leaving `info` untouched, without a CPUID instruction.
int getCpuFeatures(TCpuInfo* info);
bool hasCpuid();
// Executes one instruction of the extension and answers whether it ran rather
// than faulting. Any value but the four feature bits executes nothing: true.
bool testInstruction(int feature);
// A readable name from a fixed table of processors; "Unknown" when unlisted.
void getCpuModelName(int family, int model, const char* vendor, char (&name)[CPU_MODEL_NAME_SIZE]);

// The registers that getCpuFeatures reads, kept apart from their meaning so the
// meaning can be checked against any processor.
struct TCpuidReport {
    // Leaf 0: EBX, EDX, ECX in this order, then a terminating zero.
    char vendor[CPU_VENDOR_SIZE];
    // Leaf 1: EAX and EDX.
    uint32_t signature;
    uint32_t flags;
    // EDX of leaf 0x80000001, or 0 when the processor has no such leaf.
    uint32_t extendedFlags;
};

bool readCpuid(TCpuidReport& report);
// The features of a report, each confirmed with `runs` as it is found.
int decodeCpuFeatures(const TCpuidReport& report, TCpuInfo* info, bool (*runs)(int feature));
