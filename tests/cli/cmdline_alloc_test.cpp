// The option parser when memory runs out: every allocation of a parse is
// made to fail in turn. This program replaces the C allocator with a
// counting one, so it is left out of the sanitizer builds, whose own
// allocators must stay in place.
#include "cmdline.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define COUNTING_ALLOCATOR 1

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
long allocations_left = -1;  // -1: never fail
long live_blocks = 0;

bool allocation_fails() {
    if (allocations_left < 0) {
        return false;
    }
    if (allocations_left == 0) {
        return true;
    }
    --allocations_left;
    return false;
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
    if (allocation_fails()) {
        return nullptr;
    }
    void* p = __libc_malloc(size);
    live_blocks += p != nullptr;
    return p;
}
void* calloc(size_t count, size_t size) {
    if (allocation_fails()) {
        return nullptr;
    }
    void* p = __libc_calloc(count, size);
    live_blocks += p != nullptr;
    return p;
}
void* realloc(void* old, size_t size) {
    if (allocation_fails()) {
        return nullptr;
    }
    void* p = __libc_realloc(old, size);
    live_blocks += (old == nullptr && p != nullptr);
    return p;
}
void free(void* p) {
    live_blocks -= p != nullptr;
    __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    live_blocks += p != nullptr;
    return p;
}
void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    *out = memalign(alignment, size);
    return *out != nullptr ? 0 : 12;
}
}
#endif

namespace {

const cmdline_option table[] = {
    {'v', CMDLINE_NO_ARGUMENT, "verbose"},
    {'b', CMDLINE_REQUIRED, "block"},
    {0, 0, nullptr},
};

TEST(CmdlineAllocation, EveryFailingAllocationIsReported) {
#if COUNTING_ALLOCATOR
    std::vector<std::string> args = {"trelvo", "-vb", "8", "one", "--block=3", "two", "three"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    const int32_t argc = static_cast<int32_t>(argv.size());
    // result, two arrays, two argument copies, three positional copies
    constexpr long allocations = 8;
    for (long fail_at = 0; fail_at <= allocations; ++fail_at) {
        SCOPED_TRACE(fail_at);
        const long live_before = live_blocks;
        allocations_left = fail_at;
        cmdline_result* result = cmdline_parse(argc, argv.data(), table, cmdline_make_style(1, true));
        allocations_left = -1;
        if (fail_at == 0) {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(live_blocks, live_before);
            continue;
        }
        ASSERT_NE(result, nullptr);
        if (fail_at == allocations) {
            EXPECT_EQ(result->error, nullptr);
            EXPECT_EQ(result->option_count, 3);
            EXPECT_EQ(result->positional_count, 3);
        } else {
            // The fixed text, never an allocated copy; what was filled
            // before the failure stays and is released with the result.
            EXPECT_EQ(result->error, cmdline_out_of_memory);
            EXPECT_STREQ(result->error, "Out of memory");
            EXPECT_LE(result->option_count, 3);
            EXPECT_LE(result->positional_count, 3);
            EXPECT_LT(result->option_count + result->positional_count, 6);
        }
        cmdline_free(result);
        EXPECT_EQ(live_blocks, live_before);
    }
#else
    GTEST_SKIP() << "the sanitizers keep their own allocator";
#endif
}

}  // namespace
