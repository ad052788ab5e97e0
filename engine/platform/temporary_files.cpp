#include "engine/platform/temporary_files.h"

#include <array>
#include <atomic>
#include <cstring>

#include <csignal>

#ifdef _WIN32
#include <cstdio>
#include <cstdlib>
#else
#include <unistd.h>
#endif

namespace kestrane {

namespace {

// A slot is free (0), being filled or emptied (1), or holds a path (2). The path is copied in before the slot says
// so, and a signal handler only ever reads slots in state 2.
struct Slot {
  std::atomic<int> state{0};
  char path[4096];
};

std::array<Slot, 64> slots;

}  // namespace

void TrackTemporaryFile(const std::string& path) {
  if (path.size() >= sizeof(Slot::path)) return;
  for (Slot& slot : slots) {
    int free = 0;
    if (!slot.state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(2);
    return;
  }
}

void ForgetTemporaryFile(const std::string& path) {
  for (Slot& slot : slots) {
    int held = 2;
    if (slot.state.load() != 2 || std::strcmp(slot.path, path.c_str()) != 0) continue;
    if (slot.state.compare_exchange_strong(held, 1)) slot.state.store(0);
    return;
  }
}

void RemoveTemporaryFiles() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load() != 2) continue;
#ifdef _WIN32
    std::remove(slot.path);
#else
    ::unlink(slot.path);
#endif
  }
}

namespace {

extern "C" void OnEndingSignal(int signal) {
  RemoveTemporaryFiles();
#ifdef _WIN32
  std::_Exit(128 + signal);
#else
  ::_exit(128 + signal);
#endif
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
#ifdef _WIN32
  std::signal(SIGINT, &OnEndingSignal);
  std::signal(SIGTERM, &OnEndingSignal);
#else
  struct sigaction action {};
  action.sa_handler = &OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
#endif
}

}  // namespace kestrane
