/*
 * Fills a Target from a project file's default target, and converts OS and CPU values to and from
 * their display and command words. ApplyProjectTarget reads the project and leaves the target
 * untouched when there is no project or no target in it. Otherwise it overwrites the format,
 * debugger and thread settings and adds constants keyed by a folded name. The remaining functions
 * are plain lookups, and unknown words parse to nothing.
 */
#include "model/target.h"

#include "core/text.h"
#include "scan/project_file.h"

namespace pbz {

void ApplyProjectTarget(const std::string& projectPath, Target& target) {
  const std::optional<Project> project = ReadProjectFile(projectPath);
  if (!project || !project->HasTarget) return;
  // Any format other than "dll" or "console", including an empty one, gives kExecutable.
  target.Format = project->Format == "dll"       ? ExecutableFormat::kDll
                  : project->Format == "console" ? ExecutableFormat::kConsole
                                                 : ExecutableFormat::kExecutable;
  target.Debugger = project->Debugger;
  target.Thread = project->Thread;
  // Entries without "=" are skipped, as are names left empty after trimming and stripping. A later
  // entry with the same folded name replaces an earlier one. For example, " #Size$ = 12" is stored
  // under the folded "Size" with the value " 12", because the value is not trimmed.
  for (const std::string& constant : project->Constants) {
    // "#X=1": the name without "#" and "$", letters folded.
    const std::size_t equals = constant.find('=');
    if (equals == std::string::npos) continue;
    std::string_view name =
        TrimTrailingBlanks(TrimLeadingBlanks(std::string_view(constant).substr(0, equals)));
    if (!name.empty() && name.front() == '#') name.remove_prefix(1);
    if (!name.empty() && name.back() == '$') name.remove_suffix(1);
    if (name.empty()) continue;
    target.Constants[FoldedAscii(name)] =
        std::string(std::string_view(constant).substr(equals + 1));
  }
}

// kLinux, and any value outside the listed cases, falls through to "Linux".
std::string_view OsName(TargetOs os) {
  switch (os) {
    case TargetOs::kWindows:
      return "Windows";
    case TargetOs::kMacOs:
      return "macOS";
    case TargetOs::kLinux:
      break;
  }
  return "Linux";
}

// kX64, and any value outside the listed cases, falls through to "x64".
std::string_view CpuName(TargetCpu cpu) {
  switch (cpu) {
    case TargetCpu::kX86:
      return "x86";
    case TargetCpu::kArm32:
      return "arm32";
    case TargetCpu::kArm64:
      return "arm64";
    case TargetCpu::kX64:
      break;
  }
  return "x64";
}

std::string TargetDescription(const Target& target) {
  return std::string(OsName(target.Os)) + " " + std::string(CpuName(target.Cpu));
}

// Case is ignored through FoldedAscii, so "Linux" and "LINUX" both give kLinux.
std::optional<TargetOs> ParseOs(std::string_view word) {
  const std::string w = FoldedAscii(word);
  if (w == "linux") return TargetOs::kLinux;
  if (w == "windows") return TargetOs::kWindows;
  if (w == "macos") return TargetOs::kMacOs;
  return std::nullopt;
}

std::optional<TargetCpu> ParseCpu(std::string_view word) {
  const std::string w = FoldedAscii(word);
  if (w == "x86") return TargetCpu::kX86;
  if (w == "x64") return TargetCpu::kX64;
  if (w == "arm32") return TargetCpu::kArm32;
  if (w == "arm64") return TargetCpu::kArm64;
  return std::nullopt;
}

}  // namespace pbz
