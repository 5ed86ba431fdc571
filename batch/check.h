// The check for scripts and CI: findings printed, compared with a baseline.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/program_model.h"
#include "scan/source_set.h"

namespace pbz {

struct CheckOptions {
  std::optional<std::string> Baseline;       // accepted findings
  std::optional<std::string> WriteBaseline;  // where to write the findings
  std::vector<std::string> Excludes;         // globs of printed paths without findings
  bool CodeClimate = false;                  // a Code Climate JSON array instead of lines
  ModelOptions Model;                        // the target the program is read for
  std::optional<std::string> ProjectFile;    // the .pbp file MAINFILE was, if it was one
};

// Runs the check on a collected program: prints the findings that the
// baseline does not accept (all of them without one), writes the baseline
// file when asked. Files that are no PureBasic source (binary data, UTF-16
// text) are left out, each include statement that reached one a finding.
// Returns the exit status: 0 no finding outside the baseline (or the
// baseline was written), 1 findings, 2 an unreadable baseline or an
// unwritable baseline file, or a baseline file that is a file of the
// program or read-only (refused before any work).
int RunCheck(const SourceCollection& collection, const CheckOptions& options, std::ostream& out,
             std::ostream& err);

// Why path cannot take a baseline: it exists and is neither a regular file
// nor a symbolic link to one, or the folder of a new file is missing.
// Nothing when it can.
std::optional<std::string> BaselineTargetFault(const std::string& path);
// False, after a message on err, when --write-baseline names a path that
// cannot take a baseline.
bool BaselineTargetUsable(const CheckOptions& options, std::ostream& err);

// A finding line with its line numbers left out ("PATH:LINE: " and the
// line of "first call at PATH:LINE"): what a baseline entry is matched by.
std::string BaselineKey(const std::string& findingLine);

// A path as the check prints it beside folder (the current one),
// PathShownFrom: relative to it, with "../" when the two share more than
// "/"; a relative path (relative to it already) in normal form.
std::string CheckPath(const std::string& path, const std::string& folder);

// A path (as opened: absolute or relative to currentFolder) as a baseline
// at baselineFile names it: relative to the baseline's folder, whatever the
// current folder, ".." where it lies outside.
std::string BaselinePath(const std::string& path, const std::string& baselineFile,
                         const std::string& currentFolder);

}  // namespace pbz
