#include "engine/platform/temporary_files.h"
#include "ui/merge_app.h"

int main(int argc, char** argv) {
  // A window ended by a signal during a run leaves no temporary file behind.
  kestrane::RemoveTemporaryFilesOnSignals();
  return kestrane::ui::MergeApp::Run(argc, argv);
}
