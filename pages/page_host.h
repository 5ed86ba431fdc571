// The page stack as the window's actions see it (pages/page_actions.h). Its
// rules live in PageStackModel; the window draws the pages with widgets,
// MemoryPages keeps them in memory for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/row.h"

namespace pbz {

// "Procedures..." for an empty kind, "Proc: Foo(a)..." for a calls page.
std::string PageHeaderText(const std::string& kind, const std::string& title);
// The page selector's entry: the whole title for a "Terms: " page; the kind
// and the title up to its first "(" followed by "(" for a "Callees: " or
// "Why: " page, so that it differs from the calls page of the same
// procedure; else the title up to its first "(" followed by "(".
std::string PageSelectorEntry(const std::string& kind, const std::string& title);

inline constexpr const char* kKindProc = "Proc: ";
inline constexpr const char* kKindTerms = "Terms: ";
inline constexpr const char* kKindCallees = "Callees: ";
inline constexpr const char* kKindWhy = "Why: ";
inline constexpr const char* kKindRefs = "Refs: ";

// What the model knows of a page. A page type of the drawing side derives
// from it and adds its list and anything it draws with.
struct PageState {
  std::string Kind;        // "", "Proc: ", "Terms: ", "Callees: ", "Why: " or "Refs: "
  std::string Title;       // what the page lists (the procedure text, the term, ...)
  std::string HeaderText;  // the text above the list, 8-bit
  // What a page built on the program model was listed for, after the
  // header (UTF-8: " \u2014 for Linux x64"); empty on the other pages.
  std::string TargetText;
  // Why a page built on the program model lists nothing (8-bit, "Foo calls
  // no procedure"); said in the header while the list is empty.
  std::string EmptyReason;
  // A listing on the page was stopped: the header says after how many rows.
  bool Stopped = false;
  // The action that last opened, relabelled, cleared or wrote to the page:
  // a Stop marks the current page only when the running action fills it.
  std::uint64_t FilledBy = 0;
  bool Visible = false;
};

// What the header says of a page's rows after its title and target (UTF-8):
// " \u2014 stopped after N rows" for a stopped listing, the empty reason for
// a page that lists nothing, else nothing.
std::string PageOutcomeText(const PageState& page, std::size_t rows);

class PageHost {
 public:
  virtual ~PageHost() = default;
  // Hides the current page, appends a new one at the end and makes it current.
  // Does not touch the page selector.
  virtual void OpenResultPage(const std::string& kind, const std::string& title) = 0;
  // Rebuilds the selector entries and makes the newest page current.
  virtual void RefreshPageSelector() = 0;
  // The current page's list; there is always a current page when a listing runs.
  virtual ResultSink& CurrentList() = 0;
  // Sets the current page's Kind and its header to kind + subject + "..."
  // (the term search names its term there); the Title stays.
  virtual void RelabelCurrentPage(const std::string& kind, const std::string& subject) = 0;
  // Names the target the current page was listed for in its header ("Linux
  // x64"); empty for none.
  virtual void SetCurrentPageTarget(const std::string& target) = 0;
  // Says in the current page's header why it lists nothing (8-bit); shown
  // while its list is empty.
  virtual void SetCurrentPageEmptyReason(const std::string& reason) = 0;
  // Empties the current page's list, for a listing run again on it.
  virtual void ClearCurrentList() = 0;
  // "Line" cell, a space and "(in) Function" cell of the current page's
  // selected row; empty when no row is selected.
  virtual std::string SelectedRowText() = 0;
  // The current page's selected row; null when no row is selected.
  virtual const Row* SelectedRowCells() = 0;
  // The current page's kind and title; null when there is no page.
  virtual const PageState* CurrentState() = 0;
  virtual void HideCurrentPage() = 0;
  virtual void ShowCurrentPage() = 0;
};

}  // namespace pbz
