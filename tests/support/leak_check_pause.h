// The sanitizer's leak check paused for what a scope allocates, for tests that make storage run out
// under a library that then keeps some of what it had made (Little CMS, the viewer's PDF library):
// those leaks are theirs, and not what such a test looks for. Without the leak check (a build without
// AddressSanitizer) it does nothing.
#ifndef LUMORA_TESTS_SUPPORT_LEAK_CHECK_PAUSE_H
#define LUMORA_TESTS_SUPPORT_LEAK_CHECK_PAUSE_H

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define LUMORA_LEAK_CHECK 1
#else
#define LUMORA_LEAK_CHECK 0
#endif

class Leak_check_pause {
public:
    // Paused only when `pause` is true, so that a loop can pause it for some of its rounds.
    explicit Leak_check_pause(bool pause = true) noexcept : paused_(pause)
    {
#if LUMORA_LEAK_CHECK
        if (paused_) {
            __lsan_disable();
        }
#endif
    }
    ~Leak_check_pause()
    {
#if LUMORA_LEAK_CHECK
        if (paused_) {
            __lsan_enable();
        }
#endif
    }
    Leak_check_pause(const Leak_check_pause&) = delete;
    Leak_check_pause& operator=(const Leak_check_pause&) = delete;

private:
    [[maybe_unused]] bool paused_;
};

#endif  // LUMORA_TESTS_SUPPORT_LEAK_CHECK_PAUSE_H
