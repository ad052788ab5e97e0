/*
 * Gathers the arguments and what is known of the terminal, then returns RunCli's result as the
 * exit code.
 */
#include <iostream>

#include "cli/cli_command.h"
#include "engine/platform/temporary_files.h"

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
  kestrane::RemoveTemporaryFilesOnSignals();
  kestrane::cli::Terminal terminal;
#ifndef _WIN32
  terminal.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  struct winsize size {};
  // A terminal that reports zero columns keeps the default width.
  if (terminal.errIsTerminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    terminal.width = size.ws_col;
#endif
  return kestrane::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, terminal);
}
