#include "model/program_model.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "core/chunked_vector.h"
#include "core/hash_bits.h"
#include "core/hash_table64.h"
#include "core/memory.h"
#include "core/not_source.h"
#include "core/text.h"
#include "model/conditions.h"
#include "model/macro_expansion.h"
#include "scan/entry_texts.h"
#include "scan/parallel_files.h"

namespace pbz {

namespace {

constexpr int kMainScope = -1;

// Which modules an unqualified name may come from: the ones imported with
// UseModule in the main code, and, inside a module block, the block's own.
class ImportState {
 public:
  // A DeclareModule (declare) or Module block of module. What the
  // DeclareModule block of a module imports stays in force in its Module
  // block.
  void EnterBlock(int module, bool declare) {
    inBlock_ = true;
    ClearBlock();
    blockModule_ = module;
    declare_ = declare;
    if (declare || module < 0 || static_cast<std::size_t>(module) >= declared_.size()) return;
    const std::vector<int> carried = declared_[module];
    for (const int m : carried) Use(m);
  }
  void LeaveBlock() {
    if (inBlock_ && declare_ && blockModule_ >= 0) {
      if (static_cast<std::size_t>(blockModule_) >= declared_.size()) {
        declared_.resize(blockModule_ + 1);
      }
      declared_[blockModule_] = block_;
    }
    ClearBlock();
    inBlock_ = false;
    declare_ = false;
    blockModule_ = kMainScope;
  }
  void Use(int module) {
    std::vector<int>& list = inBlock_ ? block_ : main_;
    std::vector<char>& flags = inBlock_ ? blockFlags_ : mainFlags_;
    if (static_cast<std::size_t>(module) >= flags.size()) flags.resize(module + 1, 0);
    if (flags[module] != 0) return;
    flags[module] = 1;
    list.push_back(module);
  }
  void Unuse(int module) {
    std::vector<int>& list = inBlock_ ? block_ : main_;
    std::vector<char>& flags = inBlock_ ? blockFlags_ : mainFlags_;
    if (static_cast<std::size_t>(module) >= flags.size() || flags[module] == 0) return;
    flags[module] = 0;
    list.erase(std::find(list.begin(), list.end(), module));
  }
  bool Imports(int module) const {
    const std::vector<char>& flags = inBlock_ ? blockFlags_ : mainFlags_;
    return static_cast<std::size_t>(module) < flags.size() && flags[module] != 0;
  }
  const std::vector<int>& Current() const { return inBlock_ ? block_ : main_; }

 private:
  void ClearBlock() {
    for (const int m : block_) blockFlags_[m] = 0;
    block_.clear();
  }
  bool inBlock_ = false;
  bool declare_ = false;
  int blockModule_ = kMainScope;
  std::vector<int> main_, block_;
  std::vector<char> mainFlags_, blockFlags_;
  // Per module, what its DeclareModule block imported at its end.
  std::vector<std::vector<int>> declared_;
};

enum class Branch : std::uint8_t { kNo, kMaybe, kYes };

Branch Weaker(Branch a, Branch b) {
  return static_cast<Branch>(std::min(static_cast<int>(a), static_cast<int>(b)));
}

// One open CompilerIf or CompilerSelect.
struct ConditionFrame {
  bool Select = false;
  Tri SelectValueKnown = Tri::kUnknown;  // whether the select's value is known
  std::int64_t SelectValue = 0;
  bool EarlierTrue = false;
  bool EarlierAllFalse = true;
  Tri Current = Tri::kUnknown;  // the condition of the branch in force
  Branch Outer = Branch::kYes;  // the code around the block
  Branch Effective = Branch::kYes;
  bool SawCase = false;  // a select's first CompilerCase has no branch before it
  // "CompilerIf Not Defined(X, KIND)": whether the first branch defined X.
  bool Guard = false;
  bool InFirstBranch = true;
  bool GuardDefined = false;
  std::uint64_t GuardKey = 0;  // ItemKey of X
  std::size_t Entry = 0;
  std::int64_t Line = 0;
};

// Where the walk stands: which module, which block, which procedure.
struct Context {
  int Module = kMainScope;
  bool InDeclareModule = false;
  SymbolId Procedure = kNoSymbol;
};

// One event the resolution pass looks at, with where it stood. What the
// pass reads of the event is copied: the files' events can go before it
// (the names stay in the files' text stores, which the model keeps).
struct Step {
  std::string_view Module;
  std::string_view Name;
  std::int64_t Line = 0;
  std::uint32_t Entry = 0;
  std::uint32_t Column = 0;                     // of the name, or of the macro use it came out of
  std::uint32_t Length = 0;                     // of the name as written; 0 out of a macro
  std::uint32_t LineText = FileEvent::kNoText;  // into the model's line texts
  Context At;
  EventKind Kind = EventKind::kCall;
  Compiled IsCompiled = Compiled::kYes;
  bool ViaMacro = false;
  // A call of a name that a macro which may not be compiled also stands
  // for: a call only when it names a procedure.
  bool MaybeMacro = false;
};

std::size_t HashText(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

// Keys "module index / folded name" for the tables of the passes.
std::string ScopedKey(int module, std::string_view name) {
  std::string key = std::to_string(module);
  key += '/';
  key += FoldedAscii(name);
  return key;
}

// What a first look at a file finds that the models of all files need.
struct FirstLook {
  bool Source = true;
  std::size_t Bytes = 0;
  MacroNames Macros;
  ProcedureNames Procedures;
  bool ProceduresKnown = true;  // false when a macro may define procedures
  bool MayDeclareModule = false;
};

FirstLook LookAt(std::string_view text) {
  FirstLook look;
  FindMacroNames(text, look.Macros);
  look.ProceduresKnown = FindProcedureNames(text, look.Procedures);
  look.MayDeclareModule = MayDeclareModule(text);
  return look;
}

// Runs look(i) for every i below count on workers and on this thread,
// which also keeps the control alive between two files.
template <typename Look>
void LookInParallel(std::size_t count, ScanControl& control, const Look& look) {
  RunInOrder(
      count, FileWorkers(count), [] { return 0; }, [&](int, std::size_t i) { look(i); },
      [&](std::size_t) {
        control.KeepAlive();
        return true;
      });
}

}  // namespace

const FileModelCache::Cached* FileModelCache::Find(const std::string& path, std::size_t hash,
                                                   std::size_t size) const {
  const auto found = files_.find(path);
  if (found == files_.end() || found->second.Hash != hash || found->second.Size != size) {
    return nullptr;
  }
  return &found->second;
}

const FileModelCache::Cached* FileModelCache::Find(const std::string& path,
                                                   const SharedText& text) const {
  const auto found = files_.find(path);
  if (!text || found == files_.end() || found->second.Text != text) return nullptr;
  return &found->second;
}

class ProgramModelBuilder {
 public:
  ProgramModelBuilder(const SourceSet& set, ScanControl& control, const ModelOptions& options)
      : set_(set), control_(control), options_(options) {}

  std::optional<ProgramModel> Build() {
    model_.set_ = set_;
    for (const SourceFileEntry& entry : model_.set_) entry.Text = nullptr;
    model_.target_ = options_.TargetSettings;
    for (const auto& [name, expression] : model_.target_.Constants) {
      DefineConstant(name, expression, Compiled::kYes);
    }
    if (!ModelFiles()) return std::nullopt;
    Children();
    if (!Walk()) return std::nullopt;
    ReleaseFileEvents();
    DecideScopes();
    Resolve();
    model_.walked_ = std::move(walked_);
    return std::move(model_);
  }

 private:
  // --- Reading and modelling each distinct file once -----------------------

  bool ModelFiles() {
    // A batch build whose collection kept no texts reads each file twice:
    // first for what every file's model needs to know of the others (the
    // macro and procedure names), then to model it. A few texts are held
    // at a time, not the whole program.
    const bool streamed = options_.Cache == nullptr && options_.Overrides == nullptr &&
                          std::none_of(set_.begin(), set_.end(), [](const SourceFileEntry& entry) {
                            return entry.Text != nullptr;
                          });
    fileOfEntry_.assign(set_.size(), kNoFile);
    std::unordered_map<std::string_view, std::size_t> fileOfPath;
    std::vector<std::string_view> views;
    std::vector<const std::string*> pathOfFile;
    MacroNames macros;
    // Without a cache (a batch run, which models each file once), calls
    // of names no procedure may have are left out of the files' models: on
    // real programs most calls are of built-in commands.
    ProcedureNames procedureNames;
    bool filterCalls = options_.Cache == nullptr;
    std::vector<char> declares;  // the file may hold a DeclareModule block
    const auto take = [&](FirstLook& look) {
      macros.merge(look.Macros);
      if (!look.ProceduresKnown) filterCalls = false;
      if (filterCalls) procedureNames.merge(look.Procedures);
      declares.push_back(filterCalls && look.MayDeclareModule ? 1 : 0);
    };
    if (streamed) {
      // Each distinct file is looked at once, by the workers; the texts
      // are let go at once and read again when modelled.
      std::vector<std::size_t> firstEntry;
      std::vector<std::size_t> candidateOfEntry(set_.size());
      {
        std::unordered_map<std::string_view, std::size_t> candidates;
        for (std::size_t k = 0; k < set_.size(); ++k) {
          const auto found = candidates.emplace(set_[k].Path, firstEntry.size());
          if (found.second) firstEntry.push_back(k);
          candidateOfEntry[k] = found.first->second;
        }
      }
      std::vector<FirstLook> looks(firstEntry.size());
      LookInParallel(firstEntry.size(), control_, [&](std::size_t c) {
        const SharedText text = ReadFileText(set_[firstEntry[c]].Path);
        // Binary data and UTF-16 text are no PureBasic source: not read.
        if (text && !NotSourceReason(text->View())) {
          looks[c] = LookAt(text->View());
          looks[c].Bytes = text->View().size();
        } else {
          looks[c].Source = false;
        }
      });
      if (control_.AbortCheck()) return false;
      std::vector<std::size_t> fileOfCandidate(firstEntry.size(), kNoFile);
      for (std::size_t c = 0; c < firstEntry.size(); ++c) {
        if (!looks[c].Source) continue;
        fileOfCandidate[c] = views.size();
        pathOfFile.push_back(&set_[firstEntry[c]].Path);
        views.emplace_back();  // read again when modelled
        keep_.push_back(nullptr);
        take(looks[c]);
        model_.sourceBytes_ += looks[c].Bytes;
      }
      for (std::size_t k = 0; k < set_.size(); ++k) {
        fileOfEntry_[k] = fileOfCandidate[candidateOfEntry[k]];
      }
    } else {
      std::vector<SharedText> texts(set_.size());
      {
        EntryTexts reader(set_);
        for (std::size_t k = 0; k < set_.size(); ++k) {
          control_.KeepAlive();
          if (Overridden(set_[k].Path) == nullptr) texts[k] = reader.Take(k);
        }
      }
      if (control_.AbortCheck()) return false;
      for (std::size_t k = 0; k < set_.size(); ++k) {
        const std::string* overridden = Overridden(set_[k].Path);
        if (overridden == nullptr && !texts[k]) continue;
        if (NotSourceReason(overridden != nullptr ? std::string_view(*overridden)
                                                  : texts[k]->View())) {
          continue;
        }
        const auto found = fileOfPath.emplace(set_[k].Path, views.size());
        if (found.second) {
          pathOfFile.push_back(&set_[k].Path);
          views.push_back(overridden != nullptr ? std::string_view(*overridden) : texts[k]->View());
          keep_.push_back(overridden != nullptr ? nullptr : texts[k]);
        }
        fileOfEntry_[k] = found.first->second;
      }
      // Each text has one owner left (keep_), let go as soon as its file is
      // modelled.
      for (const std::string_view view : views) model_.sourceBytes_ += view.size();
      if (options_.Cache == nullptr) {
        std::vector<FirstLook> looks(views.size());
        LookInParallel(views.size(), control_, [&](std::size_t f) { looks[f] = LookAt(views[f]); });
        for (FirstLook& look : looks) take(look);
      }
    }
    std::vector<const FileModelCache::Cached*> cached(views.size(), nullptr);
    std::vector<std::size_t> hashes(views.size(), 0);
    std::vector<char> unhashed(views.size(), 0);
    std::vector<MacroNames> ownMacros(options_.Cache != nullptr ? views.size() : 0);
    std::vector<std::size_t> uncached;  // files no kept model stands for
    for (std::size_t f = 0; f < views.size() && options_.Cache != nullptr; ++f) {
      cached[f] = options_.Cache->Find(*pathOfFile[f], keep_[f]);
      if (cached[f] != nullptr) {
        hashes[f] = cached[f]->Hash;
      } else if (options_.Cache->Has(*pathOfFile[f])) {
        hashes[f] = HashText(views[f]);
        cached[f] = options_.Cache->Find(*pathOfFile[f], hashes[f], views[f].size());
      } else {
        unhashed[f] = 1;  // a new file: hashed where it is modelled
      }
      if (cached[f] != nullptr) {
        macros.insert(cached[f]->MacroNames.begin(), cached[f]->MacroNames.end());
      } else {
        uncached.push_back(f);
      }
    }
    // Looked for on the workers: on an editor's first build that is every
    // file of the program.
    LookInParallel(uncached.size(), control_, [&](std::size_t k) {
      FindMacroNames(views[uncached[k]], ownMacros[uncached[k]]);
    });
    for (const std::size_t f : uncached) macros.insert(ownMacros[f].begin(), ownMacros[f].end());
    // Not in a file that may be included inside a DeclareModule block,
    // where every name used tells what the module makes public.
    std::vector<char> unfiltered(views.size(), 0);
    if (filterCalls) {
      std::vector<char> inside(set_.size(), 0);
      for (std::size_t k = 0; k < set_.size(); ++k) {
        const std::size_t parent = set_[k].Parent;
        if (parent >= k) continue;  // the main file; a parent always comes first
        inside[k] = inside[parent] ||
                    (fileOfEntry_[parent] != kNoFile && declares[fileOfEntry_[parent]] != 0);
        if (inside[k] && fileOfEntry_[k] != kNoFile) unfiltered[fileOfEntry_[k]] = 1;
      }
    }
    std::size_t macroHash = macros.size();
    for (const std::string& m : macros) macroHash ^= HashText(m);
    std::size_t misses = 0;
    for (std::size_t f = 0; f < views.size(); ++f) {
      if (cached[f] != nullptr && (cached[f]->MacroSetHash != macroHash || !cached[f]->Model)) {
        for (const std::string& m : cached[f]->MacroNames) ownMacros[f].insert(m);
        cached[f] = nullptr;
      }
      if (cached[f] == nullptr) ++misses;
    }
    files_.resize(views.size());
    lineTextBase_.resize(views.size());
    // Files are modelled on worker threads and by this thread; this thread
    // takes them over in order, so that what the control hears and the
    // order of the line texts do not depend on who modelled which.
    std::vector<SharedText> held;  // the texts, for the cache
    if (options_.Cache != nullptr) held = keep_;
    std::vector<std::int64_t> fileLines(views.size(), 0);
    const auto model = [&](std::size_t f) {
      const SharedText again = streamed ? ReadFileText(*pathOfFile[f]) : nullptr;
      const std::string_view text = again ? again->View() : views[f];
      files_[f] =
          cached[f] != nullptr
              ? cached[f]->Model
              : std::make_shared<FileModel>(ModelFile(
                    text, macros, filterCalls && unfiltered[f] == 0 ? &procedureNames : nullptr,
                    options_.LineTexts));
      if (unhashed[f] != 0) hashes[f] = HashText(views[f]);
      keep_[f] = nullptr;
    };
    const auto takeOver = [&](std::size_t f) {
      const FileModel& file = *files_[f];
      lineTextBase_[f] = static_cast<std::uint32_t>(model_.lineTexts_.size());
      model_.lineTexts_.insert(model_.lineTexts_.end(), file.Texts.begin(), file.Texts.end());
      model_.textStores_.push_back(file.Store);
      // Without a cache the model is this build's alone: the texts were
      // copied, their list can go.
      if (options_.Cache == nullptr) {
        files_[f]->Texts.clear();
        files_[f]->Texts.shrink_to_fit();
      }
      fileLines[f] = file.Lines;
      control_.KeepAlive();
      return !control_.AbortCheckLines(file.Lines);
    };
    const bool stopped = !RunInOrder(
        views.size(), FileWorkers(misses), [] { return 0; }, [&](int, std::size_t f) { model(f); },
        takeOver);
    if (stopped) return false;
    model_.entryLines_.assign(set_.size(), 0);
    for (std::size_t k = 0; k < set_.size(); ++k) {
      if (fileOfEntry_[k] != kNoFile) model_.entryLines_[k] = fileLines[fileOfEntry_[k]];
    }
    if (options_.Cache != nullptr) {
      for (std::size_t f = 0; f < views.size(); ++f) {
        if (cached[f] != nullptr) continue;
        FileModelCache::Cached keep;
        keep.Hash = hashes[f];
        keep.Size = views[f].size();
        keep.MacroSetHash = macroHash;
        keep.MacroNames.assign(ownMacros[f].begin(), ownMacros[f].end());
        keep.Model = files_[f];
        keep.Text = held[f];
        options_.Cache->Keep(*pathOfFile[f], std::move(keep));
      }
    }
    macroNames_ = std::move(macros);
    NoteProcedureNames();
    return true;
  }

  // The steps hold what the rest needs of the files' events. A batch
  // build's events are its own: gone now, and given back to the system
  // before the references are made unless the caller takes the memory
  // again. An editor's stay in its cache.
  void ReleaseFileEvents() {
    std::vector<std::shared_ptr<FileModel>>().swap(files_);
    if (options_.Cache == nullptr && options_.GiveBackEventMemory) {
      GiveBackFreedMemory(model_.sourceBytes_);
    }
  }

  // Every name a procedure is defined with in any file. A macro may define
  // procedures where it is used: then any name may be one.
  void NoteProcedureNames() {
    for (std::size_t f = 0; f < files_.size(); ++f) {
      for (const FileEvent& event : files_[f]->Events) {
        if (event.Kind == EventKind::kProcedure) {
          procedureNames_.insert(FoldedHash(event.Name));
        } else if (event.Kind == EventKind::kMacro && event.Text != FileEvent::kNoText &&
                   FoldedAscii(model_.lineTexts_[lineTextBase_[f] + event.Text])
                           .find("procedure") != std::string::npos) {
          anyNameMayBeProcedure_ = true;
        }
      }
    }
    procedureBits_ = HashBits(procedureNames_.size());
    procedureNames_.ForEach([this](std::uint64_t hash) { procedureBits_.Add(hash); });
  }

  // Asked for every call of the program, most of them of built-in
  // commands: a hash of the folded name, no string made, and most turned
  // away by a bit of it before the set is asked. Two names of one hash
  // only let a call through to the resolution, which drops it.
  bool MayNameProcedure(std::string_view name) const {
    if (anyNameMayBeProcedure_) return true;
    const std::uint64_t hash = FoldedHash(name);
    return procedureBits_.MayHave(hash) && procedureNames_.count(hash) != 0;
  }

  const std::string* Overridden(const std::string& path) const {
    if (options_.Overrides == nullptr) return nullptr;
    const auto found = options_.Overrides->find(path);
    return found == options_.Overrides->end() ? nullptr : &found->second;
  }

  // An XIncludeFile that the collection dropped because an earlier one
  // claimed its file: when that earlier one was not compiled, the file is
  // included here. The entry to walk, or kNoParent.
  std::size_t ClaimedElsewhere(std::size_t entry, std::int64_t line) const {
    const auto found = droppedIncludes_.find(FoldedAscii(FileNamePart(set_[entry].Path)) + "\n" +
                                             std::to_string(line));
    if (found == droppedIncludes_.end()) return kNoParent;
    for (const std::string* path : found->second) {
      const auto entries = entriesOfPath_.find(*path);
      if (entries == entriesOfPath_.end()) continue;
      for (const std::size_t k : entries->second) {
        if (walked_[k] == 0 && fileOfEntry_[k] != kNoFile) return k;
      }
    }
    return kNoParent;
  }

  // Each entry's children by the line of their include statement, and the
  // lookups of XIncludeFile statements the collection dropped: indexed once,
  // since a program may include a hundred thousand files.
  void Children() {
    walked_.assign(set_.size(), 0);
    childrenOf_.assign(set_.size(), {});
    for (std::size_t k = 1; k < set_.size(); ++k) {
      if (set_[k].Parent < set_.size()) childrenOf_[set_[k].Parent].push_back(k);
    }
    for (std::vector<std::size_t>& children : childrenOf_) {
      std::stable_sort(children.begin(), children.end(), [this](std::size_t a, std::size_t b) {
        return set_[a].IncludeLine < set_[b].IncludeLine;
      });
    }
    if (options_.Includes == nullptr) return;
    for (const IncludeRecord& record : *options_.Includes) {
      if (record.Entry != kNoParent || record.Path.empty() ||
          !StartsWith(record.NotRead, "already included")) {
        continue;
      }
      droppedIncludes_[FoldedAscii(record.IncludedBy) + "\n" + std::to_string(record.Line)]
          .push_back(&record.Path);
    }
    if (droppedIncludes_.empty()) return;
    for (std::size_t k = 1; k < set_.size(); ++k) entriesOfPath_[set_[k].Path].push_back(k);
  }

  // --- The walk in compile order ---------------------------------------------

  struct FileFrame {
    std::size_t Entry = 0;
    std::size_t Next = 0;        // the next event
    std::size_t Conditions = 0;  // open CompilerIf blocks when the file began
    std::int64_t LastIncludeLine = 0;
  };

  bool Walk() {
    std::vector<FileFrame> stack;
    // Counted first, the symbols grow by no doubling (with a moment holding
    // both copies, and fresh pages to fault in for each) on a large program.
    if (options_.Cache == nullptr) {
      std::size_t symbolsAhead = 0;
      std::size_t itemsAhead = 0;
      for (const std::shared_ptr<FileModel>& file : files_) {
        for (const FileEvent& event : file->Events) {
          symbolsAhead +=
              event.Kind == EventKind::kProcedure || event.Kind == EventKind::kMacro ? 1 : 0;
          itemsAhead += event.Kind == EventKind::kProcedure ||
                                event.Kind == EventKind::kDefinesItem ||
                                event.Kind == EventKind::kConstant
                            ? 1
                            : 0;
        }
      }
      model_.symbols_.reserve(symbolsAhead);
      // The tables too: rehashing a large one walks every node again.
      symbolAt_.reserve(symbolsAhead);
      procedures_.Reserve(symbolsAhead);
      defined_.Reserve(itemsAhead);
    }
    std::size_t events = 0;
    for (std::size_t root = 0; root < set_.size(); ++root) {
      // The main file, then any entry that no include statement reached (a
      // set made by hand), each as if it followed the main file.
      if (fileOfEntry_[root] == kNoFile || (root > 0 && set_[root].Parent < set_.size())) continue;
      if (root > 0) {
        CloseProcedure(0);
        context_ = Context{};
        imports_.LeaveBlock();
      }
      walked_[root] = 1;
      NoteWalkedPath(root);
      stack.push_back(FileFrame{root, 0, conditions_.size(), 0});
      if (!WalkFrom(stack, events)) return false;
    }
    return !control_.AbortCheck();
  }

  bool WalkFrom(std::vector<FileFrame>& stack, std::size_t& events) {
    while (!stack.empty()) {
      FileFrame& frame = stack.back();
      const FileModel& file = *files_[fileOfEntry_[frame.Entry]];
      if (frame.Next >= file.Events.size()) {
        // An unterminated CompilerIf ends with its file.
        conditions_.resize(std::min(conditions_.size(), frame.Conditions));
        stack.pop_back();
        continue;
      }
      const FileEvent& event = file.Events[frame.Next++];
      if ((++events & 0xFFF) == 0) control_.KeepAlive();
      if (event.Kind == EventKind::kInclude) {
        if (frame.LastIncludeLine == event.Line) continue;
        frame.LastIncludeLine = event.Line;
        if (State() == Branch::kNo) {
          const ConditionFrame& c = FirstClosedCondition();
          model_.skippedIncludes_.push_back(
              SkippedInclude{frame.Entry, event.Line, c.Entry, c.Line});
          continue;
        }
        if (State() == Branch::kMaybe) uncertainBefore_ = true;
        const std::size_t entry = frame.Entry;
        // Children are pushed last first, so the first is walked first.
        const std::vector<std::size_t>& children = childrenOf_[entry];
        const auto first = std::lower_bound(
            children.begin(), children.end(), event.Line,
            [this](std::size_t child, std::int64_t l) { return set_[child].IncludeLine < l; });
        std::vector<std::size_t> here;
        for (auto it = first; it != children.end() && set_[*it].IncludeLine == event.Line; ++it) {
          const std::size_t child = *it;
          if (set_[child].IncludedOnce && IncludedInOtherCase(child)) continue;
          if (fileOfEntry_[child] == kNoFile) {
            uncertainBefore_ = true;  // what it would define is not known
          } else {
            here.push_back(child);
          }
        }

        if (here.empty()) {
          const std::size_t claimed = ClaimedElsewhere(entry, event.Line);
          if (claimed != kNoParent) here.push_back(claimed);
        }
        for (auto it = here.rbegin(); it != here.rend(); ++it) {
          walked_[*it] = 1;
          NoteWalkedPath(*it);
          stack.push_back(FileFrame{*it, 0, conditions_.size(), 0});
        }
        continue;
      }
      const std::size_t entry = frame.Entry;
      Handle(event, entry, event.Line, event.Column, LineTextIndex(entry, event), 0, {});
    }
    return true;
  }

  // Windows and macOS do not tell file names apart by letter case: there,
  // two include names that differ only so name one file, which an
  // XIncludeFile reads once.
  bool FoldsFileNames() const { return model_.target_.Os != TargetOs::kLinux; }
  void NoteWalkedPath(std::size_t entry) {
    if (FoldsFileNames()) walkedFolded_.emplace(FoldedAscii(set_[entry].Path), entry);
  }
  bool IncludedInOtherCase(std::size_t entry) const {
    if (!FoldsFileNames()) return false;
    const auto found = walkedFolded_.find(FoldedAscii(set_[entry].Path));
    return found != walkedFolded_.end() && set_[found->second].Path != set_[entry].Path;
  }

  std::uint32_t LineTextIndex(std::size_t entry, const FileEvent& event) const {
    if (event.LineText == FileEvent::kNoText) return FileEvent::kNoText;
    return lineTextBase_[fileOfEntry_[entry]] + event.LineText;
  }
  std::string_view FileText(std::size_t entry, std::uint32_t text) const {
    if (text == FileEvent::kNoText) return {};
    return model_.lineTexts_[lineTextBase_[fileOfEntry_[entry]] + text];
  }

  Branch State() const { return conditions_.empty() ? Branch::kYes : conditions_.back().Effective; }

  const ConditionFrame& FirstClosedCondition() const {
    for (const ConditionFrame& c : conditions_) {
      if (c.Effective == Branch::kNo) return c;
    }
    return conditions_.back();
  }

  // One event at a place; depth > 0 for events out of a macro's expansion,
  // whose texts live in the expansion's own model (expansionTexts).
  void Handle(const FileEvent& event, std::size_t entry, std::int64_t line, std::uint32_t column,
              std::uint32_t lineText, int depth,
              const std::vector<std::string_view>& expansionTexts) {
    const auto textOf = [&](std::uint32_t t) -> std::string_view {
      if (t == FileEvent::kNoText) return {};
      return depth > 0 ? expansionTexts[t] : FileText(entry, t);
    };
    if (HandleCondition(event, entry, line, textOf)) return;
    if (State() == Branch::kNo) return;
    const Compiled compiled = State() == Branch::kYes ? Compiled::kYes : Compiled::kMaybe;
    const auto addStep = [&](bool maybeMacro = false) {
      Step step;
      step.MaybeMacro = maybeMacro;
      step.Module = depth > 0 ? Intern(event.Module) : event.Module;
      step.Name = depth > 0 ? Intern(event.Name) : event.Name;
      step.Line = line;
      step.Entry = static_cast<std::uint32_t>(entry);
      step.ViaMacro = depth > 0;
      step.Column = step.ViaMacro ? column : event.Column;
      step.Length = step.ViaMacro ? 0 : event.Length;
      step.LineText = lineText;
      step.At = context_;
      step.Kind = event.Kind;
      step.IsCompiled = compiled;
      steps_.push_back(step);
    };
    switch (event.Kind) {
      case EventKind::kDeclareModule:
      case EventKind::kModule: {
        const int m = ModuleIndex(event.Name, true);
        ModelModule& module = model_.modules_[m];
        const bool declare = event.Kind == EventKind::kDeclareModule;
        if (declare && module.DeclareEntry == kNoParent) {
          module.DeclareEntry = entry;
          module.DeclareLine = line;
          if (static_cast<std::size_t>(m) >= declaredFor_.size()) declaredFor_.resize(m + 1, 0);
          declaredFor_[m] = compiled == Compiled::kYes ? kDeclaredCertainly : kDeclaredMaybe;
        } else if (declare && depth == 0 && compiled == Compiled::kYes &&
                   declaredFor_[m] == kDeclaredCertainly &&
                   (fileOfEntry_[entry] != fileOfEntry_[module.DeclareEntry] ||
                    line != module.DeclareLine)) {
          // The same file read twice declares nothing new; another file
          // declaring the module again does.
          declaredFor_[m] = kDeclaredTwice;
          model_.duplicateModules_.push_back(
              DuplicateModule{std::string(event.Name), entry, line, column, event.Length,
                              module.DeclareEntry, module.DeclareLine});
        } else if (!declare && module.Entry == kNoParent) {
          module.Entry = entry;
          module.Line = line;
        }
        context_ = Context{m, declare, kNoSymbol};
        imports_.EnterBlock(m, declare);
        if (depth == 0) {
          openBlock_ = model_.blocks_.size();
          model_.blocks_.push_back(ModelBlock{std::string(event.Name), declare, entry, line, line,
                                              column, event.Length});
        }
        DefineItem(ItemKind::kModule, event.Name);
        addStep();
        return;
      }
      case EventKind::kEndDeclareModule:
      case EventKind::kEndModule:
        if (depth == 0 && openBlock_ < model_.blocks_.size() &&
            model_.blocks_[openBlock_].Entry == entry) {
          model_.blocks_[openBlock_].EndLine = line;
        }
        openBlock_ = static_cast<std::size_t>(-1);
        CloseProcedure(line);
        context_ = Context{};
        imports_.LeaveBlock();
        addStep();
        return;
      case EventKind::kUseModule:
      case EventKind::kUnuseModule: {
        const int m = ModuleIndex(event.Name, false);
        if (m >= 0) {
          if (event.Kind == EventKind::kUseModule) {
            imports_.Use(m);
          } else {
            imports_.Unuse(m);
          }
        }
        addStep();
        return;
      }
      case EventKind::kProcedure:
        CloseProcedure(line);
        context_.Procedure =
            DefineProcedure(event, entry, line, column, textOf(event.Text), compiled, depth > 0);
        return;
      case EventKind::kEndProcedure:
        CloseProcedure(line);
        return;
      case EventKind::kDeclare:
        NotePublic(event.Name);
        if (context_.InDeclareModule && context_.Module >= 0) {
          publicDeclares_.emplace(ScopedKey(context_.Module, event.Name),
                                  PublicDeclare{entry, line, column});
        }
        addStep();
        return;
      case EventKind::kMacro:
        DefineMacro(event, entry, line, column, textOf(event.Text), compiled);
        return;
      case EventKind::kUndefineMacro:
        activeMacros_.erase(ScopedKey(context_.Module, event.Name));
        return;
      case EventKind::kMacroUse:
        Expand(event, entry, line, column, lineText, depth, textOf(event.Text));
        return;
      case EventKind::kCall:
      case EventKind::kAddress:
        NotePublic(event.Name);
        if (consumed_.At(entry, line, event.Column, depth)) {
          return;  // the name of a macro that was expanded
        }
        // A bare name that no procedure anywhere has (a built-in command,
        // an array) is no site: the resolution would drop it.
        if (event.Module.empty() && !MayNameProcedure(event.Name)) return;
        addStep(maybeMacro_.At(entry, line, event.Column, depth));
        return;
      case EventKind::kRuntimeName:
        addStep();
        return;
      case EventKind::kConstant:
        DefineConstant(event.Name, textOf(event.Text), compiled);
        return;
      case EventKind::kDefinesItem:
        NotePublic(event.Name);
        switch (event.Flags) {
          case FileEvent::kItemStructure:
            DefineItem(ItemKind::kStructure, event.Name);
            break;
          case FileEvent::kItemInterface:
            DefineItem(ItemKind::kInterface, event.Name);
            break;
          case FileEvent::kItemPrototype:
            DefineItem(ItemKind::kPrototype, event.Name);
            break;
          case FileEvent::kItemImport:
            // A function or variable a DeclareModule block imports is a
            // public item of the module: "M::f()" calls it.
            if (context_.InDeclareModule && context_.Module >= 0) {
              publicImports_.insert(ScopedKey(context_.Module, event.Name));
            }
            break;
          default:
            break;
        }
        return;
      default:
        return;
    }
  }

  // --- CompilerIf and CompilerSelect -------------------------------------------

  template <typename TextOf>
  bool HandleCondition(const FileEvent& event, std::size_t entry, std::int64_t line,
                       const TextOf& textOf) {
    switch (event.Kind) {
      case EventKind::kCompilerIf:
      case EventKind::kCompilerSelect: {
        ConditionFrame frame;
        frame.Select = event.Kind == EventKind::kCompilerSelect;
        frame.Outer = State();
        frame.Entry = entry;
        frame.Line = line;
        if (frame.Outer == Branch::kNo) {
          frame.Effective = Branch::kNo;
          conditions_.push_back(frame);
          return true;
        }
        if (frame.Select) {
          const Value value = Evaluate(textOf(event.Text), entry);
          frame.SelectValueKnown = value.Known ? Tri::kTrue : Tri::kUnknown;
          frame.SelectValue = value.Number;
          // Nothing before the first CompilerCase is compiled.
          frame.Current = Tri::kFalse;
          frame.Effective = Branch::kNo;
        } else {
          const std::string_view condition = textOf(event.Text);
          Enter(frame, Truth(Evaluate(condition, entry)));
          NoteGuard(frame, condition);
        }
        conditions_.push_back(frame);
        return true;
      }
      case EventKind::kCompilerElseIf:
      case EventKind::kCompilerCase:
      case EventKind::kCompilerElse:
      case EventKind::kCompilerDefault: {
        if (conditions_.empty()) return true;
        ConditionFrame& frame = conditions_.back();
        if (frame.Outer == Branch::kNo) return true;
        frame.InFirstBranch = false;
        if (frame.Select && !frame.SawCase) {
          frame.SawCase = true;
        } else {
          // The branch that ends here counts as an earlier one.
          if (frame.Current == Tri::kTrue) frame.EarlierTrue = true;
          if (frame.Current != Tri::kFalse) frame.EarlierAllFalse = false;
        }
        Tri condition = Tri::kTrue;
        if (event.Kind == EventKind::kCompilerElseIf) {
          condition = Truth(Evaluate(textOf(event.Text), entry));
        } else if (event.Kind == EventKind::kCompilerCase) {
          const Value value = Evaluate(textOf(event.Text), entry);
          condition = (frame.SelectValueKnown == Tri::kTrue && value.Known)
                          ? (value.Number == frame.SelectValue ? Tri::kTrue : Tri::kFalse)
                          : Tri::kUnknown;
        }
        Enter(frame, condition);
        return true;
      }
      case EventKind::kCompilerEndIf:
      case EventKind::kCompilerEndSelect:
        if (!conditions_.empty()) {
          const ConditionFrame frame = conditions_.back();
          conditions_.pop_back();
          // Either the guard held and its block defined the item, or the
          // item was defined before: it is defined now, whatever an unread
          // include may have added (it never takes a definition away).
          if (frame.Guard && frame.GuardDefined && frame.Outer == Branch::kYes) {
            defined_.insert(frame.GuardKey);
          }
        }
        return true;
      default:
        return false;
    }
  }

  // A "Not Defined(X, KIND)" condition whose block may or may not be
  // compiled: whether the block defines X is watched (DefineItem).
  void NoteGuard(ConditionFrame& frame, std::string_view condition) const {
    if (frame.Effective != Branch::kMaybe || !MayMentionDefined(condition)) return;
    const std::optional<DefinedGuard> guard = NotDefinedGuard(condition);
    if (!guard) return;
    frame.Guard = true;
    frame.GuardKey = ItemKey(guard->Kind, guard->Name);
  }

  static bool MayMentionDefined(std::string_view text) {
    for (std::size_t at = text.find("efined"); at != std::string_view::npos;
         at = text.find("efined", at + 1)) {
      if (at > 0 && (text[at - 1] == 'd' || text[at - 1] == 'D')) return true;
    }
    return false;
  }

  static void Enter(ConditionFrame& frame, Tri condition) {
    frame.Current = condition;
    Branch branch;
    if (frame.EarlierTrue || condition == Tri::kFalse) {
      branch = Branch::kNo;
    } else if (frame.EarlierAllFalse && condition == Tri::kTrue) {
      branch = Branch::kYes;
    } else {
      branch = Branch::kMaybe;
    }
    frame.Effective = Weaker(frame.Outer, branch);
  }

  Value Evaluate(std::string_view expression, std::size_t entry) {
    ConditionScope scope;
    scope.TargetSettings = &model_.target_;
    scope.MainFile = entry == 0 || set_[entry].Path == set_[0].Path;
    scope.Constants = &constants_;
    scope.Defined = [this](std::string_view name, ItemKind kind) { return IsDefined(name, kind); };
    return EvaluateCondition(expression, scope);
  }

  // --- Definitions ---------------------------------------------------------------

  int ModuleIndex(std::string_view name, bool add) {
    const std::string key = FoldedAscii(name);
    const auto found = moduleIndex_.find(key);
    if (found != moduleIndex_.end()) return found->second;
    if (!add) return -1;
    const int m = static_cast<int>(model_.modules_.size());
    moduleIndex_.emplace(key, m);
    ModelModule module;
    module.Name = std::string(name);
    model_.modules_.push_back(std::move(module));
    return m;
  }

  std::string ModuleName(int m) const { return m < 0 ? std::string() : model_.modules_[m].Name; }

  void CloseProcedure(std::int64_t line) {
    if (context_.Procedure != kNoSymbol) model_.symbols_[context_.Procedure].EndLine = line;
    context_.Procedure = kNoSymbol;
  }

  // A symbol defined by event where the walk stands.
  ModelSymbol SymbolHere(SymbolKind kind, const FileEvent& event, std::size_t entry,
                         std::int64_t line, std::uint32_t column, Compiled compiled) const {
    ModelSymbol symbol;
    symbol.Kind = kind;
    symbol.IsCompiled = compiled;
    symbol.Name = event.Name;
    symbol.Module = ModuleName(context_.Module);
    symbol.Entry = entry;
    symbol.Line = line;
    symbol.EndLine = line;
    symbol.Column = column;
    symbol.Length = event.Length;
    symbol.Order = steps_.size();
    return symbol;
  }

  SymbolId DefineProcedure(const FileEvent& event, std::size_t entry, std::int64_t line,
                           std::uint32_t column, std::string_view definitionLine, Compiled compiled,
                           bool fromMacro) {
    // A file included twice into one scope defines its procedures once:
    // the place is the file (not the entry), line, column, module and name.
    const PlaceKey place{fileOfEntry_[entry], line, column, context_.Module,
                         FoldedHash(event.Name)};
    const auto known = symbolAt_.find(place);
    if (known != symbolAt_.end() &&
        EqualsIgnoreAsciiCase(model_.symbols_[known->second].Name, event.Name)) {
      return known->second;
    }
    const SymbolId id = static_cast<SymbolId>(model_.symbols_.size());
    ModelSymbol symbol = SymbolHere(SymbolKind::kProcedure, event, entry, line, column, compiled);
    symbol.Scope = context_.Module < 0 ? SymbolScope::kMain : SymbolScope::kPrivate;
    symbol.DefinitionLine = std::string(definitionLine);
    symbol.Exported = (event.Flags & FileEvent::kExported) != 0;
    symbol.RuntimeDefined = (event.Flags & FileEvent::kRuntime) != 0;
    symbol.RuntimeNamed = symbol.RuntimeDefined;
    symbol.FromMacro = fromMacro;
    symbol.Order = steps_.size();
    model_.symbols_.push_back(std::move(symbol));
    symbolAt_.emplace(place, id);
    procedures_.Add(FoldedHash(event.Name), id);
    moduleOfSymbol_.push_back(context_.Module);
    DefineItem(ItemKind::kProcedure, event.Name);
    return id;
  }

  // The names a DeclareModule block makes public, of any kind.
  void NotePublic(std::string_view name) {
    if (context_.InDeclareModule && context_.Module >= 0) {
      publicNames_.insert(ScopedKey(context_.Module, name));
    }
  }

  void DefineMacro(const FileEvent& event, std::size_t entry, std::int64_t line,
                   std::uint32_t column, std::string_view text, Compiled compiled) {
    const SymbolId id = static_cast<SymbolId>(model_.symbols_.size());
    ModelSymbol symbol = SymbolHere(SymbolKind::kMacro, event, entry, line, column, compiled);
    symbol.Scope = context_.Module < 0        ? SymbolScope::kMain
                   : context_.InDeclareModule ? SymbolScope::kPublic
                                              : SymbolScope::kPrivate;
    const std::size_t split = text.find('\n');
    symbol.Parameters = std::string(text.substr(0, split));
    symbol.Body =
        split == std::string_view::npos ? std::string() : std::string(text.substr(split + 1));
    symbol.DefinitionLine =
        "Macro " + std::string(event.Name) +
        (symbol.Parameters.empty() ? std::string() : "(" + symbol.Parameters + ")");
    symbol.Order = steps_.size();
    model_.symbols_.push_back(std::move(symbol));
    moduleOfSymbol_.push_back(context_.Module);
    activeMacros_[ScopedKey(context_.Module, event.Name)] = id;
    NotePublic(event.Name);
  }

  void DefineConstant(std::string_view name, std::string_view expression, Compiled compiled) {
    const std::string key = FoldedAscii(name);
    ConstantValue& value = constants_[key];
    ConditionScope scope;
    scope.TargetSettings = &model_.target_;
    scope.Constants = &constants_;
    scope.Defined = [this](std::string_view n, ItemKind kind) { return IsDefined(n, kind); };
    const Value v = compiled == Compiled::kYes ? EvaluateCondition(expression, scope) : Value{};
    if (value.Defined && (!value.Known || !v.Known || value.Number != v.Number)) {
      value.Known = false;  // two definitions that may differ
    } else {
      value.Known = v.Known;
      value.Number = v.Number;
    }
    value.Defined = true;
    DefineItem(ItemKind::kConstant, name);
  }

  // What Defined() sees: certainly defined, or defined in code that may not
  // be compiled.
  void DefineItem(ItemKind kind, std::string_view name) {
    if (!conditions_.empty()) {
      ConditionFrame& frame = conditions_.back();
      if (frame.Guard && frame.InFirstBranch && frame.GuardKey == ItemKey(kind, name)) {
        frame.GuardDefined = true;
      }
    }
    if (State() == Branch::kYes) {
      defined_.insert(ItemKey(kind, name));
    } else {
      maybeDefined_.insert(ItemKey(kind, name));
    }
  }

  // An item by its kind and the hash of its folded name: the name is not
  // kept (a large program defines hundreds of thousands), and two names of
  // one program sharing a 64-bit hash are not to be expected.
  static std::uint64_t ItemKey(ItemKind kind, std::string_view name) {
    return FoldedHash(name) ^ (static_cast<std::uint64_t>(kind) + 1) * 0x9E3779B97F4A7C15ULL;
  }

  Tri IsDefined(std::string_view name, ItemKind kind) const {
    if (kind == ItemKind::kUnknown) return Tri::kUnknown;
    const std::uint64_t key = ItemKey(kind, name);
    if (defined_.count(key) != 0) return Tri::kTrue;
    if (maybeDefined_.count(key) != 0) return Tri::kUnknown;
    {
      // Something that could not be read, or that may not be compiled, may
      // have defined it.
      return uncertainBefore_ ? Tri::kUnknown : Tri::kFalse;
    }
  }

  // --- Macros ----------------------------------------------------------------------

  // The macro a use names, where it stands; kNoSymbol when none is visible.
  SymbolId VisibleMacro(std::string_view module, std::string_view name) const {
    const auto lookup = [&](int m) -> SymbolId {
      const auto found = activeMacros_.find(ScopedKey(m, name));
      return found == activeMacros_.end() ? kNoSymbol : found->second;
    };
    if (!module.empty()) {
      const auto found = moduleIndex_.find(FoldedAscii(module));
      if (found == moduleIndex_.end()) return kNoSymbol;
      const SymbolId id = lookup(found->second);
      if (id == kNoSymbol) return kNoSymbol;
      const ModelSymbol& macro = model_.symbols_[id];
      return macro.Scope == SymbolScope::kPublic || found->second == context_.Module ? id
                                                                                     : kNoSymbol;
    }
    SymbolId own = lookup(context_.Module);
    if (own != kNoSymbol) return own;
    for (const int m : imports_.Current()) {
      const SymbolId id = lookup(m);
      if (id != kNoSymbol && model_.symbols_[id].Scope == SymbolScope::kPublic) return id;
    }
    return kNoSymbol;
  }

  void Expand(const FileEvent& event, std::size_t entry, std::int64_t line, std::uint32_t column,
              std::uint32_t lineText, int depth, std::string_view useText) {
    const SymbolId id = VisibleMacro(event.Module, event.Name);
    if (id == kNoSymbol) return;
    if (std::find(expanding_.begin(), expanding_.end(), id) != expanding_.end()) {
      Note("macro " + model_.symbols_[id].DisplayName() + " uses itself: expansion stopped at " +
           set_[entry].Path + " line " + std::to_string(line));
      return;
    }
    if (depth >= kMaxMacroDepth) {
      Note("macros nested more than " + std::to_string(kMaxMacroDepth) +
           " deep: expansion stopped at " + set_[entry].Path + " line " + std::to_string(line));
      return;
    }
    const ModelSymbol& macro = model_.symbols_[id];
    std::string expansion;
    if (!ExpandMacroUse(macro.Parameters, macro.Body, useText, kMaxExpansion, expansion)) {
      Note("macro " + macro.DisplayName() + " expands to more than 1 MB: expansion stopped at " +
           set_[entry].Path + " line " + std::to_string(line));
      Cut(entry, line, "macro " + macro.DisplayName() + " expands to more than 1 MB");
      return;
    }
    // What the expansions make (steps, references) is held to the
    // program's size: nested macros can multiply a few lines without end.
    expandedBytes_ += expansion.size();
    const std::size_t budget = std::min(kMaxExpandedTotal, kExpandedBase + 4 * model_.sourceBytes_);
    if (expandedBytes_ > budget) {
      if (!notedTotal_) {
        const std::string words = "macro expansions exceed " + std::to_string(budget >> 10) +
                                  " KiB in all: the rest are not expanded";
        Note(words + " (from " + set_[entry].Path + " line " + std::to_string(line) + " on)");
        Cut(entry, line, words);
        notedTotal_ = true;
      }
      return;
    }
    // The macro's own name is no call of anything, unless the macro may
    // not be compiled and a procedure may take its name there (a macro in
    // one branch of an undecided CompilerIf, a procedure in the other):
    // then the use counts for both.
    const Consumed here{entry, line, event.Column, depth};
    const bool alsoCall = macro.IsCompiled == Compiled::kMaybe && MayNameProcedure(event.Name);
    consumed_ = alsoCall ? Consumed{} : here;
    maybeMacro_ = alsoCall ? here : Consumed{};
    // Its references stand on the use's line (lineText): no line of the
    // expansion's own is kept.
    const std::shared_ptr<const FileModel> expanded = ExpansionModel(std::move(expansion));
    expanding_.push_back(id);
    const Consumed outer = consumed_;
    const Consumed outerMaybe = maybeMacro_;
    for (const FileEvent& e : expanded->Events) {
      if (e.Kind == EventKind::kInclude) continue;
      Handle(e, entry, line, column, lineText, depth + 1, expanded->Texts);
    }
    expanding_.pop_back();
    consumed_ = outer;
    maybeMacro_ = outerMaybe;
  }

  // The model of an expansion's text; one text expanded again (a macro
  // without parameters, used a million times) is read once.
  std::shared_ptr<const FileModel> ExpansionModel(std::string expansion) {
    const auto known = expansionModels_.find(expansion);
    if (known != expansionModels_.end()) return known->second;
    auto model =
        std::make_shared<const FileModel>(ModelFile(expansion, macroNames_, nullptr, false));
    if (cachedExpansionBytes_ + expansion.size() <= kMaxCachedExpansions) {
      cachedExpansionBytes_ += expansion.size();
      expansionModels_.emplace(std::move(expansion), model);
    }
    return model;
  }

  // The names of steps out of expansions, kept once each in one store: the
  // expansions' own models go with the builder.
  std::string_view Intern(std::string_view name) {
    if (name.empty()) return name;
    const auto known = interned_.find(name);
    if (known != interned_.end()) return *known;
    if (!expansionNames_) {
      expansionNames_ = std::make_shared<TextStore>();
      model_.textStores_.push_back(expansionNames_);
    }
    const std::string_view kept = expansionNames_->Keep(name);
    interned_.insert(kept);
    return kept;
  }

  // A macro expansion the model did not make, for the findings.
  void Cut(std::size_t entry, std::int64_t line, std::string words) {
    if (model_.expansionCuts_.size() < kMaxNotes) {
      model_.expansionCuts_.push_back(ExpansionCut{entry, line, std::move(words)});
    }
  }

  void Note(std::string text) {
    if (options_.Notes != nullptr && options_.Notes->size() < kMaxNotes) {
      options_.Notes->push_back(std::move(text));
    }
  }

  // --- Scopes and resolution -----------------------------------------------------

  void DecideScopes() {
    for (SymbolId id = 0; id < model_.symbols_.size(); ++id) {
      ModelSymbol& symbol = model_.symbols_[id];
      if (symbol.Kind != SymbolKind::kProcedure || symbol.Module.empty()) continue;
      const auto found = publicDeclares_.find(ScopedKey(moduleOfSymbol_[id], symbol.Name));
      if (found == publicDeclares_.end()) continue;
      symbol.Scope = SymbolScope::kPublic;
      symbol.DeclareEntry = found->second.Entry;
      symbol.DeclareLine = found->second.Line;
      symbol.DeclareColumn = found->second.Column;
    }
  }

  void Resolve() {
    IndexProcedures();
    ImportState imports;
    std::vector<SymbolId> candidates;
    // At most one reference per step: no growth by doubling on a large
    // program. The steps read are let go as the references fill in, so the
    // two are hardly held at once.
    model_.references_.reserve(steps_.size());
    for (std::size_t s = 0; s < steps_.size(); ++s) {
      steps_.ReleaseBefore(s);
      const Step& step = steps_[s];
      switch (step.Kind) {
        case EventKind::kDeclareModule:
        case EventKind::kModule: {
          const auto found = moduleIndex_.find(FoldedAscii(step.Name));
          imports.EnterBlock(found == moduleIndex_.end() ? kMainScope : found->second,
                             step.Kind == EventKind::kDeclareModule);
          continue;
        }
        case EventKind::kEndDeclareModule:
        case EventKind::kEndModule:
          imports.LeaveBlock();
          continue;
        case EventKind::kUseModule:
        case EventKind::kUnuseModule: {
          const auto found = moduleIndex_.find(FoldedAscii(step.Name));
          if (found == moduleIndex_.end()) continue;
          if (step.Kind == EventKind::kUseModule) {
            imports.Use(found->second);
          } else {
            imports.Unuse(found->second);
          }
          continue;
        }
        default:
          break;
      }
      const Resolution outcome =
          Candidates(step.At.Module, imports, step.Module, step.Name, candidates);
      if (candidates.size() > 1) PreferOwnFile(step, candidates);
      if (outcome == Resolution::kUnresolved && candidates.empty() &&
          (step.MaybeMacro || !IsSite(step))) {
        continue;
      }
      if (step.Kind == EventKind::kRuntimeName) {
        for (const SymbolId id : candidates) model_.symbols_[id].RuntimeNamed = true;
        continue;
      }
      ModelReference r;
      r.Kind = step.Kind == EventKind::kCall      ? ReferenceKind::kCall
               : step.Kind == EventKind::kAddress ? ReferenceKind::kAddress
                                                  : ReferenceKind::kDeclare;
      r.Outcome = outcome;
      r.IsCompiled = step.IsCompiled;
      r.ViaMacro = step.ViaMacro;
      r.From = step.At.Procedure;
      r.Entry = step.Entry;
      r.Line = step.Line;
      r.Column = step.Column;
      r.Length = step.Length;
      r.Module = step.Module;
      r.Name = step.Name;
      r.LineText = step.LineText;
      r.Order = static_cast<std::uint32_t>(s);
      r.TargetsBegin = static_cast<std::uint32_t>(model_.targets_.size());
      for (const SymbolId id : candidates) model_.targets_.push_back(id);
      r.TargetsEnd = static_cast<std::uint32_t>(model_.targets_.size());
      if (!candidates.empty())
        r.CaseDiffers = model_.symbols_[candidates.front()].Name != step.Name;
      if (step.Module.empty()) {
        for (const SymbolId id : candidates) {
          if (moduleOfSymbol_[id] != step.At.Module) r.ViaImport = true;
        }
      }
      if (r.Kind == ReferenceKind::kAddress) {
        for (const SymbolId id : candidates) model_.symbols_[id].AddressTaken = true;
      }
      model_.references_.push_back(std::move(r));
    }
    steps_.clear();
  }

  // A module declared twice has its procedures in both files: a call binds
  // to the definitions in its own file when there are any.
  void PreferOwnFile(const Step& step, std::vector<SymbolId>& candidates) const {
    const auto twice = [&](SymbolId id) {
      const int m = moduleOfSymbol_[id];
      return m >= 0 && static_cast<std::size_t>(m) < declaredFor_.size() &&
             declaredFor_[m] == kDeclaredTwice;
    };
    if (std::none_of(candidates.begin(), candidates.end(), twice)) return;
    const std::size_t file = fileOfEntry_[step.Entry];
    const auto own = [&](SymbolId id) { return fileOfEntry_[model_.symbols_[id].Entry] == file; };
    if (std::none_of(candidates.begin(), candidates.end(), own)) return;
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](SymbolId id) { return twice(id) && !own(id); }),
                     candidates.end());
  }

  // A qualified name is a site even when it names no procedure: the module
  // may be gone; an unqualified one only when it names a procedure somewhere.
  bool IsSite(const Step& step) const {
    if (step.Kind != EventKind::kCall && step.Kind != EventKind::kAddress) return false;
    if (step.Module.empty()) return AnyProcedureNamed(step.Name);
    const auto m = moduleIndex_.find(FoldedAscii(step.Module));
    if (m == moduleIndex_.end()) return true;
    if (publicImports_.count(ScopedKey(m->second, step.Name)) != 0) return false;
    // A public array, list or macro of the module is no procedure call.
    return publicNames_.count(ScopedKey(m->second, step.Name)) == 0 || AnyProcedureNamed(step.Name);
  }

  // Whether any procedure anywhere is defined with name, letters folded.
  bool AnyProcedureNamed(std::string_view name) const {
    bool any = false;
    procedures_.FindUntil(FoldedHash(name), [&](SymbolId id) {
      any = EqualsIgnoreAsciiCase(model_.symbols_[id].Name, name);
      return !any;
    });
    return any;
  }

  // The key of a name in one module's procedures.
  static std::uint64_t ModuleNameKey(int module, std::uint64_t nameHash) {
    return nameHash ^ (static_cast<std::uint64_t>(static_cast<std::int64_t>(module) + 2) *
                       0xC2B2AE3D27D4EB4FULL);
  }

  // The procedures by module and name, all and public ones: a site looks
  // only at the modules it may reach, however many others define the name.
  void IndexProcedures() {
    for (SymbolId id = 0; id < model_.symbols_.size(); ++id) {
      const ModelSymbol& symbol = model_.symbols_[id];
      if (symbol.Kind != SymbolKind::kProcedure) continue;
      const std::uint64_t key = ModuleNameKey(moduleOfSymbol_[id], FoldedHash(symbol.Name));
      ofModule_.Add(key, id);
      if (symbol.Scope == SymbolScope::kPublic) publicOfModule_.Add(key, id);
    }
  }

  // Adds the procedures of module named name (public ones only unless
  // all), up to the most a reference keeps; false once that many are held.
  bool TakeFrom(int module, bool all, std::string_view name, std::uint64_t nameHash,
                std::vector<SymbolId>& out) const {
    bool room = out.size() < kMaxReferenceTargets;
    (all ? ofModule_ : publicOfModule_)
        .FindUntil(ModuleNameKey(module, nameHash), [&](SymbolId id) {
          if (moduleOfSymbol_[id] == module &&
              EqualsIgnoreAsciiCase(model_.symbols_[id].Name, name)) {
            out.push_back(id);
          }
          room = out.size() < kMaxReferenceTargets;
          return room;
        });
    return room;
  }

  Resolution Candidates(int module, const ImportState& imports, std::string_view qualifier,
                        std::string_view name, std::vector<SymbolId>& out) const {
    out.clear();
    const std::uint64_t nameHash = FoldedHash(name);
    if (!qualifier.empty()) {
      const auto m = moduleIndex_.find(FoldedAscii(qualifier));
      if (m == moduleIndex_.end()) return Resolution::kUnresolved;
      TakeFrom(m->second, m->second == module, name, nameHash, out);
      return out.empty() ? Resolution::kUnresolved : Resolution::kResolved;
    }
    // The scope's own procedures, then the public ones of each import; two
    // scopes offering the name make the site ambiguous.
    int groups = 0;
    bool room = true;
    std::size_t before = 0;
    const auto take = [&](int owner, bool all) {
      room = TakeFrom(owner, all, name, nameHash, out);
      if (out.size() > before) ++groups;
      before = out.size();
    };
    take(module, true);
    for (const int owner : imports.Current()) {
      if (!room) break;
      if (owner != module) take(owner, false);
    }
    if (out.empty()) return Resolution::kUnresolved;
    // In the order of definition, as the procedures were defined.
    std::sort(out.begin(), out.end());
    return groups > 1 ? Resolution::kAmbiguous : Resolution::kResolved;
  }

  static constexpr std::size_t kNoFile = static_cast<std::size_t>(-1);
  static constexpr int kMaxMacroDepth = 16;
  static constexpr std::size_t kMaxExpansion = 1 << 20;
  static constexpr std::size_t kMaxExpandedTotal = std::size_t{64} << 20;
  static constexpr std::size_t kExpandedBase = std::size_t{1} << 20;
  static constexpr std::size_t kMaxCachedExpansions = std::size_t{16} << 20;
  static constexpr std::size_t kMaxNotes = 100;

  struct PublicDeclare {
    std::size_t Entry = 0;
    std::int64_t Line = 0;
    std::uint32_t Column = 0;
  };
  struct Consumed {
    std::size_t Entry = static_cast<std::size_t>(-1);
    std::int64_t Line = -1;
    std::uint32_t Column = 0;
    int Depth = -1;
    bool At(std::size_t entry, std::int64_t line, std::uint32_t column, int depth) const {
      return Line == line && Column == column && Depth == depth && Entry == entry;
    }
  };

  const SourceSet& set_;
  ScanControl& control_;
  const ModelOptions& options_;
  ProgramModel model_;

  // Shared with the cache, when there is one.
  std::vector<std::shared_ptr<FileModel>> files_;
  std::vector<SharedText> keep_;
  std::vector<std::size_t> fileOfEntry_;
  std::vector<std::uint32_t> lineTextBase_;
  std::vector<std::vector<std::size_t>> childrenOf_;
  std::unordered_map<std::string, std::vector<const std::string*>> droppedIncludes_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> entriesOfPath_;
  std::vector<char> walked_;
  // On systems that fold file names: the first entry walked of each.
  std::unordered_map<std::string, std::size_t> walkedFolded_;
  MacroNames macroNames_;
  ProcedureNames procedureNames_;  // FoldedHash
  HashBits procedureBits_;         // of procedureNames_
  bool anyNameMayBeProcedure_ = false;

  Context context_;
  std::size_t openBlock_ = static_cast<std::size_t>(-1);
  ImportState imports_;
  std::vector<ConditionFrame> conditions_;
  ChunkedVector<Step> steps_;
  std::unordered_map<std::string, int> moduleIndex_;
  // Per module: how its DeclareModule blocks were compiled.
  static constexpr char kDeclaredMaybe = 1, kDeclaredCertainly = 2, kDeclaredTwice = 3;
  std::vector<char> declaredFor_;
  struct PlaceKey {
    std::size_t File = 0;
    std::int64_t Line = 0;
    std::uint32_t Column = 0;
    int Module = 0;
    std::uint64_t Name = 0;  // FoldedHash; the symbol's name is compared on a hit
    bool operator==(const PlaceKey& o) const {
      return File == o.File && Line == o.Line && Column == o.Column && Module == o.Module &&
             Name == o.Name;
    }
  };
  struct PlaceHash {
    std::size_t operator()(const PlaceKey& k) const {
      std::uint64_t h = k.Name;
      for (const std::uint64_t part :
           {static_cast<std::uint64_t>(k.File), static_cast<std::uint64_t>(k.Line),
            static_cast<std::uint64_t>(k.Column),
            static_cast<std::uint64_t>(static_cast<std::int64_t>(k.Module))}) {
        h = (h ^ part) * 0x100000001B3ULL;
      }
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  std::unordered_map<PlaceKey, SymbolId, PlaceHash> symbolAt_;
  HashMultiMap64 procedures_;      // FoldedHash of the name -> procedure
  HashMultiMap64 ofModule_;        // ModuleNameKey -> procedure
  HashMultiMap64 publicOfModule_;  // ModuleNameKey -> public procedure
  std::vector<int> moduleOfSymbol_;
  std::unordered_map<std::string, PublicDeclare> publicDeclares_;
  std::unordered_set<std::string> publicNames_;
  std::unordered_set<std::string> publicImports_;
  std::unordered_map<std::string, SymbolId> activeMacros_;
  HashSet64 defined_;  // ItemKey
  HashSet64 maybeDefined_;
  ConstantTable constants_;
  bool uncertainBefore_ = false;

  std::vector<SymbolId> expanding_;
  Consumed consumed_;
  Consumed maybeMacro_;  // a use whose name may also be a procedure's call
  std::size_t expandedBytes_ = 0;
  bool notedTotal_ = false;
  std::unordered_map<std::string, std::shared_ptr<const FileModel>> expansionModels_;
  std::size_t cachedExpansionBytes_ = 0;
  std::shared_ptr<TextStore> expansionNames_;
  std::unordered_set<std::string_view> interned_;
};

std::optional<ProgramModel> BuildProgramModel(const SourceSet& set, ScanControl& control,
                                              const ModelOptions& options) {
  // The builder's tables are freed with it, in this thread's heap, where
  // what follows (the graph, the listing) takes their memory again: giving
  // them back here cost more time than it saved memory. (The steps went
  // back to the system during the resolution.)
  return ProgramModelBuilder(set, control, options).Build();
}

std::string_view ScopeName(SymbolScope scope) {
  switch (scope) {
    case SymbolScope::kPublic:
      return "public";
    case SymbolScope::kPrivate:
      return "private";
    case SymbolScope::kMain:
      break;
  }
  return "main";
}

std::string_view CompiledName(Compiled compiled) {
  return compiled == Compiled::kYes ? "yes" : "maybe";
}

std::string_view KindName(SymbolKind kind) {
  return kind == SymbolKind::kMacro ? "macro" : "procedure";
}

std::vector<SymbolId> ProgramModel::SymbolsNamed(std::string_view word, SymbolKind kind) const {
  word = TrimLeadingBlanks(word);
  word = word.substr(0, word.find('('));
  word = TrimTrailingBlanks(word);
  std::string_view module;
  const std::size_t colons = word.find("::");
  if (colons != std::string_view::npos) {
    module = TrimTrailingBlanks(word.substr(0, colons));
    word = TrimLeadingBlanks(word.substr(colons + 2));
  }
  std::vector<SymbolId> found;
  for (SymbolId id = 0; id < symbols_.size(); ++id) {
    const ModelSymbol& s = symbols_[id];
    if (s.Kind != kind || !EqualsIgnoreAsciiCase(s.Name, word)) continue;
    if (colons != std::string_view::npos && !EqualsIgnoreAsciiCase(s.Module, module)) continue;
    found.push_back(id);
  }
  return found;
}

}  // namespace pbz
