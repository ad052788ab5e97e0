#include "engine/platform/threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace kestrane {

unsigned UsableCores() {
#ifdef __linux__
  // The machine's count ignores the affinity mask: a merge started on two of fifteen cores would run fifteen
  // loaders on two.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

std::atomic<unsigned> startsBeforeFailure{0};

}  // namespace

std::thread StartThread(std::function<void()> work) {
  // Counts down to the start asked to fail; 0 stays 0.
  unsigned left = startsBeforeFailure.load();
  while (left != 0 && !startsBeforeFailure.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) throw std::system_error(EAGAIN, std::generic_category(), "cannot start a thread");
  return std::thread(std::move(work));
}

void FailThreadStart(unsigned n) { startsBeforeFailure.store(n); }

void ForEachIndex(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto take = [&] {
    try {
      for (std::size_t i; !failed.load() && (i = next.fetch_add(1)) < count;) work(i);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureLock);
      if (!failed.exchange(true)) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(threads == 0 ? 1 : threads, count) - (count == 0 ? 0 : 1);
  try {
    helpers.reserve(wanted);  // before any thread starts: a thread once started must be joined
    while (helpers.size() < wanted) helpers.push_back(StartThread(take));
  } catch (...) {
    // No thread to be had (or no room to note one): the threads started so far, and this one, take every index.
  }
  take();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

namespace detail {

#ifdef _WIN32

bool KeepUntilThreadEnds(void* object, void (*destroy)(void*)) noexcept {
  struct Kept {
    std::vector<std::pair<void*, void (*)(void*)>> objects;
    ~Kept() {
      for (auto& [kept, destroyKept] : objects) destroyKept(kept);
    }
  };
  try {
    thread_local Kept kept;
    kept.objects.emplace_back(object, destroy);
    return true;
  } catch (...) {
    return false;
  }
}

#else

namespace {

// A fixed table in each thread's static storage, emptied by a pthread key's destructor: neither needs memory
// when a thread first keeps an object (the first keys' values live in the thread's descriptor).
struct KeptObjects {
  struct Entry {
    void* object;
    void (*destroy)(void*);
  };
  Entry entries[32];
  unsigned count;
};
thread_local KeptObjects keptObjects;

pthread_key_t ThreadEndKey(bool& made) {
  static pthread_key_t key;
  static const bool created = pthread_key_create(&key, [](void* table) {
                                auto* kept = static_cast<KeptObjects*>(table);
                                while (kept->count > 0) {
                                  const KeptObjects::Entry entry = kept->entries[--kept->count];
                                  entry.destroy(entry.object);
                                }
                              }) == 0;
  made = created;
  return key;
}

}  // namespace

bool KeepUntilThreadEnds(void* object, void (*destroy)(void*)) noexcept {
  KeptObjects& kept = keptObjects;
  if (kept.count == std::size(kept.entries)) return false;
  bool made = false;
  const pthread_key_t key = ThreadEndKey(made);
  if (!made) return false;
  if (kept.count == 0 && pthread_setspecific(key, &kept) != 0) return false;
  kept.entries[kept.count++] = {object, destroy};
  return true;
}

#endif

}  // namespace detail

void NameThisThread(const char* name) noexcept {
#ifdef __linux__
  pthread_setname_np(pthread_self(), name);
#else
  (void)name;
#endif
}

}  // namespace kestrane
