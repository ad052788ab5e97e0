#pragma once

/// The engine's threads: how many cores a merge may use, how its threads are started, and the names that top, gdb
/// and perf show for them.

#include <cstddef>
#include <functional>
#include <new>
#include <thread>

namespace kestrane {

/// The cores this process may run on: those its CPU affinity allows (`taskset`, a container's cpuset), at least one.
unsigned UsableCores();

/// Starts `work` on a thread of its own. Throws std::system_error when the system has no thread to give (a thread
/// limit, or no room for its stack under a memory limit), as std::thread does; every caller has a way around it.
std::thread StartThread(std::function<void()> work);

/// Calls `work(i)` once for every i below `count`, on up to `threads` threads, the caller's among them, and returns
/// once every call is done. Work a thread that cannot start would have taken goes to the others. The first exception
/// a call throws is thrown here once every thread has stopped; the indexes not yet taken by then are skipped.
void ForEachIndex(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

/// For tests: the `n`th thread StartThread is asked for from now on (1 the next one) fails to start; 0 none.
void FailThreadStart(unsigned n);

namespace detail {
/// Destroys `object` with `destroy` when the calling thread ends; false when it cannot be kept.
bool KeepUntilThreadEnds(void* object, void (*destroy)(void*)) noexcept;
}  // namespace detail

/// The calling thread's own T (one for each Tag), made on first use and kept for the thread's next use until it
/// ends: what `thread_local T` gives, but for a thread_local with a destructor glibc must allocate to register its
/// clean-up, and ends the process when it cannot; this one throws std::bad_alloc instead, as any allocation.
template <typename T, typename Tag = T>
T& ThreadScratch() {
  thread_local T* object = nullptr;
  if (object == nullptr) {
    T* made = new T();
    if (!detail::KeepUntilThreadEnds(made, [](void* kept) { delete static_cast<T*>(kept); })) {
      delete made;
      throw std::bad_alloc();
    }
    object = made;
  }
  return *object;
}

/// Names the calling thread where the system keeps thread names (at most 15 characters are kept).
void NameThisThread(const char* name) noexcept;

}  // namespace kestrane
