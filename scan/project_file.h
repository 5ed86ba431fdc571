// PureBasic project files (.pbp): the XML the IDE writes for a program made
// of many files. Only the program's main source is wanted from them, so that
// the tool scans from the top whether it is started on the project itself or
// on any file of the project open in the IDE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pbz {

// Elements nested deeper than this make a document unreadable (the IDE
// writes four levels); it bounds the reader's work on hostile files.
inline constexpr std::size_t kMaxProjectNesting = 256;

struct Project {
  // The value of the inputfile element of the default target (the first
  // target with default="1", else the first target); empty when that target
  // has none or there is no target.
  std::string InputFile;
  // The name of every file element, in document order, entities decoded,
  // otherwise as written: relative to the project's folder, "\" and all.
  std::vector<std::string> Files;
  // What the default target says about how it is compiled: whether there is
  // such a target, the exe attribute of its format element ("" when none:
  // a normal executable), its options debug="1" and thread="1", and the
  // values of its enabled constants ("#X=1").
  bool HasTarget = false;
  std::string Format;
  bool Debugger = false;
  bool Thread = false;
  std::vector<std::string> Constants;
};

// The project at path, read and parsed; nothing when it cannot be read or is
// no project.
std::optional<Project> ReadProjectFile(const std::string& path);

// The project xml describes. Nothing when xml is not well-formed XML as far
// as this reader checks (unclosed or mismatched tags, bad attributes, unknown
// entities, no root or more than one, nesting beyond kMaxProjectNesting), or
// when its root is not a "project" element in the PureBasic namespace.
std::optional<Project> ParseProject(std::string_view xml);

// Whether path ends in ".pbp", letters A-Z compared without case.
bool IsProjectFileName(std::string_view path);

// The main source file of the project projectPath names: its input file
// joined to the project's folder (an absolute one kept as it is) and found the
// way PathLookup finds include names; the joined name when nothing is found,
// for the caller to report as unreadable; in NormalPath form. Nothing when
// projectPath does not end in .pbp, cannot be read, is no project or names no
// input file: it is then an ordinary source file.
std::optional<std::string> ProjectMainSource(const std::string& projectPath);

// The files a project lists (its file elements), each found as its main
// source is; those that are found, in document order. Nothing when
// projectPath is no project.
std::vector<std::string> ProjectListedFiles(const std::string& projectPath);

// The file to scan from when the PureBasic IDE starts the tool on passedFile
// with projectEnv the value of PB_TOOL_Project (empty when it is not set).
// A .pbp file with an input file stands for its main source. Otherwise, when
// projectEnv names a project with an input file and passedFile is that
// project's main source or one of its listed files (compared as files, not
// as names, so any spelling or link counts), the project's main source.
// Otherwise passedFile as it is.
std::string MainFileForTool(const std::string& passedFile, const std::string& projectEnv);

// A project found for a file started without it.
struct ProjectOfFile {
  std::string ProjectPath;  // the .pbp file
  std::string MainSource;   // its main source, as ProjectMainSource finds it
};

// How many folders above a file's own FindProjectOfFile looks in, and how
// many .pbp files it reads in one folder at most.
inline constexpr int kProjectFolderLevels = 3;
inline constexpr std::size_t kMaxProjectsPerFolder = 64;
// Larger .pbp files are passed over.
inline constexpr std::uint64_t kMaxProjectFileBytes = 4 * 1024 * 1024;

// The project a file belongs to: the first .pbp file (by name, in the file's
// own folder, then in each of the kProjectFolderLevels folders above it)
// that is a project with an input file and lists the file among its files
// or as its main source (compared as files, so any spelling or link
// counts). Nothing when none does or the file does not exist.
std::optional<ProjectOfFile> FindProjectOfFile(const std::string& file);

}  // namespace pbz
