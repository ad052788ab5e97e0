# The engine's stages, bottom first: each folder is a static library that links only folders before it, and its
# units include only headers of its own folder, of folders before it, and engine/html's public ones. CMake adds the
# folders in this order, and tests/layers_check.cmake fails on an include that points up it.
set(KESTRANE_ENGINE_LAYERS
  markup    # quick readers of text and markup, no parse
  platform  # threads, same file, paths, temporary files, file access, resident memory
  store     # the body's text stores
  job       # request, job, observer, report, the manual's scope
  load      # reading, parsing and cleaning the pages
  plan      # the merge plan, page discovery
  document  # the merged document and its writing
  run       # the run loop, the three ways, the worker, the checks before a run
)
