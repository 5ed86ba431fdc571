// The rules of the result page stack, once: which page is current, what the
// page selector lists, what a page's header says, what Back does. The window
// draws the pages with widgets, the tests and the batch command line keep
// them in memory; both derive from this model and only draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/row.h"
#include "pages/page_host.h"

namespace pbz {

// PageT derives from PageState; the derived class draws through the hooks
// below, which the model calls after each change of its state.
template <typename PageT>
class PageStackModel : public PageHost {
 public:
  void OpenResultPage(const std::string& kind, const std::string& title) override {
    HideCurrentPage();
    auto page = std::make_unique<PageT>();
    page->Kind = kind;
    page->Title = title;
    page->HeaderText = PageHeaderText(kind, title);
    page->Visible = true;
    page->FilledBy = action_;
    pages_.push_back(std::move(page));
    current_ = pages_.size() - 1;
    PageOpened(*pages_.back());
  }

  void RefreshPageSelector() override {
    entries_.clear();
    for (const auto& page : pages_) entries_.push_back(PageSelectorEntry(page->Kind, page->Title));
    if (pages_.empty()) {
      active_.reset();
      current_.reset();
    } else {
      active_ = pages_.size() - 1;
      current_ = pages_.size() - 1;
    }
    SelectorChanged();
  }

  ResultSink& CurrentList() override {
    PageT& page = *pages_.at(current_.value());
    page.FilledBy = action_;
    return ListOf(page);
  }

  void RelabelCurrentPage(const std::string& kind, const std::string& subject) override {
    if (!current_) return;
    PageT& page = *pages_[*current_];
    page.Kind = kind;
    page.HeaderText = PageHeaderText(kind, subject);
    Refilled(page);
    HeaderChanged(page);
  }

  void SetCurrentPageTarget(const std::string& target) override {
    if (!current_) return;
    PageT& page = *pages_[*current_];
    page.TargetText = target.empty() ? std::string() : " \xE2\x80\x94 for " + target;
    HeaderChanged(page);
  }

  void ClearCurrentList() override {
    if (!current_) return;
    PageT& page = *pages_[*current_];
    ClearList(page);
    Refilled(page);
    HeaderChanged(page);
  }

  void SetCurrentPageEmptyReason(const std::string& reason) override {
    if (!current_) return;
    PageT& page = *pages_[*current_];
    page.EmptyReason = reason;
    HeaderChanged(page);
  }

  // An action of the user starts: the pages it opens or writes to are its own.
  void BeginAction() { ++action_; }
  // Stop ended the running listing: its header says so when the current
  // page is the one it filled. Whether it was.
  bool MarkCurrentPageStopped() {
    if (!current_) return false;
    PageT& page = *pages_[*current_];
    if (page.FilledBy != action_) return false;
    page.Stopped = true;
    HeaderChanged(page);
    return true;
  }

  std::string SelectedRowText() override {
    if (!current_) return {};
    const Row* row = SelectedRow(*pages_[*current_]);
    return row ? row->Cells[kLine] + " " + row->Cells[kFunction] : std::string();
  }

  const Row* SelectedRowCells() override {
    return current_ ? SelectedRow(*pages_[*current_]) : nullptr;
  }

  const PageState* CurrentState() override { return CurrentPage(); }

  void HideCurrentPage() override { SetVisible(current_, false); }
  void ShowCurrentPage() override { SetVisible(current_, true); }

  // Removes the current page; the page before it becomes current (none after
  // page 0). Shows nothing and leaves the selector alone.
  void CloseCurrentPage() {
    if (!current_) return;
    const std::size_t k = *current_;
    PageClosing(*pages_[k]);
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(k));
    if (k == 0) {
      current_.reset();
    } else {
      current_ = k - 1;
    }
  }

  // Closes every page, oldest first; no page is current afterwards.
  void CloseAllPages() {
    while (!pages_.empty()) {
      current_ = 0;
      CloseCurrentPage();
    }
  }

  // Back: the current page is closed and the one before it shown; the first
  // page is never closed. False when there was nothing to go back to.
  bool Back() {
    if (!current_ || *current_ == 0) return false;
    CloseCurrentPage();
    RefreshPageSelector();
    ShowCurrentPage();
    return true;
  }

  // The selector's page switch: hide the current page, show page k.
  void SwitchTo(std::size_t k) {
    if (k >= pages_.size()) return;
    HideCurrentPage();
    current_ = k;
    ShowCurrentPage();
  }

  std::size_t PageCount() const { return pages_.size(); }
  std::optional<std::size_t> Current() const { return current_; }
  const std::vector<std::string>& SelectorEntries() const { return entries_; }
  std::optional<std::size_t> SelectorActive() const { return active_; }
  PageT& Page(std::size_t k) { return *pages_.at(k); }
  PageT* CurrentPage() { return current_ ? pages_[*current_].get() : nullptr; }
  const std::vector<std::unique_ptr<PageT>>& Pages() const { return pages_; }

 protected:
  PageStackModel() = default;
  ~PageStackModel() override = default;

  // The drawing side, called after the model changed.
  virtual void PageOpened(PageT& page) = 0;
  virtual void PageClosing(PageT& page) = 0;
  virtual void VisibilityChanged(PageT& page) = 0;
  virtual void HeaderChanged(PageT& page) = 0;
  virtual void SelectorChanged() = 0;
  virtual ResultSink& ListOf(PageT& page) = 0;
  virtual void ClearList(PageT& page) = 0;
  virtual const Row* SelectedRow(PageT& page) = 0;

 private:
  // A listing starts over on the page: nothing of the last one is said.
  void Refilled(PageT& page) {
    page.FilledBy = action_;
    page.Stopped = false;
    page.EmptyReason.clear();
  }

  void SetVisible(std::optional<std::size_t> k, bool visible) {
    if (!k) return;
    PageT& page = *pages_[*k];
    page.Visible = visible;
    VisibilityChanged(page);
  }

  std::vector<std::unique_ptr<PageT>> pages_;
  std::optional<std::size_t> current_;
  std::vector<std::string> entries_;
  std::optional<std::size_t> active_;
  std::uint64_t action_ = 0;
};

}  // namespace pbz
