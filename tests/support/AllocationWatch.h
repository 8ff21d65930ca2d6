#pragma once
// Largest single heap allocation and peak heap size while a watch is alive,
// through the sanitizer allocator's hooks: exact where the tests run under
// AddressSanitizer (CI), unavailable (and skipped by its callers) elsewhere.
// With a limit, the first allocation that takes the heap past it aborts the
// process with a message, before the memory is ever touched.

#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
}

class AllocationWatch {
public:
    explicit AllocationWatch(size_t abortAbove = 0) {
        if (!available()) return;
        state().limit = abortAbove;
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
        (void)installed;
        state().largest = 0;
        state().start = __sanitizer_get_current_allocated_bytes();
        state().peak = state().start;
        state().active = true;
    }
    ~AllocationWatch() { state().active = false; }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static bool available() {
        return __sanitizer_install_malloc_and_free_hooks != nullptr && __sanitizer_get_current_allocated_bytes != nullptr;
    }
    size_t largestAllocation() const { return state().largest; }
    // Peak heap size above what was allocated when the watch started.
    size_t peakGrowth() const { return state().peak - state().start; }

private:
    struct State {
        bool active = false;
        size_t largest = 0, start = 0, peak = 0, limit = 0;
    };
    static State& state() {
        static State s;
        return s;
    }
    static void onMalloc(const volatile void*, size_t size) {
        State& s = state();
        if (!s.active) return;
        if (size > s.largest) s.largest = size;
        size_t now = __sanitizer_get_current_allocated_bytes();
        if (now > s.peak) s.peak = now;
        if (s.limit && (size > s.limit || s.peak - s.start > s.limit)) {
            s.active = false;
            fprintf(stderr, "AllocationWatch: %zu bytes in one allocation, %zu in all: over the limit of %zu\n",
                    size, s.peak - s.start, s.limit);
            abort();
        }
    }
    static void onFree(const volatile void*) {}
};
