// The check for scripts and CI: findings printed, compared with a baseline.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scan/source_set.h"

namespace pbz {

struct CheckOptions {
  std::optional<std::string> Baseline;       // accepted findings
  std::optional<std::string> WriteBaseline;  // where to write the findings
  std::vector<std::string> Excludes;         // globs of paths without findings
  bool CodeClimate = false;                  // a Code Climate JSON array instead of lines
};

// Runs the check on a collected program: prints the findings that the
// baseline does not accept (all of them without one), writes the baseline
// file when asked. Returns the exit status: 0 no finding outside the
// baseline (or the baseline was written), 1 findings, 2 an unreadable
// baseline or an unwritable baseline file.
int RunCheck(const SourceCollection& collection, const CheckOptions& options, std::ostream& out,
             std::ostream& err);

// A finding line with its line numbers left out ("PATH:LINE: " and the
// line of "first call at PATH:LINE"): what a baseline entry is matched by.
std::string BaselineKey(const std::string& findingLine);

// A path as the check prints it: relative to folder when it lies below it,
// without "." components and without empty ones ("a//b").
std::string CheckPath(const std::string& path, const std::string& folder);

}  // namespace pbz
