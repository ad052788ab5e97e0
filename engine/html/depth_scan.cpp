/*
 * Wraps the one-shot DepthScan, whose Run moves its result out, in plain functions.
 */
#include "engine/html/internal/depth_scan.h"

#include "engine/html/internal/depth_scan_model.h"

namespace kestrane::html {

// The scan stops once its depth exceeds stopAbove.
MarkupScan ScanMarkup(std::string_view utf8Text, std::size_t stopAbove) {
  return scan::DepthScan(utf8Text, stopAbove).Run();
}

std::size_t EstimateTreeDepth(std::string_view utf8Text, std::size_t stopAbove) {
  return ScanMarkup(utf8Text, stopAbove).depth;
}

}  // namespace kestrane::html
