#pragma once

/// Whole merge runs over a small manual that the fuzz input describes, with a secret planted beside the manual.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrane::fuzz {

/// Builds the manual the input describes in a fresh folder, next to a folder of secrets it links and points at,
/// and merges it in every mode and option set, each twice. Aborts with a message on stderr when a run crashes,
/// gives a result other than 0 or 1, writes a file with a secret's bytes in it (plain or base64), writes or
/// changes a file other than the merged file and its CSS file, writes other bytes the second time, or writes a
/// merged file that does not parse. KESTRANE_RUN_FUZZER_ALLOW_SECRET=1 in the environment lets secrets through.
void RunManualMerges(const std::uint8_t* data, std::size_t size);

/// The manual an input describes, as a listing: one line per file or symbolic link, then the file's text. For
/// reading a finding.
std::string DescribeManual(const std::uint8_t* data, std::size_t size);

}  // namespace kestrane::fuzz
