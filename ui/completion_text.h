#pragma once

/// The message that ends a run: what was written, how long it took, and what the run could not do.

#include <QString>

#include <string>

#include "engine/job/merge_report.h"

namespace kestrane::ui {

/// The text for a run that ended with `report` after `seconds`; `contentsPage` is the run's contents page ("" in
/// multi-file mode), named first when it could not be read.
QString CompletionText(const MergeReport& report, qint64 seconds, const std::string& contentsPage);

}  // namespace kestrane::ui
