// The source set: the main file and every file reached through include
// statements, breadth-first, one entry per include statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/file_identity.h"
#include "scan/line_finder.h"
#include "scan/source_file.h"

namespace pbz {

inline constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

// The lines of a file that hold a listing's needles, found while the
// collection read the file, with nothing else of it kept: Text holds those
// lines alone, each ended by LF, and Lines point into it (their numbers and
// the line count are the file's). For the one listing that follows.
struct FoundLines {
  std::string NeedlesKey;  // Needles::Key of the needles looked for
  SharedText Text;         // nothing when the collection could not read the file
  CandidateLines Lines;
};

struct SourceFileEntry {
  std::string Path;        // as opened (absolute or relative to the working folder), NormalPath
  std::string IncludedBy;  // file-name part of the including file's Path; empty for the main file
  std::int64_t IncludeLine = 0;    // line of the include statement; 0 for the main file
  std::size_t Parent = kNoParent;  // index of the including entry in the set
  bool IncludedOnce = false;       // made by XIncludeFile
  // The file's text as the collection read it, when it was asked to keep
  // it: the next listing takes it instead of reading the file again (and
  // lets go of it as it goes, so it is mutable in a set the listing only
  // reads). Empty otherwise.
  mutable SharedText Text = nullptr;
  // The lines a listing needs, when the collection was asked to find them
  // instead of keeping the text (shared by the entries of one file).
  mutable std::shared_ptr<const FoundLines> Found = nullptr;
};

using SourceSet = std::vector<SourceFileEntry>;

// Upper bound on the number of entries; a set that would grow beyond it (an
// include graph that multiplies, say a chain of files each including the
// next twice) is cut there.
inline constexpr std::size_t kMaxSourceSetEntries = 200000;

// A file the collection could not read, or the bound cutting the set.
struct SourceProblem {
  std::string Path;        // empty for the bound
  std::string IncludedBy;  // file-name part of the including file; empty for the main file
  std::int64_t IncludeLine = 0;
  std::string Reason;
};

struct SourceSetOptions {
  std::string PureBasicHome;  // with a trailing "/"
  // When given, receives every unreadable file (once per path) and the bound.
  std::vector<SourceProblem>* Problems = nullptr;
};

// What became of one include statement that the collection reached (or of
// the main file): a row of the "Source files" listing.
struct IncludeRecord {
  std::int64_t Line = 0;   // of the include statement; 0 for the main file
  std::string Statement;   // the statement as written; empty for the main file
  std::string IncludedBy;  // file-name part of the including file; the main file's own name
  std::string Path;        // as found, or as given when it was not found; NormalPath
  // Why the file was not read ("not found", "include cycle: not scanned
  // again", "already included: main.pb line 4", ...); empty when it was.
  std::string NotRead;
  // The file could not be read (not a cycle, not a repeated XIncludeFile).
  bool Missing = false;
  // The set entry the statement made; kNoParent for a dropped one.
  std::size_t Entry = kNoParent;
};

struct SourceCollection {
  SourceSet Set;
  // Every include statement reached, in collection order, with the
  // XIncludeFile statements that were dropped where their entries stood.
  std::vector<IncludeRecord> Includes;
  // Unreadable files (once per path, in set order) and the bound.
  std::vector<SourceProblem> Problems;
  // Distinct include paths that could not be read (main file not counted).
  std::size_t MissingIncludes = 0;
};

// keepTexts: every readable entry keeps the text the collection read
// (entries of one file share it), for the listings that run right after.
SourceCollection CollectSources(const std::string& mainFile, const std::string& pureBasicHome,
                                bool keepTexts = false);
// A text that stands for a file on disk (an editor's unsaved text), known by
// the identity of the file.
struct UnsavedText {
  FileIdentity File;
  SharedText Text;
};
// Keeps every text, as keepTexts does; a file with an unsaved text is read
// (its include statements, its constants, the kept text) from that text.
SourceCollection CollectSources(const std::string& mainFile, const std::string& pureBasicHome,
                                const std::vector<UnsavedText>& unsaved);
// For a listing that reads each file once and looks only at the lines that
// hold these needles: every readable entry keeps those lines (Found), found
// while the collection has the text at hand, and no text is held longer than
// it takes to scan it.
SourceCollection CollectSources(const std::string& mainFile, const std::string& pureBasicHome,
                                const Needles& linesFor);
// The set alone; options.Problems receives the problems.
SourceSet CollectSourceSet(const std::string& mainFile, const SourceSetOptions& options);

// The Path of the first entry whose file-name part equals name, letters A-Z
// compared without case; nothing when none does.
std::optional<std::string> FindSourceByFileName(const SourceSet& set, std::string_view name);

// The chain of include-statement lines from the main file down to entry, for
// comparing positions in compile order.
std::vector<std::int64_t> IncludeChain(const SourceSet& set, std::size_t entry);

}  // namespace pbz
