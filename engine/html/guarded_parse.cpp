#include "engine/html/internal/guarded_parse.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32

namespace kestrane::html {

GumboOutput* GuardedParse(const GumboOptions& options, const char* text, std::size_t length) noexcept {
  return gumbo_parse_with_options(&options, text, length);
}

void AbandonParse() noexcept {
  std::fputs("kestrane: out of memory while parsing a page\n", stderr);
  std::abort();
}

}  // namespace kestrane::html

#else

#include <csetjmp>
#include <csignal>
#include <mutex>

namespace kestrane::html {
namespace {

// A failed assertion prints its message and raises SIGABRT in the thread that failed it. While a thread parses,
// the handler jumps back to where that thread started the parse: everything gumbo holds lives in the parse's own
// arena, which the caller drops, and glibc's abort holds no lock while the handler runs. Other threads, and
// aborts outside a parse, get the action that was there before.
thread_local sigjmp_buf* parseInProgress = nullptr;
struct sigaction previousAction {};

extern "C" void OnAbort(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* target = parseInProgress) {
    parseInProgress = nullptr;
    siglongjmp(*target, 1);
  }
  sigaction(SIGABRT, &previousAction, nullptr);
  if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
    previousAction.sa_sigaction(signal, info, context);
  } else if (previousAction.sa_handler != SIG_IGN && previousAction.sa_handler != SIG_DFL &&
             previousAction.sa_handler != nullptr) {
    previousAction.sa_handler(signal);
  }
  raise(SIGABRT);
}

void InstallHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = &OnAbort;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGABRT, &action, &previousAction);
  });
}

}  // namespace

GumboOutput* GuardedParse(const GumboOptions& options, const char* text, std::size_t length) noexcept {
  InstallHandler();
  sigjmp_buf target;
  // Nothing with a destructor lives between here and gumbo's frames, so the jump skips no clean-up.
  if (sigsetjmp(target, 1) != 0) return nullptr;
  parseInProgress = &target;
  GumboOutput* output = gumbo_parse_with_options(&options, text, length);
  parseInProgress = nullptr;
  return output;
}

void AbandonParse() noexcept {
  // The parse's frames are gumbo's C and the allocator's, none with anything to clean up, and everything they hold
  // lives in the parse's arena: jumping over them loses nothing.
  if (sigjmp_buf* target = parseInProgress) {
    parseInProgress = nullptr;
    siglongjmp(*target, 1);
  }
  std::fputs("kestrane: out of memory while parsing a page\n", stderr);
  std::abort();
}

}  // namespace kestrane::html

#endif
