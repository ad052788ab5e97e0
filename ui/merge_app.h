#pragma once

/// The application start: the main window, run modally; the program ends with it.

namespace kestrane::ui {

class MergeApp final {
 public:
  /// Runs the program and returns its exit code. Without a display it says so and returns 1.
  static int Run(int argc, char** argv);
};

}  // namespace kestrane::ui
