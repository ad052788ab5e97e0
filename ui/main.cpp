#include "ui/merge_app.h"

int main(int argc, char** argv) { return kestrane::ui::MergeApp::Run(argc, argv); }
