// The listings as the window's actions run them: which page they open or
// relabel, and what they read from the current page. The batch command line
// runs the same listings straight into a printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/all_calls.h"
#include "core/scan_control.h"
#include "graph/call_graph.h"
#include "model/program_model.h"
#include "pages/page_host.h"
#include "scan/procedures.h"
#include "scan/source_set.h"

namespace pbz {

// The calls lookup: the procedure that word names (or, for an empty word,
// the one the current page's selected row lies in) gets a new "Proc: " page
// listing its calls; the page before it is hidden meanwhile. Returns the
// listing's row count, 0 when it found no calls, was stopped, or no
// procedure was named (then no page opens).
std::int64_t ShowProcedureCalls(const std::string& word, const SourceSet& set, PageHost& pages,
                                ScanControl& control);

// The term search on the current page, relabelled as a "Terms: " page.
void ShowTermSearch(const std::string& term, const SourceSet& set, PageHost& pages,
                    ScanControl& control);

// Opens the "All Procedure-Calls..." page, lists every procedure's calls on
// it and hands a non-empty declaration block to setClipboard.
// With model options, the red "called above its definition" mark and the
// declaration block come from the program model built for them (a call that
// resolves to the procedure before its definition, no Declare before it);
// without, by name and line number, as the page always read them.
void ShowAllProcedureCalls(const ProcedureIndex& index, const SourceSet& set, PageHost& pages,
                           ScanControl& control, DeclareList& declares,
                           const std::function<void(const std::string&)>& setClipboard,
                           const ModelOptions* model = nullptr);

// The procedure the current page's selected row names or lies in, as the
// double click takes it from the "Line" and "(in) Function" cells; on a
// row whose "(in) Function" cell is empty and whose "Calls" cell starts with
// a definition (a header row of "All Procedure-Calls..."), that definition.
// Nothing on the "Source files" page, on a separator row or without a
// selected row.
std::optional<std::string> SelectedRowProcedure(PageHost& pages);

// The callees lookup, opened as the calls lookup opens its page: the
// procedure that word names (or, for an empty word, SelectedRowProcedure)
// gets a new "Callees: " page listing the calls made in its bodies. Returns
// the rows listed; 0 when the scan was stopped (the page stays, empty, and
// Stop stays enabled, as on a stopped calls page) or no procedure was named
// (then no page opens).
// The pages built on the program model take model's target and name it in
// their header.
std::int64_t ShowProcedureCallees(const std::string& word, const SourceSet& set, PageHost& pages,
                                  ScanControl& control, const ModelOptions& model = {});

// The why lookup, opened as the callees lookup: a "Why: " page with the
// shortest call chain from a root to each definition of the procedure, one
// row per call, each a place to jump to. Returns the rows listed.
std::int64_t ShowWhyUsed(const std::string& word, const SourceSet& set, PageHost& pages,
                         ScanControl& control, const ModelOptions& model = {});

// The title of the page that ShowUnreachable opens.
inline constexpr const char* kUnreachableTitle = "Unreachable procedures";

// Opens the "Unreachable procedures" page: every procedure no root reaches,
// with why. A stopped scan leaves the page empty.
void ShowUnreachable(const SourceSet& set, PageHost& pages, ScanControl& control,
                     const ModelOptions& model = {});

// The references lookup: a "Refs: " page for the procedure word names (as
// the search box takes it, "Module::Name" too) or, for an empty word, the
// one SelectedRowProcedure gives, narrowed to the definition the row lies in
// or names. The title is its display name ("Module::Name"), or the bare name
// when the word means procedures of several scopes. Lists ListReferences.
// Returns the rows listed; 0 when nothing was named or the scan was stopped,
// kNoSuchProcedure when the model holds no procedure of that name (a
// definition in code not compiled for the target); then no page opens.
inline constexpr std::int64_t kNoSuchProcedure = -1;
std::int64_t ShowReferences(const std::string& word, const SourceSet& set, PageHost& pages,
                            ScanControl& control, const ModelOptions& model = {});

// The program model, built as a listing runs: Stop enabled meanwhile (and
// left so when stopped, as a stopped listing leaves it). Nothing when
// stopped.
std::optional<ProgramModel> BuildModelWithStop(const SourceSet& set, ScanControl& control,
                                               const ModelOptions& model);

// Whether the current page is built on the program model: callees, why,
// references, unreachable.
bool OnModelPage(PageHost& pages);
// Lists the current page again when it is built on the program model (for
// another target): its rows replaced, its header naming model's target.
// False, and nothing done, on any other page.
bool RelistModelPage(const SourceSet& set, PageHost& pages, ScanControl& control,
                     const ModelOptions& model);

// The double click on a row: on a "Callees: " page it walks down to the
// callees of the row's callee, on every other page up to the calls of the
// row's procedure; the "Source files" page lists no procedures.
void FollowSelectedRow(const SourceSet& set, PageHost& pages, ScanControl& control,
                       const ModelOptions& model = {});

// The callers of the selected row's procedure, three levels up, as indented
// text; nothing when no procedure is selected, the scan was stopped or the
// graph holds no definition of it.
std::optional<std::string> SelectedRowCallersTree(const SourceSet& set, PageHost& pages,
                                                  ScanControl& control,
                                                  const ModelOptions& model = {});
// The same for the procedure procedureText names.
std::optional<std::string> CallersTree(const std::string& procedureText, const SourceSet& set,
                                       ScanControl& control, const ModelOptions& model = {});

// The procedure the current page is about: the title of a "Proc: ",
// "Callees: " or "Why: " page; nothing on any other page.
std::optional<std::string> PageProcedure(PageHost& pages);

// The name part of a procedure text ("Foo" of "Foo(a, b)").
std::string ProcedureName(const std::string& procedureText);

// What the call graph window draws around a procedure: its neighbourhood
// within two calls either way, or within one call when that is more than
// kPictureDepthTwoNodes procedures, at most maxNodes of them, as Graphviz
// text with the centre highlighted. Each drawn procedure with callers or
// callees that are not drawn says how many ("+37 callers"); the note says
// in full what was left out.
struct NeighbourhoodPicture {
  std::string Dot;
  std::vector<NodeId> Nodes;  // drawn, nearest first
  int Depth = 2;              // calls away from the centre
  std::size_t Total = 0;      // procedures within Depth calls, drawn or not
  std::size_t WithinTwo = 0;  // procedures within two calls
  std::string Note;           // 8-bit, one sentence or a few
};
// fileLabel names a procedure's file under its text (by default its
// file-name part).
inline constexpr std::size_t kPictureNodes = 200;
inline constexpr std::size_t kPictureDepthTwoNodes = 60;
using FileLabel = std::function<std::string(std::string_view path)>;
NeighbourhoodPicture DrawNeighbourhood(const CallGraph& graph, NodeId centre,
                                       std::size_t maxNodes = kPictureNodes,
                                       const FileLabel& fileLabel = {});

// The title of the page that ShowSourceFiles opens.
inline constexpr const char* kSourceFilesTitle = "Source files";

// Opens the "Source files" page: what became of every include statement;
// notCompiled, when given, holds per record the note for a statement in code
// not compiled for the target (NotCompiledNotes).
void ShowSourceFiles(const std::vector<IncludeRecord>& includes, PageHost& pages,
                     const std::vector<std::string>* notCompiled = nullptr);

}  // namespace pbz
