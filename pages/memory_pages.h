// The page stack in memory, with the window's rules: for the tests and for
// anything that runs the window's actions without a window.
#pragma once

#include <cstddef>

#include "core/row.h"
#include "pages/page_stack_model.h"

namespace pbz {

struct MemoryPage : PageState {
  MemoryList List;
};

class MemoryPages : public PageStackModel<MemoryPage> {
 protected:
  void PageOpened(MemoryPage&) override {}
  void PageClosing(MemoryPage&) override {}
  void VisibilityChanged(MemoryPage&) override {}
  void HeaderChanged(MemoryPage&) override {}
  void SelectorChanged() override {}
  ResultSink& ListOf(MemoryPage& page) override { return page.List; }
  void ClearList(MemoryPage& page) override { page.List = MemoryList(); }
  const Row* SelectedRow(MemoryPage& page) override {
    const auto selected = page.List.Selected();
    return selected ? &page.List.Rows()[*selected] : nullptr;
  }
};

}  // namespace pbz
