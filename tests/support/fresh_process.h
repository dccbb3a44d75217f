// Death tests whose child must start from a fresh process: state read once (the log threshold),
// counters from zero.
#ifndef QAE_TEST_FRESH_PROCESS_H
#define QAE_TEST_FRESH_PROCESS_H

#include <gtest/gtest.h>

// Natively the test binary starts itself again for the child ("threadsafe"). Under a user-mode
// emulator it cannot, since the kernel does not know the foreign binary's format; there the child
// is forked ("fast"), and as ctest runs each case in a process of its own, nothing in the parent
// has touched that state yet.
inline void UseFreshProcessDeathTests()
{
#ifdef QAE_TEST_NO_REEXEC
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}

#endif
