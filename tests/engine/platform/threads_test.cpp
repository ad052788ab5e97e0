#include "engine/platform/threads.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

// Every index is worked on once, whatever the threads asked for, also when some of them cannot start.
TEST(ThreadsTest, EachIndexIsWorkedOnceOnTheThreadsThereAre) {
  struct Case {
    std::size_t count;
    unsigned threads;
    unsigned failingStart;  // FailThreadStart's argument
  };
  for (const Case& c : {Case{0, 4, 0}, Case{1, 4, 0}, Case{100, 1, 0}, Case{100, 8, 0}, Case{100, 8, 1},
                        Case{100, 8, 3}, Case{5, 0, 0}}) {
    SCOPED_TRACE("count " + std::to_string(c.count) + ", threads " + std::to_string(c.threads) + ", failing start " +
                 std::to_string(c.failingStart));
    std::vector<std::atomic<int>> calls(c.count);
    FailThreadStart(c.failingStart);
    ForEachIndex(c.count, c.threads, [&](std::size_t i) { ++calls[i]; });
    FailThreadStart(0);
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(calls[i].load(), 1) << "index " << i;
  }
}

// A call that throws ends the work: the exception reaches the caller once every thread has stopped.
TEST(ThreadsTest, AFailingCallIsThrownToTheCaller) {
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::atomic<int> running{0};
    EXPECT_THROW(ForEachIndex(1000, threads,
                              [&](std::size_t i) {
                                ++running;
                                if (i == 10) throw std::runtime_error("index 10");
                                --running;
                              }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 1);  // the call that threw, and no other still under way
  }
}

}  // namespace
}  // namespace kestrane
