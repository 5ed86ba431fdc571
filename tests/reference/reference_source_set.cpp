// The source set collected as plainly as its rules read: every entry's file
// read again, every include followed (no shortcut for repeated
// XIncludeFile), the compile order walked recursively, whole rounds repeated
// until the constants settle.
#include "reference/reference_source_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>

#include "core/paths.h"
#include "core/text.h"
#include "scan/include_statement.h"
#include "scan/path_lookup.h"
#include "scan/source_file.h"

namespace pbz::reference {

namespace {

// A regular file is keyed by device and inode, so two spellings of the same file match. Anything
// else, or a failed stat, falls back to "path:" plus the path.
std::string FileKey(const std::string& path) {
  struct stat info {};
  if (!IsRegularFile(path) || ::stat(path.c_str(), &info) != 0) return "path:" + path;
  return "file:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// One include statement, with the 1-based line it stands on.
struct Statement {
  std::int64_t Line;
  IncludeKind Kind;
  std::string Argument, Text;
};

std::vector<Statement> IncludesOf(const std::string& content) {
  std::vector<Statement> out;
  LineSplitter lines(content);
  std::string_view line;
  std::vector<IncludeStatement> found;
  for (std::int64_t number = 1; lines.Next(line); ++number) {
    FindIncludeStatements(TrimLeadingBlanks(line), found);
    for (const IncludeStatement& s : found) {
      out.push_back({number, s.Kind, std::string(s.Argument), std::string(s.Text)});
    }
  }
  return out;
}

// A collected file with its include statement text, its identity key, whether it could be read and
// why not, and whether it repeats one of its ancestors.
struct Entry {
  SourceFileEntry Set;
  std::string Statement;
  std::string Key;
  bool Readable = false;
  bool Cycle = false;
  std::string Reason;
};

// Bound is set when the entry limit stopped the collection.
struct PlainRound {
  std::vector<Entry> Entries;
  std::optional<IncludeRecord> Bound;
};

// Works breadth first: the cursor walks the list while includes are appended to its end, and each
// entry records its parent's index, which is always smaller than its own.
PlainRound Collect(const std::string& mainFile, const std::string& home,
                   const UserConstants& constants) {
  PlainRound round;
  // Every path in its one shown form.
  round.Entries.push_back(
      {SourceFileEntry{NormalPath(mainFile), {}, 0, kNoParent, false}, {}, {}, false, false, {}});
  // Declared outside the cursor loop, so an IncludePath seen in one file still applies to files
  // read after it.
  std::string includeFolder;
  for (std::size_t cursor = 0; cursor < round.Entries.size(); ++cursor) {
    Entry& entry = round.Entries[cursor];
    ReadError error;
    const std::optional<std::string> content = ReadSourceFile(entry.Set.Path, &error);
    entry.Key = FileKey(entry.Set.Path);
    entry.Readable = content.has_value();
    entry.Reason = error.Reason;
    if (!content) continue;
    // Walks the parents up to the main file; a file matching any ancestor's key stays listed, but
    // its includes are not followed.
    for (std::size_t up = entry.Set.Parent; up != kNoParent; up = round.Entries[up].Set.Parent) {
      if (round.Entries[up].Key == entry.Key) entry.Cycle = true;
    }
    if (entry.Cycle) continue;
    const std::string path = entry.Set.Path;
    const std::string folder(FolderPart(path));
    const IncludeConstants known{home, folder, &constants};
    for (const Statement& s : IncludesOf(*content)) {
      if (s.Kind == IncludeKind::kIncludePath) {
        const IncludeTarget target = IncludePathFolder(s.Argument, known);
        // An empty or anchored folder is kept as it is; any other folder is taken relative to the
        // including file's folder.
        includeFolder =
            (target.Text.empty() || target.Anchored) ? target.Text : folder + target.Text;
        continue;
      }
      const std::vector<IncludeTarget> names = IncludeFileNames(s.Argument, known);
      // A statement whose first name resolves to empty text is skipped.
      if (names.front().Text.empty()) continue;
      std::vector<std::string> paths;
      for (const IncludeTarget& name : names) {
        paths.push_back(name.Anchored            ? name.Text
                        : !includeFolder.empty() ? includeFolder + "/" + name.Text
                                                 : folder + name.Text);
      }
      // The first candidate the lookup finds wins; if none is found, the first one is kept, so the
      // file is still entered and later reported as unreadable.
      std::string chosen = paths.front();
      for (const std::string& candidate : paths) {
        PathLookup lookup;
        if (const auto found = lookup.Find(candidate)) {
          chosen = *found;
          break;
        }
      }
      chosen = NormalPath(chosen);
      // Checked before each new entry is added; the rest of the current file's includes are
      // dropped.
      if (round.Entries.size() >= kMaxSourceSetEntries) {
        round.Bound = IncludeRecord{
            s.Line, s.Text, std::string(FileNamePart(path)), chosen, "set bound reached", true};
        // The rest keep their place, unscanned.
        for (std::size_t k = cursor + 1; k < round.Entries.size(); ++k) {
          round.Entries[k].Key = FileKey(round.Entries[k].Set.Path);
          round.Entries[k].Readable = IsRegularFile(round.Entries[k].Set.Path);
        }
        return round;
      }
      // An XIncludeFile entry is flagged IncludedOnce for the depth-first pass.
      round.Entries.push_back({SourceFileEntry{chosen, std::string(FileNamePart(path)), s.Line,
                                               cursor, s.Kind == IncludeKind::kXIncludeFile},
                               s.Text,
                               {},
                               false,
                               false,
                               {}});
    }
  }
  return round;
}

}  // namespace

// Each round collects with the constants of the round before, orders the entries depth first,
// builds the result, and learns constants from the kept files. It stops when the constants repeat
// or after round 4.
SourceCollection CollectSources(const std::string& mainFile, const std::string& home) {
  UserConstants constants;
  for (int roundNumber = 1;; ++roundNumber) {
    PlainRound round = Collect(mainFile, home, constants);
    const std::size_t n = round.Entries.size();
    // Depth first, as the compiler reads.
    std::vector<int> state(n, 0);  // 0 never reached, 1 kept, 2 dropped
    std::vector<std::size_t> firstOf(n, kNoParent);
    std::vector<std::pair<std::string, std::size_t>> reached;
    // Children are the entries whose Parent is e, taken in index order, so their statement order
    // is kept. A later XIncludeFile of a key already reached is dropped and points at the first
    // entry. Plain repeats are kept, and children of a dropped entry stay unreached and are left
    // out.
    std::function<void(std::size_t)> visit = [&](std::size_t e) {
      const Entry& entry = round.Entries[e];
      const auto earlier = std::find_if(reached.begin(), reached.end(),
                                        [&](const auto& r) { return r.first == entry.Key; });
      if (earlier != reached.end() && entry.Set.IncludedOnce) {
        state[e] = 2;
        firstOf[e] = earlier->second;
        return;
      }
      if (earlier == reached.end()) reached.emplace_back(entry.Key, e);
      state[e] = 1;
      for (std::size_t k = e + 1; k < n; ++k) {
        if (round.Entries[k].Set.Parent == e) visit(k);
      }
    };
    visit(0);

    SourceCollection result;
    // Maps each round entry to its place in result.Set; the parent's place is already known
    // because parents come first.
    std::vector<std::size_t> index(n, kNoParent);
    std::set<std::string> missing;
    for (std::size_t k = 0; k < n; ++k) {
      const Entry& entry = round.Entries[k];
      const bool isMain = k == 0;
      IncludeRecord record{
          entry.Set.IncludeLine,
          entry.Statement,
          isMain ? std::string(FileNamePart(entry.Set.Path)) : entry.Set.IncludedBy,
          entry.Set.Path,
          {},
          false};
      if (state[k] == 2) {
        const SourceFileEntry& first = round.Entries[firstOf[k]].Set;
        // The note names where the file was first included.
        record.NotRead = first.Parent == kNoParent
                             ? "already included: the main file"
                             : "already included: " + first.IncludedBy + " line " +
                                   std::to_string(first.IncludeLine);
        result.Includes.push_back(record);
        continue;
      }
      if (state[k] == 0) continue;
      if (!entry.Readable) {
        record.NotRead = entry.Reason;
        record.Missing = true;
        // Each unreadable path is reported once; a missing main file is reported but not counted
        // in MissingIncludes.
        if (missing.insert(entry.Set.Path).second) {
          result.Problems.push_back(
              {entry.Set.Path, entry.Set.IncludedBy, entry.Set.IncludeLine, entry.Reason});
          if (!isMain) ++result.MissingIncludes;
        }
      } else if (entry.Cycle) {
        record.NotRead = "include cycle: not scanned again";
      }
      result.Includes.push_back(record);
      // Unreadable and cycle entries still go into the set, with their reason in the record.
      index[k] = result.Set.size();
      result.Set.push_back(entry.Set);
      if (!isMain) result.Set.back().Parent = index[entry.Set.Parent];
    }
    if (round.Bound) {
      result.Problems.push_back(
          {{},
           round.Bound->IncludedBy,
           round.Bound->Line,
           "include files beyond " + std::to_string(kMaxSourceSetEntries) + " left out"});
      // The bound's path counts as missing unless it is already reported.
      if (missing.insert(round.Bound->Path).second) ++result.MissingIncludes;
      result.Includes.push_back(*round.Bound);
    }

    // The constants, from the files the compiler reads.
    UserConstants learned;
    for (const SourceFileEntry& entry : result.Set) {
      const std::optional<std::string> content = ReadSourceFile(entry.Path);
      if (!content) continue;
      const std::string folder(FolderPart(entry.Path));
      LineSplitter lines(*content);
      std::string_view line;
      std::vector<ConstantDefinition> definitions;
      while (lines.Next(line)) {
        FindConstantDefinitions(TrimLeadingBlanks(line), definitions);
        for (const ConstantDefinition& d : definitions) {
          // Values are worked out with the constants learned so far in this pass, so a definition
          // can use one defined earlier; each key keeps its distinct values in order.
          const auto value = ConstantValue(d.Expression, IncludeConstants{home, folder, &learned});
          if (!value) continue;
          auto& values = learned[ConstantKey(d.Name)];
          if (std::find(values.begin(), values.end(), *value) == values.end()) {
            values.push_back(*value);
          }
        }
      }
    }
    // Example: in round 1 no constants are known yet, so an include built from a constant cannot
    // be resolved; round 2 runs again with the learned values.
    if (learned == constants || roundNumber == 4) return result;
    constants = learned;
  }
}

}  // namespace pbz::reference
