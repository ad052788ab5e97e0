#include "engine/platform/threads.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include <thread>

namespace kestrane {
namespace {

#ifdef __linux__
// A merge started under `taskset -c 0` (or in a container given one core) runs one loader, not one per core of the
// machine.
TEST(ThreadsTest, UsableCoresFollowTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&before)));

  std::thread pinned([&] {
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(UsableCores(), 1u);
  });
  pinned.join();
}

TEST(ThreadsTest, AThreadCarriesItsName) {
  std::thread named([] {
    NameThisThread("kestrane-load");
    char name[16] = {};
    ASSERT_EQ(pthread_getname_np(pthread_self(), name, sizeof name), 0);
    EXPECT_STREQ(name, "kestrane-load");
  });
  named.join();
}
#endif

TEST(ThreadsTest, ThereIsAlwaysACore) { EXPECT_GE(UsableCores(), 1u); }

}  // namespace
}  // namespace kestrane
