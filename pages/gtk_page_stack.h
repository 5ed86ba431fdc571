// The result pages of the window: each a framed area with a header label and
// a five-column tree view, one visible at a time, listed in the page selector.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/row.h"
#include "pages/gtk_ref.h"
#include "pages/page_host.h"
#include "pages/page_stack_model.h"

namespace pbz {

inline constexpr const char* kListFont = "Monospace 9";
inline constexpr int kColumnWidths[kColumnCount] = {56, 380, 55, 300, 200};
inline constexpr const char* kColumnTitles[kColumnCount] = {"Line", "Calls", "Count",
                                                            "(in) Function", "in File"};

// Columns of the list store behind a result list: the five cell texts, the
// row background, then per cell the effective background and the text colour
// (colours as "#rrggbb", NULL when unset).
enum StoreColumn : int {
  kStoreText = 0,
  kStoreRowBackground = 5,
  kStoreCellBackground = 6,
  kStoreCellForeground = 11,
  kStoreColumnCount = 16,
};

// One page's list: rows go into a GtkListStore and are kept as values too, so
// the selected row's cells come back as the bytes the listing wrote.
class GtkResultList : public ResultSink {
 public:
  explicit GtkResultList(GtkTreeView* view);
  ~GtkResultList() override;
  GtkResultList(const GtkResultList&) = delete;
  GtkResultList& operator=(const GtkResultList&) = delete;
  void AddRow(const Row& row) override;
  void AppendRow(const Row& row) override;
  void UpdateRow(std::size_t index, const Row& row) override;
  std::size_t RowCount() const override { return rows_.size(); }
  // Every row gone, as on a page just opened.
  void Clear();

  // Selects the row AddRow added last, puts the cursor on it and scrolls it
  // into view, when AddRow asked for that since the last call. Cheap otherwise.
  void FlushSelection();
  std::optional<std::size_t> SelectedIndex() const;
  const std::vector<Row>& Rows() const { return rows_; }
  GtkTreeView* View() const { return view_; }
  GtkListStore* Store() const { return store_.get(); }

 private:
  void Write(GtkTreeIter* iter, const Row& row, bool insert);
  // Scrolls the cursor row into view once more when the toolkit is idle:
  // the rows just added may bring up scroll bars only when the list is laid
  // out, and a horizontal bar would then cover the newest row.
  static gboolean OnLaidOut(gpointer self) noexcept;

  GtkTreeView* view_;
  RefPtr<GtkListStore> store_;
  std::vector<Row> rows_;
  std::optional<std::size_t> pendingSelection_;  // the row AddRow added last
  guint laidOutSource_ = 0;                      // pending OnLaidOut, 0 when none
};

// The widgets are referenced by the page as well, so a window destroyed from
// outside (its X window killed) leaves no dangling pointer here.
struct ResultPage : PageState {
  GtkWidget* Container = nullptr;    // GtkFrame in the window's GtkFixed
  GtkWidget* Inner = nullptr;        // GtkFixed inside the frame
  GtkWidget* HeaderLabel = nullptr;  // GtkLabel showing HeaderText
  GtkWidget* Scroller = nullptr;     // GtkScrolledWindow around the list
  GtkWidget* TreeView = nullptr;     // the list's view
  std::vector<RefPtr<GtkWidget>> Held;
  std::unique_ptr<GtkResultList> List;
  // UTF-8 text after the header and the notice, for this page alone.
  std::string Note;
  // Per row, a note (UTF-8) for its tooltip; none when empty.
  std::vector<std::string> RowTooltips;
};

// The page stack drawn with widgets: the rules are the model's.
class PageStack : public PageStackModel<ResultPage> {
 public:
  // Pages go into windowArea at (0, 34); selector lists them; its "changed"
  // handler (selectorHandler) is blocked while the entries are rebuilt.
  // windowSize gives the window's current inner size.
  PageStack(GtkFixed* windowArea, GtkComboBox* selector,
            std::function<std::pair<int, int>()> windowSize);
  ~PageStack() override;
  PageStack(const PageStack&) = delete;
  PageStack& operator=(const PageStack&) = delete;

  void SetSelectorHandler(gulong handler) { selectorHandler_ = handler; }
  // Called for a double click with the left button on a row of any page,
  // and for Return on a list.
  void SetRowDoubleClickHandler(std::function<void()> handler) {
    rowDoubleClick_ = std::move(handler);
  }
  // Called for a press of the right button on a list (after the row under the
  // pointer is selected) with that event, and for the menu key or Shift+F10
  // with a null event.
  using ListMenuHandler = std::function<void(GtkTreeView* list, const GdkEventButton* event)>;
  void SetListMenuHandler(ListMenuHandler handler) { listMenu_ = std::move(handler); }
  // Called for Ctrl+C on a list.
  void SetCopyKeyHandler(std::function<void()> handler) { copyKey_ = std::move(handler); }
  // Text (UTF-8) that ends every page's header, now and for pages opened
  // later; empty for none.
  void SetHeaderNotice(const std::string& notice);
  const std::string& HeaderNotice() const { return notice_; }
  // Text (UTF-8) after the current page's header and notice; empty for none.
  void SetCurrentPageNote(const std::string& note);
  // Notes (UTF-8) for the current page's rows, one per row in order: the
  // first line of each row's tooltip after the text of a cut cell.
  void SetCurrentPageRowTooltips(std::vector<std::string> tooltips);
  // Names a row's file in its tooltip (UTF-8, "lib/Misc.pb:173"); empty
  // when it cannot tell.
  void SetRowFileHandler(std::function<std::string(const Row&)> handler) {
    rowFile_ = std::move(handler);
  }
  // The tooltip of row index of the current page with the pointer on
  // column (none for the keyboard): the whole text of that cell when the
  // list cuts it, the row's note, its file and line, what its colours mean.
  std::string RowTooltip(std::size_t index, std::optional<std::size_t> column);
  // The current page's header says again how many rows a stopped listing
  // left, once the listing has ended.
  void RefreshCurrentHeader();

  // Container W x (H - 36), list (W - 4) x (H - 58).
  void FitCurrentPage(int width, int height);
  // Gives the current page's list the keyboard focus.
  void FocusCurrentPage();
  // Lets the current list catch up with its pending selection.
  void FlushSelection();
  // Puts the selector back on the current page without a page switch.
  void SyncSelector();

 protected:
  void PageOpened(ResultPage& page) override;
  void PageClosing(ResultPage& page) override;
  void VisibilityChanged(ResultPage& page) override;
  void HeaderChanged(ResultPage& page) override;
  void SelectorChanged() override;
  ResultSink& ListOf(ResultPage& page) override { return *page.List; }
  void ClearList(ResultPage& page) override;
  const Row* SelectedRow(ResultPage& page) override;

 private:
  static gboolean OnListButtonPress(GtkWidget* widget, GdkEventButton* event,
                                    gpointer self) noexcept;
  static gboolean OnListPopupMenu(GtkWidget* widget, gpointer self) noexcept;
  static gboolean OnListKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self) noexcept;
  static gboolean OnListQueryTooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard,
                                     GtkTooltip* tooltip, gpointer self) noexcept;
  // Whether the list cuts the text of a cell of the current page's list.
  bool CellCut(const ResultPage& page, std::size_t index, std::size_t column) const;

  GtkFixed* area_;
  GtkComboBox* selector_;
  gulong selectorHandler_ = 0;
  std::function<std::pair<int, int>()> windowSize_;
  std::function<void()> rowDoubleClick_;
  ListMenuHandler listMenu_;
  std::function<void()> copyKey_;
  std::function<std::string(const Row&)> rowFile_;
  std::string notice_;
};

// Sets the horizontal alignment of one column's header title and cell
// renderers; does nothing for a missing column.
void SetColumnAlignment(GtkTreeView* list, int column, float alignment);

}  // namespace pbz
