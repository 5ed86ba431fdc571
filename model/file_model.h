// One file as the program model needs it: its statements read into a short
// list of events (blocks opened and closed, procedures, declarations,
// references, include statements, macros, compiler directives), in text
// order. A pure function of the text, so a file changed in an editor is read
// again alone; where the file stands in the program (which module, which
// CompilerIf branch) is worked out by the program pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/hash_table64.h"

namespace pbz {

enum class EventKind : std::uint8_t {
  kInclude,        // IncludeFile / XIncludeFile
  kDeclareModule,  // Name: the module
  kEndDeclareModule,
  kModule,  // Name: the module
  kEndModule,
  kUseModule,    // Name: the module
  kUnuseModule,  // Name: the module
  kProcedure,    // Name; Text: the definition line; Flags: kExported, kRuntime
  kEndProcedure,
  kDeclare,         // Name, Module (qualifier, rare)
  kCall,            // Module: the qualifier as written ("" when none), Name
  kAddress,         // @Name, @M::Name
  kRuntimeName,     // a name given to a Runtime statement
  kMacro,           // Name; Text: parameters, "\n", then the body
  kUndefineMacro,   // Name
  kMacroUse,        // Name, Module; Text: the statement from the use on
  kCompilerIf,      // Text: the condition
  kCompilerElseIf,  // Text: the condition
  kCompilerElse,
  kCompilerEndIf,
  kCompilerSelect,  // Text: the expression
  kCompilerCase,    // Text: the value
  kCompilerDefault,
  kCompilerEndSelect,
  kConstant,     // Name without "#" or "$"; Text: the expression
  kDefinesItem,  // Name; Flags: what it defines (kItem* below)
};

// The names and texts of a file's model, copied into large blocks that never
// move: events and texts point into it, one allocation per many names.
class TextStore {
 public:
  std::string_view Keep(std::string_view text);

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockSize_ = 128;
  std::size_t left_ = 0;
  char* next_ = nullptr;
};

struct FileEvent {
  static constexpr std::uint8_t kExported = 1;  // ProcedureDLL / ProcedureCDLL
  static constexpr std::uint8_t kRuntime = 2;   // Runtime Procedure
  static constexpr std::uint8_t kItemStructure = 1;
  static constexpr std::uint8_t kItemInterface = 2;
  static constexpr std::uint8_t kItemPrototype = 3;
  static constexpr std::uint8_t kItemVariable = 4;  // Global, Dim, NewList, ...
  static constexpr std::uint8_t kItemImport = 5;    // a line of an Import block
  static constexpr std::uint32_t kNoText = static_cast<std::uint32_t>(-1);

  EventKind Kind = EventKind::kCall;
  std::uint8_t Flags = 0;
  std::uint32_t Column = 0;      // byte offset of the name (or keyword) in its line
  std::int64_t Line = 0;         // from 1, as every listing counts
  std::string_view Module;       // in FileModel::Store
  std::string_view Name;         // in FileModel::Store
  std::uint32_t Text = kNoText;  // index into FileModel::Texts
  // References and macro uses: the text of the line they stand on.
  std::uint32_t LineText = kNoText;
  std::uint32_t Length = 0;  // bytes of the name as written, for editors
};

struct FileModel {
  std::vector<FileEvent> Events;
  // Line texts of references (indentation removed, as the lists show them)
  // and the raw texts of macros and directives.
  std::vector<std::string_view> Texts;
  // Holds what Texts and the events' names point to; shared by copies.
  std::shared_ptr<TextStore> Store = std::make_shared<TextStore>();
  std::int64_t Lines = 0;
  bool HasModules = false;
};

// Names of macros, letters folded: the statements that use one keep their
// text for the program pass to expand.
using MacroNames = std::unordered_set<std::string>;

// The macro names a text defines (a cheap look at "Macro" statements only).
void FindMacroNames(std::string_view text, MacroNames& out);

// FNV-1a of a name with letters A-Z folded.
std::uint64_t FoldedHash(std::string_view name);

// FoldedHash of the names procedures may be defined with.
using ProcedureNames = HashSet64;

// Adds every name that follows a Procedure keyword anywhere in text
// (comments and strings too: a cheap look, never missing one). False when a
// macro body holds a Procedure keyword: then the macro's uses may define
// procedures of any name.
bool FindProcedureNames(std::string_view text, ProcedureNames& out);

// Whether text may hold a DeclareModule block (the word anywhere).
bool MayDeclareModule(std::string_view text);

// Reads a whole file's text. With procedures, a call of a bare name that no
// procedure may have (a built-in command, an array) is left out: the
// program's resolution would drop it.
// Without lineTexts, references keep no copy of the line they stand on
// (FileEvent::kNoText): for a reader that shows no lines.
FileModel ModelFile(std::string_view text, const MacroNames& macros,
                    const ProcedureNames* procedures = nullptr, bool lineTexts = true);

// Line starts of a text the way every listing counts lines (LF, CR, CR LF
// and NUL end a line; a UTF-8 byte-order mark is not part of line 1).
std::vector<std::size_t> LineStarts(std::string_view text);

}  // namespace pbz
