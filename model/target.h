// What the program is compiled for: the values CompilerIf conditions read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pbz {

enum class TargetOs : std::uint8_t { kLinux, kWindows, kMacOs };
enum class TargetCpu : std::uint8_t { kX86, kX64, kArm32, kArm64 };
enum class ExecutableFormat : std::uint8_t { kExecutable, kConsole, kDll };

struct Target {
  TargetOs Os = TargetOs::kLinux;
  TargetCpu Cpu = TargetCpu::kX64;
  std::optional<std::int64_t> CompilerVersion;  // 620 for 6.20
  // Known only from a project's default target.
  std::optional<ExecutableFormat> Format;
  std::optional<bool> Debugger;
  std::optional<bool> Thread;
  // Constants set from outside the source (a project's <constants>), keyed
  // by the name without "#", letters folded, with their expression.
  std::map<std::string, std::string> Constants;
};

// What a project's default target says: executable format, debugger and
// thread options, constants. Nothing changes when path is no project.
void ApplyProjectTarget(const std::string& projectPath, Target& target);

// "Linux x64", "Windows x86", "macOS arm64".
std::string TargetDescription(const Target& target);
std::string_view OsName(TargetOs os);
std::string_view CpuName(TargetCpu cpu);
// "windows", "linux", "macos" (any letter case); nothing for other words.
std::optional<TargetOs> ParseOs(std::string_view word);
// "x86", "x64", "arm32", "arm64".
std::optional<TargetCpu> ParseCpu(std::string_view word);

}  // namespace pbz
