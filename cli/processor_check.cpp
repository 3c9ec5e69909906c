// The processor check of the tuned builds (trelvo, trelvo-noworkers).
//
// Those programs are compiled for processors with AVX2, BMI2 and MOVBE, and
// the compiler may use these instructions anywhere in their code, main and
// static initialisers included. On a processor without them the program
// would die of an illegal instruction, possibly after it had created its
// output. This file is compiled without the tuning flags, and its check
// runs from the executable's pre-initialisation array: before every
// initialiser and constructor of the program and before main. On a
// processor that lacks an extension it prints one line naming what is
// missing and exits with status 1, having opened no file.
//
// Nothing here may rely on the C or C++ streams, which are not set up yet:
// the message goes to standard error with write(2).
#include <cpuid.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr unsigned leaf1_ecx_movbe = 1u << 22;
constexpr unsigned leaf1_ecx_osxsave = 1u << 27;
constexpr unsigned leaf1_ecx_avx = 1u << 28;
constexpr unsigned leaf7_ebx_avx2 = 1u << 5;
constexpr unsigned leaf7_ebx_bmi2 = 1u << 8;
// XCR0: the system saves and restores the SSE (bit 1) and AVX (bit 2)
// register state, without which AVX instructions fault.
constexpr uint64_t xcr0_sse_avx = 0x6;

// A fixed-size text built without the library.
struct line {
    char text[256];
    size_t length = 0;

    void add(const char* s) {
        for (; *s != '\0' && length < sizeof text; ++s) {
            text[length++] = *s;
        }
    }
};

__attribute__((no_sanitize("address", "undefined", "thread"))) uint64_t read_xcr0() {
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}

__attribute__((no_sanitize("address", "undefined", "thread"))) void check_processor(int, char**, char**) {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx1 = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx1, &edx) == 0) {
        ecx1 = 0;
    }
    unsigned ebx7 = 0;
    unsigned ecx7 = 0;
    unsigned edx7 = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx7, &ecx7, &edx7) == 0) {
        ebx7 = 0;
    }
    const bool avx_state =
        (ecx1 & leaf1_ecx_osxsave) != 0 && (read_xcr0() & xcr0_sse_avx) == xcr0_sse_avx;
    const bool avx2_present = (ecx1 & leaf1_ecx_avx) != 0 && (ebx7 & leaf7_ebx_avx2) != 0;

    line message;
    message.add("Error: This build of trelvo needs a processor with AVX2, BMI2 and MOVBE; missing here: ");
    const size_t list_start = message.length;
    const auto lacks = [&message, list_start](const char* name) {
        message.add(message.length == list_start ? "" : ", ");
        message.add(name);
    };
    if (!avx2_present) {
        lacks("AVX2");
    } else if (!avx_state) {
        lacks("AVX2 (not enabled by the system)");
    }
    if ((ebx7 & leaf7_ebx_bmi2) == 0) {
        lacks("BMI2");
    }
    if ((ecx1 & leaf1_ecx_movbe) == 0) {
        lacks("MOVBE");
    }
    if (message.length == list_start) {
        return;
    }
    message.add(". Use trelvo-baseline, which runs on any x86-64 processor.\n");
    for (size_t done = 0; done < message.length;) {
        const ssize_t wrote = write(STDERR_FILENO, message.text + done, message.length - done);
        if (wrote <= 0) {
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    _exit(1);
}

}  // namespace

// The dynamic loader (or, in a static program, the C library's start-up)
// calls the entries of this array before any other initialiser.
__attribute__((section(".preinit_array"), used)) void (*const trelvo_processor_check_entry)(int, char**, char**) =
    check_processor;
