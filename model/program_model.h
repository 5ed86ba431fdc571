// The program as the compiler sees it: the files walked in compile order
// through their include statements, modules, procedures and macros with
// their scopes, and every call and address resolved to the procedures it
// can mean. The listings beyond the described pages read only this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/scan_control.h"
#include "model/file_model.h"
#include "model/target.h"
#include "scan/source_set.h"

namespace pbz {

using SymbolId = std::uint32_t;
inline constexpr SymbolId kNoSymbol = static_cast<SymbolId>(-1);
// A reference keeps at most this many of the procedures it may mean: the
// compiler takes a name twice only in different CompilerIf branches, and a
// name defined in thousands of them would make the references grow with
// their product.
inline constexpr std::size_t kMaxReferenceTargets = 64;

enum class SymbolKind : std::uint8_t { kProcedure, kMacro };
enum class SymbolScope : std::uint8_t { kMain, kPublic, kPrivate };
// Whether the code a symbol or reference stands in is compiled for the
// target: certainly, or under a condition the tool cannot decide.
enum class Compiled : std::uint8_t { kYes, kMaybe };

// "main", "public", "private"; "yes", "maybe"; "procedure", "macro".
std::string_view ScopeName(SymbolScope scope);
std::string_view CompiledName(Compiled compiled);
std::string_view KindName(SymbolKind kind);

struct ModelSymbol {
  SymbolKind Kind = SymbolKind::kProcedure;
  SymbolScope Scope = SymbolScope::kMain;
  Compiled IsCompiled = Compiled::kYes;
  std::string Name;       // as written at the definition
  std::string Module;     // "" in the main code
  std::size_t Entry = 0;  // the set entry of the definition
  std::int64_t Line = 0;
  std::uint32_t Column = 0;
  std::uint32_t Length = 0;
  std::int64_t EndLine = 0;    // EndProcedure / EndMacro; the definition line when none
  std::string DefinitionLine;  // as the "Procedures" page shows it; the macro header
  // The public Declare in the DeclareModule block.
  std::size_t DeclareEntry = kNoParent;
  std::int64_t DeclareLine = 0;
  std::uint32_t DeclareColumn = 0;
  bool Exported = false;        // ProcedureDLL / ProcedureCDLL
  bool RuntimeDefined = false;  // Runtime Procedure
  bool RuntimeNamed = false;    // named by a Runtime statement
  bool AddressTaken = false;    // @Name resolves to it
  bool FromMacro = false;       // defined by a macro's expansion
  // Macros: the parameters and the body.
  std::string Parameters;
  std::string Body;
  std::size_t Order = 0;  // position in compile order (walk step)

  // "Module::Name", or "Name" in the main code.
  std::string DisplayName() const { return Module.empty() ? Name : Module + "::" + Name; }
};

enum class ReferenceKind : std::uint8_t { kCall, kAddress, kDeclare };
enum class Resolution : std::uint8_t { kResolved, kAmbiguous, kUnresolved };

// A program has about as many of these as calls of its procedures: kept
// small, the names as written pointing into the model's text stores.
struct ModelReference {
  ReferenceKind Kind = ReferenceKind::kCall;
  Resolution Outcome = Resolution::kResolved;
  Compiled IsCompiled = Compiled::kYes;
  bool ViaMacro = false;      // came out of a macro's expansion
  bool ViaImport = false;     // an unqualified name found in a module imported by UseModule
  bool CaseDiffers = false;   // written in another letter case than the definition
  SymbolId From = kNoSymbol;  // the procedure it stands in; kNoSymbol: main code
  std::uint32_t Entry = 0;    // into the source set
  std::uint32_t Column = 0;
  std::uint32_t Length = 0;
  std::uint32_t LineText = FileEvent::kNoText;  // into ProgramModel::LineText
  std::uint32_t TargetsBegin = 0;
  std::uint32_t TargetsEnd = 0;
  std::uint32_t Order = 0;  // position in compile order
  std::int64_t Line = 0;
  std::string_view Module;  // as written before "::"; empty for a bare name
  std::string_view Name;    // as written

  // "M::Name" or "Name" as written.
  std::string Written() const {
    return Module.empty() ? std::string(Name) : std::string(Module) + "::" + std::string(Name);
  }
};

struct ModelModule {
  std::string Name;  // as first written
  // The first "Module M" statement, and the first "DeclareModule M".
  std::size_t Entry = kNoParent;
  std::int64_t Line = 0;
  std::size_t DeclareEntry = kNoParent;
  std::int64_t DeclareLine = 0;
};

// One DeclareModule or Module block as written, for an editor's outline.
struct ModelBlock {
  std::string Name;
  bool Public = false;  // DeclareModule
  std::size_t Entry = 0;
  std::int64_t Line = 0;
  std::int64_t EndLine = 0;  // the End line; Line when there is none
  std::uint32_t Column = 0;  // of the name
  std::uint32_t Length = 0;
};

// A second DeclareModule block of a module, both certainly compiled (two
// files whose names differ only in letter case, on a system that tells
// them apart).
struct DuplicateModule {
  std::string Name;  // as written at the second declaration
  std::size_t Entry = 0;
  std::int64_t Line = 0;
  std::uint32_t Column = 0;  // of the name
  std::uint32_t Length = 0;
  std::size_t FirstEntry = 0;
  std::int64_t FirstLine = 0;
};

// A macro use the model did not expand: its expansion was too large, or
// the program's expansions as a whole were.
struct ExpansionCut {
  std::size_t Entry = 0;
  std::int64_t Line = 0;
  std::string Words;  // why
};

// An include statement in code that is not compiled for the target.
struct SkippedInclude {
  std::size_t IncludingEntry = 0;
  std::int64_t Line = 0;
  std::size_t ConditionEntry = 0;
  std::int64_t ConditionLine = 0;
};

struct ModelOptions {
  Target TargetSettings;
  // Texts that stand for the files at these paths (an editor's unsaved text).
  const std::map<std::string, std::string>* Overrides = nullptr;
  // Notes for standard error (macro cycles, expansions cut); may be null.
  std::vector<std::string>* Notes = nullptr;
  // What the collection made of each include statement: an XIncludeFile
  // that the collection dropped as already included is followed after all
  // when the statement that claimed the file is not compiled.
  const std::vector<IncludeRecord>* Includes = nullptr;
  // Per-file models kept from the last build (an editor's): a file whose
  // text did not change is not read into events again.
  class FileModelCache* Cache = nullptr;
  // The lines references stand on (LineText), for listings that show them;
  // a reader that asks only who calls whom (the Declare decision) needs none.
  bool LineTexts = true;
  // Whether a batch build gives the memory of the files' events back to the
  // system after the walk (on a large program). A caller whose next stage
  // runs on the workers that made the events takes that memory again: the
  // give-back would only cost it a walk over every heap and fresh pages.
  bool GiveBackEventMemory = true;
};

class ProgramModel {
 public:
  const std::vector<ModelSymbol>& Symbols() const { return symbols_; }
  const std::vector<ModelReference>& References() const { return references_; }
  const std::vector<ModelModule>& Modules() const { return modules_; }
  const std::vector<ModelBlock>& Blocks() const { return blocks_; }
  const std::vector<SkippedInclude>& SkippedIncludes() const { return skippedIncludes_; }
  const std::vector<DuplicateModule>& DuplicateModules() const { return duplicateModules_; }
  const std::vector<ExpansionCut>& ExpansionCuts() const { return expansionCuts_; }
  bool HasModules() const { return !modules_.empty(); }
  // Whether the walk in compile order went through a set entry: an entry
  // included only from code that is not compiled was never walked.
  bool Walked(std::size_t entry) const { return entry < walked_.size() && walked_[entry] != 0; }
  const Target& TargetSettings() const { return target_; }
  // The lines of an entry's text as the model read it; 0 for a file that
  // is no source (binary, UTF-16) or could not be read.
  std::int64_t Lines(std::size_t entry) const {
    return entry < entryLines_.size() ? entryLines_[entry] : 0;
  }
  // The bytes of the distinct source files modelled.
  std::size_t SourceBytes() const { return sourceBytes_; }

  // The symbols a reference may mean: one for a resolved one, several for
  // alternatives and ambiguous sites, none for an unresolved one.
  std::pair<const SymbolId*, const SymbolId*> Targets(const ModelReference& r) const {
    return {targets_.data() + r.TargetsBegin, targets_.data() + r.TargetsEnd};
  }
  std::string_view LineText(const ModelReference& r) const {
    return r.LineText < lineTexts_.size() ? lineTexts_[r.LineText] : std::string_view();
  }

  // The procedures (and macros) a word names: "Module::Name" names the
  // symbols of that module, a bare name those of every scope; letters
  // A-Z folded; a trailing "(" and arguments are ignored.
  std::vector<SymbolId> SymbolsNamed(std::string_view word,
                                     SymbolKind kind = SymbolKind::kProcedure) const;
  // The set entries of each path, for editors.
  const std::vector<SourceFileEntry>& Set() const { return set_; }

 private:
  friend class ProgramModelBuilder;
  SourceSet set_;
  Target target_;
  std::vector<ModelSymbol> symbols_;
  std::vector<ModelReference> references_;
  std::vector<ModelModule> modules_;
  std::vector<ModelBlock> blocks_;
  std::vector<SkippedInclude> skippedIncludes_;
  std::vector<DuplicateModule> duplicateModules_;
  std::vector<ExpansionCut> expansionCuts_;
  std::vector<SymbolId> targets_;
  // Line texts point into the stores of the files' models.
  std::vector<std::string_view> lineTexts_;
  // What the names of symbols' events and references point into.
  std::vector<std::shared_ptr<const TextStore>> textStores_;
  std::vector<char> walked_;
  std::vector<std::int64_t> entryLines_;
  std::size_t sourceBytes_ = 0;
};

// Builds the model of a collected program; nothing when control stopped it.
// Reads each file once: texts the collection kept are used, not reread.
std::optional<ProgramModel> BuildProgramModel(const SourceSet& set, ScanControl& control,
                                              const ModelOptions& options = {});

// The model's per-file parts, kept by a caller that rebuilds often (an
// editor): files are read and modelled only when their text changed. Used
// by one build at a time.
class FileModelCache {
 public:
  struct Cached {
    std::size_t Hash = 0;
    std::size_t Size = 0;
    std::size_t MacroSetHash = 0;
    std::vector<std::string> MacroNames;  // the macros the text defines, folded
    std::shared_ptr<FileModel> Model;
    // The text itself when it came as a shared text: the same one again
    // needs no hashing (held, so its address stays its own).
    SharedText Text;
  };
  // What was kept for the text at path, when it is this text.
  const Cached* Find(const std::string& path, std::size_t hash, std::size_t size) const;
  const Cached* Find(const std::string& path, const SharedText& text) const;
  bool Has(const std::string& path) const { return files_.count(path) != 0; }
  void Keep(const std::string& path, Cached cached) { files_[path] = std::move(cached); }
  void Forget(const std::string& path) { files_.erase(path); }

 private:
  std::unordered_map<std::string, Cached> files_;
};

}  // namespace pbz
