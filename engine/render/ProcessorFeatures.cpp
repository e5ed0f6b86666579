/*
 * Identifies the processor, decodes its feature bits, family, model and name, and tries one
 * instruction of each reported extension to see whether it runs. getCpuFeatures joins the steps:
 * readCpuid fills a plain report, then decodeCpuFeatures interprets it and calls testInstruction
 * through a function pointer. The trials share one static jump target and replace the process-wide
 * SIGILL handler for a moment, so two of them must not overlap on different threads. Off x86 the
 * read fails and the result is 0.
 */
#include "engine/render/ProcessorFeatures.h"

#include <csetjmp>
#include <csignal>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VELMORA_X86 1
#else
#define VELMORA_X86 0
#endif

namespace {

constexpr uint32_t kMmxBit = 1u << 23;
constexpr uint32_t kSseBit = 1u << 25;
constexpr uint32_t kSse2Bit = 1u << 26;
constexpr uint32_t k3DNowBit = 1u << 31;
constexpr int kExtendedFamily = 15;

#if VELMORA_X86

// An instruction the processor or the operating system does not support raises
// SIGILL; the guard turns that into a jump back to the test.
sigjmp_buf* activeGuard = nullptr;

void onIllegalInstruction(int)
{
    // Returning normally would resume at the same instruction and raise the signal again, so the
    // handler leaves by a jump. The 1 is what sigsetjmp then returns in runsWithoutFault.
    siglongjmp(*activeGuard, 1);
}

template <typename Instruction>
bool runsWithoutFault(Instruction instruction)
{
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = onIllegalInstruction;
    sigemptyset(&action.sa_mask);
    // The former handler is kept in `previous` and put back after the trial, so SIGILL raised
    // elsewhere is handled as before.
    sigaction(SIGILL, &action, &previous);
    // The jump buffer lives in this stack frame, so activeGuard may point to it only until the
    // function returns.
    sigjmp_buf guard;
    activeGuard = &guard;
    // A local changed after sigsetjmp has an indeterminate value after the jump unless it is
    // volatile.
    volatile bool completed = false;
    // The direct call returns 0 and runs the instruction; a fault returns here with 1, skips the
    // block and leaves `completed` false. The second argument saves the signal mask, so the jump
    // also unblocks SIGILL, which is blocked while its handler runs.
    if (sigsetjmp(guard, 1) == 0) {
        instruction();
        completed = true;
    }
    activeGuard = nullptr;
    sigaction(SIGILL, &previous, nullptr);
    return completed;
}

#endif

struct TModelNameEntry {
    const char* vendor;
    int family; // -1: any
    // When this is -1, lastModel is not looked at; otherwise the range includes both ends.
    int firstModel; // -1: any
    int lastModel;
    const char* name;
};

const TModelNameEntry kModelNames[] = {
    {"AuthenticAMD", 4, -1, -1, "AMD Am486"},
    {"AuthenticAMD", 5, 0, 3, "AMD K5"},
    {"AuthenticAMD", 5, 6, 7, "AMD K6"},
    {"AuthenticAMD", 5, 8, 8, "AMD K6-2"},
    {"AuthenticAMD", 5, 9, 15, "AMD K6-3"},
    {"AuthenticAMD", 6, -1, -1, "AMD ATHLON"},
    {"GenuineIntel", 4, 0, 1, "INTEL 486DX"},
    {"GenuineIntel", 4, 2, 2, "INTEL 486SX"},
    {"GenuineIntel", 4, 3, 3, "INTEL 486DX2"},
    {"GenuineIntel", 4, 4, 4, "INTEL 486SL"},
    {"GenuineIntel", 4, 5, 5, "INTEL 486SX2"},
    {"GenuineIntel", 4, 7, 7, "INTEL 486DX2E"},
    {"GenuineIntel", 4, 8, 8, "INTEL 486DX4"},
    {"GenuineIntel", 5, 1, 3, "INTEL Pentium"},
    {"GenuineIntel", 5, 4, 4, "INTEL Pentium-MMX"},
    {"GenuineIntel", 6, 1, 1, "INTEL Pentium-Pro"},
    {"GenuineIntel", 6, 3, 3, "INTEL Pentium-II"},
    {"GenuineIntel", 6, 5, 5, "INTEL Pentium-II"},
    {"GenuineIntel", 6, 6, 6, "INTEL Celeron"},
    {"GenuineIntel", 6, 7, 8, "INTEL Pentium-III"},
    {"GenuineIntel", 6, 10, 10, "INTEL Pentium-III"},
    {"GenuineIntel", 15, 0, 0, "INTEL Pentium-4"},
    {"CyrixInstead", -1, -1, -1, "Cyrix"},
    {"CentaurHauls", -1, -1, -1, "Centaur"},
};

// Compares the 12 vendor characters first, then family and model range. GenuineIntel, family 6,
// model 8 falls in the row 7 to 8 and is an "INTEL Pentium-III".
bool matches(const TModelNameEntry& entry, int family, int model, const char* vendor)
{
    return std::strncmp(vendor, entry.vendor, CPU_VENDOR_SIZE - 1) == 0 &&
           (entry.family == -1 || entry.family == family) &&
           (entry.firstModel == -1 || (model >= entry.firstModel && model <= entry.lastModel));
}

} // namespace

bool hasCpuid()
{
#if VELMORA_X86
    // On x86-64 CPUID always exists; on 32-bit x86 this tests the ID flag.
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

bool testInstruction(int feature)
{
#if VELMORA_X86
    switch (feature) {
    case CPU_FEATURE_MMX:
        // MMX shares its registers with the x87 unit; emms marks them empty again so that later
        // x87 arithmetic works.
        return runsWithoutFault([] { __asm__ volatile("pxor %%mm0, %%mm0\n\temms" ::: "mm0"); });
    case CPU_FEATURE_SSE:
        return runsWithoutFault([] { __asm__ volatile("xorps %%xmm0, %%xmm0" ::: "xmm0"); });
    case CPU_FEATURE_SSE2:
        return runsWithoutFault([] { __asm__ volatile("xorpd %%xmm0, %%xmm0" ::: "xmm0"); });
    case CPU_FEATURE_3DNOW:
        return runsWithoutFault([] { __asm__ volatile("pfrcp %%mm0, %%mm0\n\temms" ::: "mm0"); });
    default:
        return true;
    }
#else
    // None of the four extensions exists off x86.
    switch (feature) {
    case CPU_FEATURE_MMX:
    case CPU_FEATURE_SSE:
    case CPU_FEATURE_SSE2:
    case CPU_FEATURE_3DNOW:
        return false;
    default:
        return true;
    }
#endif
}

bool readCpuid(TCpuidReport& report)
{
#if VELMORA_X86
    if (!hasCpuid())
        return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    std::memcpy(report.vendor, &ebx, 4);
    std::memcpy(report.vendor + 4, &edx, 4);
    std::memcpy(report.vendor + 8, &ecx, 4);
    report.vendor[12] = '\0';
    __cpuid(1, eax, ebx, ecx, edx);
    report.signature = eax;
    report.flags = edx;
    __cpuid(0x80000000u, eax, ebx, ecx, edx);
    // Stays 0 when the extended leaf is not read, so 3DNow then counts as not reported.
    report.extendedFlags = 0;
    if (eax >= 0x80000000u) {
        __cpuid(0x80000001u, eax, ebx, ecx, edx);
        report.extendedFlags = edx;
    }
    return true;
#else
    (void)report;
    return false;
#endif
}

int decodeCpuFeatures(const TCpuidReport& report, TCpuInfo* info, bool (*runs)(int feature))
{
    // The row order is also the order in which `runs` is called; an extension that is not reported
    // is never tried.
    const struct {
        bool reported;
        int feature;
    } checks[] = {
        {(report.flags & kMmxBit) != 0, CPU_FEATURE_MMX},
        {(report.extendedFlags & k3DNowBit) != 0, CPU_FEATURE_3DNOW},
        {(report.flags & kSseBit) != 0, CPU_FEATURE_SSE},
        {(report.flags & kSse2Bit) != 0, CPU_FEATURE_SSE2},
    };
    int features = 0;
    int osSupport = 0;
    for (const auto& check : checks) {
        if (!check.reported)
            continue;
        // The bit is recorded before the trial. If MMX and SSE are reported but the SSE trial
        // faults, features is 1 + 2 = 3 and osSupport is 1.
        features |= check.feature;
        if (runs(check.feature))
            osSupport |= check.feature;
    }
    if (info) {
        *info = TCpuInfo{};
        info->features = features;
        info->osSupport = osSupport;
        info->family = static_cast<int32_t>((report.signature >> 8) & 0xf);
        if (info->family == kExtendedFamily)
            info->family = static_cast<int32_t>((report.signature >> 20) & 0xff) * 16 + kExtendedFamily;
        // A signature of 0x683 gives family 6, model 8 and stepping 3, one hexadecimal digit each.
        info->model = static_cast<int32_t>((report.signature >> 4) & 0xf);
        info->stepping = static_cast<int32_t>(report.signature & 0xf);
        // Only the 12 characters are copied; the terminating zero comes from clearing the whole
        // structure above.
        std::memcpy(info->vendor, report.vendor, CPU_VENDOR_SIZE - 1);
        getCpuModelName(info->family, info->model, info->vendor, info->modelName);
        info->knownFeatures = CPU_KNOWN_FEATURES;
    }
    return features;
}

int getCpuFeatures(TCpuInfo* info)
{
    // The report starts uninitialised and is used only after readCpuid has returned true.
    TCpuidReport report;
    if (!readCpuid(report))
        return 0;
    return decodeCpuFeatures(report, info, testInstruction);
}

void getCpuModelName(int family, int model, const char* vendor, char (&name)[CPU_MODEL_NAME_SIZE])
{
    const char* found = "Unknown";
    // The first matching row wins, so a broader row added to the table belongs after the narrower
    // ones.
    for (const TModelNameEntry& entry : kModelNames) {
        if (matches(entry, family, model, vendor)) {
            found = entry.name;
            break;
        }
    }
    std::strncpy(name, found, CPU_MODEL_NAME_SIZE - 1);
    name[CPU_MODEL_NAME_SIZE - 1] = '\0';
}
