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

}  // namespace pbz
