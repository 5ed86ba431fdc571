/*
 * Builds and drives the widgets of the result pages: each page is a frame holding a one-line
 * header and a scrolled tree view of rows, placed in the window's fixed area. GtkResultList
 * mirrors each Row into a list store of string columns and keeps its own copy of the rows, so an
 * index in rows_ and a row index in the store must name the same row. AddRow only records which
 * row to select, and FlushSelection applies it later, followed by a low-priority idle scroll.
 * PageStack builds, destroys, shows or relabels a page's widgets in its page hooks, and routes
 * clicks, keys and tooltip queries on any list to the callbacks it holds. Every signal handler
 * here runs its body through Guarded with a fallback return value.
 */
#include "pages/gtk_page_stack.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "core/printed_text.h"
#include "core/text.h"
#include "pages/glib_ptr.h"
#include "pages/guarded_call.h"
#include "pages/row_tooltip.h"

namespace pbz {

namespace {

// Vertical offset of every page frame in the window area; the frame itself is sized to the window
// height minus 36 in PageOpened and FitCurrentPage.
constexpr int kPageTop = 34;

// The header's width on a page of the window's width: inside the frame.
int HeaderWidth(int windowWidth) {
  // Never under 50 pixels: a window 40 wide still gets a 50-pixel header, while an 800-wide window
  // gives 786.
  return std::max(50, windowWidth - 14);
}

TreePathPtr RowPath(std::size_t index) {
  // The trailing -1 ends the variadic index list, so the path names one top-level row.
  return TreePathPtr(gtk_tree_path_new_from_indices(static_cast<gint>(index), -1));
}

// Empty means no colour: the store receives a null string rather than an empty one.
const char* OrNull(const std::string& text) {
  return text.empty() ? nullptr : text.c_str();
}

// Colour texts of one row, kept alive while the store copies them.
struct RowColours {
  std::string rowBackground;
  std::string CellBackground[kColumnCount];
  std::string cellForeground[kColumnCount];

  // A cell without its own background takes the row's, so a row with only Background set shows
  // that colour in every cell. Foregrounds have no such fallback and stay empty.
  explicit RowColours(const Row& row) {
    if (row.Background) rowBackground = ColourText(*row.Background);
    for (std::size_t k = 0; k < kColumnCount; ++k) {
      if (row.CellBackground[k]) {
        CellBackground[k] = ColourText(*row.CellBackground[k]);
      } else {
        CellBackground[k] = rowBackground;
      }
      if (row.TextColour[k]) cellForeground[k] = ColourText(*row.TextColour[k]);
    }
  }
};

GtkWidget* MakeHeaderLabel(const char* title) {
  GtkWidget* label = gtk_label_new(title);
  const FontDescriptionPtr font(pango_font_description_from_string(kListFont));
  gtk_widget_modify_font(label, font.get());
  gtk_widget_show(label);
  return label;
}

// The lists' type-ahead search: the text typed anywhere in the "(in)
// Function" cell, letters A-Z in either case; FALSE means a match.
gboolean SearchInFunction(GtkTreeModel* model, gint column, const gchar* key, GtkTreeIter* iter,
                          gpointer) noexcept {
  // The search-equal function returns the reverse of a match, so TRUE means "no match". A null
  // cell, a null key or an empty key counts as no match, and so does an exception. Otherwise every
  // window of the key's length is compared; for example, the key "win" matches "Init_Window" at
  // offset 5.
  return Guarded("the list search", gboolean{TRUE}, [&]() -> gboolean {
    gchar* raw = nullptr;
    // gtk_tree_model_get hands back a new copy of the string; it goes straight into GCharPtr to be
    // freed.
    gtk_tree_model_get(model, iter, column, &raw, -1);
    const GCharPtr cell(raw);
    if (!cell || !key || !*key) return TRUE;
    const std::string_view text(cell.get());
    const std::string_view wanted(key);
    for (std::size_t at = 0; at + wanted.size() <= text.size(); ++at) {
      if (EqualsIgnoreAsciiCase(text.substr(at, wanted.size()), wanted)) return FALSE;
    }
    return TRUE;
  });
}

GtkWidget* MakeResultList() {
  // Every store column is a string, including the colour columns, which the renderers take as
  // colour names.
  std::vector<GType> types(kStoreColumnCount, G_TYPE_STRING);
  // The view takes its own reference; ours goes with the pointer.
  const RefPtr<GtkListStore> store =
      RefPtr<GtkListStore>::Adopt(gtk_list_store_newv(kStoreColumnCount, types.data()));
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store.get()));
  GtkTreeView* tree = GTK_TREE_VIEW(view);
  gtk_tree_view_set_headers_visible(tree, TRUE);
  gtk_tree_view_set_headers_clickable(tree, FALSE);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(tree), GTK_SELECTION_SINGLE);
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
    // A cell cut by its column ends with an ellipsis; its tooltip holds it whole.
    g_object_set(renderer, "font", kListFont, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    GtkTreeViewColumn* column = gtk_tree_view_column_new();
    gtk_tree_view_column_set_widget(column, MakeHeaderLabel(kColumnTitles[k]));
    gtk_tree_view_column_pack_start(column, renderer, TRUE);
    const int at = static_cast<int>(k);
    // Store layout for view column k: text at kStoreText + k, background at kStoreCellBackground +
    // k and foreground at kStoreCellForeground + k. Write fills the same slots.
    gtk_tree_view_column_set_attributes(column, renderer, "text", kStoreText + at,
                                        "cell-background", kStoreCellBackground + at, "foreground",
                                        kStoreCellForeground + at, nullptr);
    // Fixed-height mode, switched on below, requires every column to use fixed sizing. Each column
    // starts at kColumnWidths[k] and can then be dragged.
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(column, kColumnWidths[k]);
    gtk_tree_view_column_set_resizable(column, TRUE);
    gtk_tree_view_column_set_clickable(column, FALSE);
    gtk_tree_view_append_column(tree, column);
  }
  // Fixed row heights: measuring every row with Pango makes long listings slow.
  gtk_tree_view_set_fixed_height_mode(tree, TRUE);
  // Typing on a list finds a procedure by its name.
  gtk_tree_view_set_enable_search(tree, TRUE);
  // The type-ahead search reads the function column's text, through SearchInFunction.
  gtk_tree_view_set_search_column(tree, kStoreText + static_cast<int>(kFunction));
  gtk_tree_view_set_search_equal_func(tree, SearchInFunction, nullptr, nullptr);
  // Column 0's title and cells are right-aligned.
  SetColumnAlignment(tree, 0, 1.0f);
  return view;
}

}  // namespace

// An index with no column is ignored. Both the header alignment and each renderer's xalign are
// set, so the title and cell text line up. Only the renderer list is freed, not the renderers.
void SetColumnAlignment(GtkTreeView* list, int column, float alignment) {
  GtkTreeViewColumn* col = gtk_tree_view_get_column(list, column);
  if (!col) return;
  gtk_tree_view_column_set_alignment(col, alignment);
  const GListPtr renderers(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(col)));
  for (GList* item = renderers.get(); item; item = item->next) {
    g_object_set(item->data, "xalign", static_cast<gfloat>(alignment), nullptr);
  }
}

// ---------------------------------------------------------------------------

GtkResultList::GtkResultList(GtkTreeView* view)
    : view_(view),
      store_(RefPtr<GtkListStore>::Share(GTK_LIST_STORE(gtk_tree_view_get_model(view)))) {}

GtkResultList::~GtkResultList() {
  // Cancels a queued OnLaidOut so that it never runs with this object gone.
  if (laidOutSource_ != 0) g_source_remove(laidOutSource_);
}

// Builds one GValue per store column and stores them all in one call, so a row appears complete
// rather than column by column. The static strings point into texts and colours, which outlive the
// store call, and the store copies them. With insert set, -1 appends the row and iter receives its
// position.
void GtkResultList::Write(GtkTreeIter* iter, const Row& row, bool insert) {
  std::string texts[kColumnCount];
  for (std::size_t k = 0; k < kColumnCount; ++k) texts[k] = VisibleText(row.Cells[k]);
  const RowColours colours(row);
  gint columns[kStoreColumnCount];
  // Zero-filling is required before g_value_init.
  GValue values[kStoreColumnCount] = {};
  for (int c = 0; c < kStoreColumnCount; ++c) {
    columns[c] = c;
    g_value_init(&values[c], G_TYPE_STRING);
  }
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    g_value_set_static_string(&values[kStoreText + k], texts[k].c_str());
    g_value_set_static_string(&values[kStoreCellBackground + k], OrNull(colours.CellBackground[k]));
    g_value_set_static_string(&values[kStoreCellForeground + k], OrNull(colours.cellForeground[k]));
  }
  g_value_set_static_string(&values[kStoreRowBackground], OrNull(colours.rowBackground));
  if (insert) {
    gtk_list_store_insert_with_valuesv(store_.get(), iter, -1, columns, values, kStoreColumnCount);
  } else {
    gtk_list_store_set_valuesv(store_.get(), iter, columns, values, kStoreColumnCount);
  }
  // Each value is unset after the store call to release it.
  for (auto& value : values) g_value_unset(&value);
}

// Each added row replaces any earlier pending index. After five rows are added, only index 4 is
// selected when FlushSelection runs.
void GtkResultList::AddRow(const Row& row) {
  AppendRow(row);
  // The selection and scroll happen before the toolkit next draws: doing it
  // for every row costs more than the row itself.
  pendingSelection_ = rows_.size() - 1;
}

// Store first, then rows_: both grow by one, so the new row has the same index in each.
void GtkResultList::AppendRow(const Row& row) {
  GtkTreeIter iter;
  Write(&iter, row, true);
  rows_.push_back(row);
}

// An index beyond rows_, or one with no store row, changes nothing.
void GtkResultList::UpdateRow(std::size_t index, const Row& row) {
  if (index >= rows_.size()) return;
  GtkTreeIter iter;
  if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store_.get()), &iter, nullptr,
                                     static_cast<gint>(index))) {
    return;
  }
  Write(&iter, row, false);
  rows_[index] = row;
}

// The pending selection is dropped so that a later FlushSelection cannot select a row of the new
// listing. shrink_to_fit also gives back the memory of a long listing.
void GtkResultList::Clear() {
  pendingSelection_.reset();
  gtk_list_store_clear(store_.get());
  rows_.clear();
  rows_.shrink_to_fit();
}

void GtkResultList::FlushSelection() {
  if (!pendingSelection_) return;
  // Clearing the pending index first makes a second flush without new rows do nothing.
  const std::size_t index = *std::exchange(pendingSelection_, std::nullopt);
  if (index >= rows_.size()) return;
  const TreePathPtr path(gtk_tree_path_new_from_indices(static_cast<gint>(index), -1));
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(view_), path.get());
  gtk_tree_view_set_cursor(view_, path.get(), nullptr, FALSE);
  gtk_tree_view_scroll_to_cell(view_, path.get(), nullptr, FALSE, 0.0f, 0.0f);
  // Only one idle callback is queued at a time. At low priority it runs after the toolkit's
  // pending work, so the scroll is repeated once the rows have their positions.
  if (laidOutSource_ == 0) {
    laidOutSource_ = g_idle_add_full(G_PRIORITY_LOW, &GtkResultList::OnLaidOut, this, nullptr);
  }
}

// Clears laidOutSource_ first so a later flush can queue again; returning FALSE removes the idle
// source. An unrealized view is skipped. Otherwise the view scrolls to wherever the cursor is now,
// which may no longer be the row FlushSelection chose.
gboolean GtkResultList::OnLaidOut(gpointer self) noexcept {
  return Guarded("the list layout", gboolean{FALSE}, [&]() -> gboolean {
    auto* list = static_cast<GtkResultList*>(self);
    list->laidOutSource_ = 0;
    if (!gtk_widget_get_realized(GTK_WIDGET(list->view_))) return FALSE;
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(list->view_, &cursor, nullptr);
    const TreePathPtr path(cursor);
    if (path) gtk_tree_view_scroll_to_cell(list->view_, path.get(), nullptr, FALSE, 0.0f, 0.0f);
    return FALSE;
  });
}

// Only the top-level index counts. A row the store has but rows_ lacks gives nothing, as does an
// empty selection.
std::optional<std::size_t> GtkResultList::SelectedIndex() const {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view_), &model, &iter)) {
    return std::nullopt;
  }
  const TreePathPtr path(gtk_tree_model_get_path(model, &iter));
  const gint index = gtk_tree_path_get_indices(path.get())[0];
  if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// ---------------------------------------------------------------------------

PageStack::PageStack(GtkFixed* windowArea, GtkComboBox* selector,
                     std::function<std::pair<int, int>()> windowSize)
    : area_(windowArea), selector_(selector), windowSize_(std::move(windowSize)) {}

PageStack::~PageStack() {
  CloseAllPages();
}

// Presses outside the rows' bin window, such as on column headers, pass through. A right press
// moves the cursor to the row under the pointer, if there is one, then focuses the list and opens
// listMenu_; over empty space the menu still opens on the current cursor row. A left double click
// runs rowDoubleClick_. Returning TRUE stops the view's own handling.
gboolean PageStack::OnListButtonPress(GtkWidget* widget, GdkEventButton* event,
                                      gpointer self) noexcept {
  return Guarded("a click on a list", gboolean{FALSE}, [&]() -> gboolean {
    auto* stack = static_cast<PageStack*>(self);
    GtkTreeView* view = GTK_TREE_VIEW(widget);
    // Only on the rows, not on the column headers.
    if (event->window != gtk_tree_view_get_bin_window(view)) return FALSE;
    if (event->type == GDK_BUTTON_PRESS && event->button == 3 && stack->listMenu_) {
      // The menu acts on the row it was opened on.
      GtkTreePath* under = nullptr;
      if (gtk_tree_view_get_path_at_pos(view, static_cast<gint>(event->x),
                                        static_cast<gint>(event->y), &under, nullptr, nullptr,
                                        nullptr)) {
        const TreePathPtr path(under);
        gtk_tree_view_set_cursor(view, path.get(), nullptr, FALSE);
      }
      gtk_widget_grab_focus(widget);
      stack->listMenu_(view, event);
      return TRUE;
    }
    if (event->type != GDK_2BUTTON_PRESS || event->button != 1 || !stack->rowDoubleClick_) {
      return FALSE;
    }
    stack->rowDoubleClick_();
    return TRUE;
  });
}

// The menu key has no event, so listMenu_ receives null and must cope without a position.
gboolean PageStack::OnListPopupMenu(GtkWidget* widget, gpointer self) noexcept {
  return Guarded("the list menu key", gboolean{FALSE}, [&]() -> gboolean {
    auto* stack = static_cast<PageStack*>(self);
    if (!stack->listMenu_) return FALSE;
    stack->listMenu_(GTK_TREE_VIEW(widget), nullptr);
    return TRUE;
  });
}

gboolean PageStack::OnListKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) noexcept {
  return Guarded("a key on a list", gboolean{FALSE}, [&]() -> gboolean {
    auto* stack = static_cast<PageStack*>(self);
    // The default modifier mask leaves out lock keys, so Return or Ctrl+C still work with Caps
    // Lock or Num Lock on.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                       event->keyval == GDK_KEY_ISO_Enter;
    if (enter && modifiers == 0 && stack->rowDoubleClick_) {
      // Return on a row does what a double click on it does.
      stack->rowDoubleClick_();
      return TRUE;
    }
    // Lowering the keyval lets Ctrl+C with Caps Lock on, which reports "C", copy too. Ctrl+Shift+C
    // does not copy, because Shift stays in the modifiers.
    if (gdk_keyval_to_lower(event->keyval) != GDK_KEY_c || modifiers != GDK_CONTROL_MASK ||
        !stack->copyKey_) {
      return FALSE;
    }
    stack->copyKey_();
    return TRUE;
  });
}

// For an 800x600 window the frame is 800x564, the header 786x20 at (5,0) and the scroller 796x542
// at (2,20) inside it. FitCurrentPage uses the same offsets.
void PageStack::PageOpened(ResultPage& page) {
  const auto [width, height] = windowSize_();
  page.Container = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(page.Container), GTK_SHADOW_IN);
  gtk_widget_set_size_request(page.Container, width, height - 36);
  page.Inner = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(page.Container), page.Inner);

  page.HeaderLabel = gtk_label_new(nullptr);
  // page.List does not exist yet, so HeaderChanged counts zero rows; the label must exist before
  // this call.
  HeaderChanged(page);
  gtk_misc_set_alignment(GTK_MISC(page.HeaderLabel), 0.0f, 0.5f);
  // One line: a header that does not fit ends with "…", and its tooltip
  // holds it whole.
  gtk_label_set_ellipsize(GTK_LABEL(page.HeaderLabel), PANGO_ELLIPSIZE_END);
  gtk_widget_set_size_request(page.HeaderLabel, HeaderWidth(width), 20);
  gtk_fixed_put(GTK_FIXED(page.Inner), page.HeaderLabel, 5, 0);

  page.Scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(page.Scroller), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(page.Scroller, width - 4, height - 58);
  page.TreeView = MakeResultList();
  gtk_container_add(GTK_CONTAINER(page.Scroller), page.TreeView);
  gtk_fixed_put(GTK_FIXED(page.Inner), page.Scroller, 2, 20);
  // The list wraps the view just built and shares that view's store.
  page.List = std::make_unique<GtkResultList>(GTK_TREE_VIEW(page.TreeView));
  g_signal_connect(page.TreeView, "button-press-event", G_CALLBACK(OnListButtonPress), this);
  g_signal_connect(page.TreeView, "popup-menu", G_CALLBACK(OnListPopupMenu), this);
  g_signal_connect(page.TreeView, "key-press-event", G_CALLBACK(OnListKeyPress), this);
  g_signal_connect(page.TreeView, "query-tooltip", G_CALLBACK(OnListQueryTooltip), this);
  gtk_widget_set_has_tooltip(page.TreeView, TRUE);

  // Every widget of the page is shared into Held before the frame goes into the area.
  for (GtkWidget* widget :
       {page.Container, page.Inner, page.HeaderLabel, page.Scroller, page.TreeView}) {
    page.Held.push_back(RefPtr<GtkWidget>::Share(widget));
  }
  gtk_fixed_put(area_, page.Container, 0, kPageTop);
  // show_all here also shows every child built above.
  gtk_widget_show_all(page.Container);
}

void PageStack::PageClosing(ResultPage& page) {
  // The list goes first, cancelling its queued layout callback, before the view it points to is
  // destroyed. The label and scroller go before the frame that contains them.
  page.List.reset();
  gtk_widget_destroy(page.HeaderLabel);
  gtk_widget_destroy(page.Scroller);
  gtk_widget_destroy(page.Container);
}

void PageStack::VisibilityChanged(ResultPage& page) {
  if (page.Visible) {
    gtk_widget_show(page.Container);
  } else {
    gtk_widget_hide(page.Container);
  }
}

// The notice is UTF-8 already: it goes after the header's own conversion.
// What became of the listing comes before it, where a long notice cannot
// push it out of sight.
void PageStack::HeaderChanged(ResultPage& page) {
  // Until the list exists the row count is 0.
  const std::size_t rows = page.List ? page.List->RowCount() : 0;
  const std::string text = VisibleText(page.HeaderText) + page.TargetText +
                           PageOutcomeText(page, rows) + notice_ + page.Note;
  gtk_label_set_text(GTK_LABEL(page.HeaderLabel), text.c_str());
  gtk_widget_set_tooltip_text(page.HeaderLabel, text.c_str());
}

void PageStack::RefreshCurrentHeader() {
  if (ResultPage* page = CurrentPage()) HeaderChanged(*page);
}

void PageStack::SetCurrentPageRowTooltips(std::vector<std::string> tooltips) {
  if (ResultPage* page = CurrentPage()) page->RowTooltips = std::move(tooltips);
}

// Compares the text's pixel width in kListFont with the cell width minus the first renderer's
// padding on both sides. For example, text 130 pixels wide in a 120-pixel cell with xpad 2 has 116
// pixels of room, so it is cut. A missing column, empty text or a cell not yet laid out counts as
// not cut. The index must be below the row count.
bool PageStack::CellCut(const ResultPage& page, std::size_t index, std::size_t column) const {
  GtkTreeView* view = GTK_TREE_VIEW(page.TreeView);
  GtkTreeViewColumn* viewColumn = gtk_tree_view_get_column(view, static_cast<gint>(column));
  const std::string text = VisibleText(page.List->Rows()[index].Cells[column]);
  if (!viewColumn || text.empty()) return false;
  GdkRectangle cell{};
  gtk_tree_view_get_cell_area(view, RowPath(index).get(), viewColumn, &cell);
  if (cell.width <= 0) return false;  // not laid out: nothing shown, nothing cut
  gint xpad = 0;
  const GListPtr renderers(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(viewColumn)));
  if (renderers)
    gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(renderers.get()->data), &xpad, nullptr);
  // The text's own width in the list's font, against the room the cell gives it.
  const RefPtr<PangoLayout> layout =
      RefPtr<PangoLayout>::Adopt(gtk_widget_create_pango_layout(page.TreeView, text.c_str()));
  const FontDescriptionPtr font(pango_font_description_from_string(kListFont));
  pango_layout_set_font_description(layout.get(), font.get());
  int width = 0;
  pango_layout_get_pixel_size(layout.get(), &width, nullptr);
  return width > cell.width - 2 * xpad;
}

// Lines come in a fixed order: the whole text of a cut cell, the page's tooltip for the row, the
// rowFile_ line and the colour meanings. With no current page or an index past the rows, the
// result is empty and no tooltip shows.
std::string PageStack::RowTooltip(std::size_t index, std::optional<std::size_t> column) {
  const ResultPage* page = CurrentPage();
  if (!page || index >= page->List->RowCount()) return {};
  const Row& row = page->List->Rows()[index];
  std::vector<std::string> lines;
  if (column && *column < kColumnCount && CellCut(*page, index, *column)) {
    lines.push_back(VisibleText(row.Cells[*column]));
  }
  if (index < page->RowTooltips.size()) lines.push_back(page->RowTooltips[index]);
  if (rowFile_) lines.push_back(rowFile_(row));
  for (std::string& meaning : ColourMeanings(*page, page->List->Rows(), index)) {
    lines.push_back(std::move(meaning));
  }
  return JoinTooltipLines(lines);
}

gboolean PageStack::OnListQueryTooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard,
                                       GtkTooltip* tooltip, gpointer self) noexcept {
  return Guarded("a list's tooltip", gboolean{FALSE}, [&]() -> gboolean {
    auto* stack = static_cast<PageStack*>(self);
    const ResultPage* page = stack->CurrentPage();
    // Only the current page's view answers.
    if (!page || page->TreeView != widget) return FALSE;
    GtkTreeView* view = GTK_TREE_VIEW(widget);
    GtkTreeModel* model = nullptr;
    GtkTreePath* at = nullptr;
    GtkTreeIter iter;
    // x and y come back in the rows' own coordinates.
    if (!gtk_tree_view_get_tooltip_context(view, &x, &y, keyboard, &model, &at, &iter)) {
      return FALSE;
    }
    const TreePathPtr path(at);
    const gint index = gtk_tree_path_get_indices(path.get())[0];
    if (index < 0) return FALSE;
    GtkTreeViewColumn* column = nullptr;
    std::optional<std::size_t> columnIndex;
    // A tooltip asked for by keyboard has no pointer column, so it never gets the cut-cell line.
    if (!keyboard) {
      gtk_tree_view_get_path_at_pos(view, x, y, nullptr, &column, nullptr, nullptr);
      const GListPtr columns(gtk_tree_view_get_columns(view));
      const gint found = column ? g_list_index(columns.get(), column) : -1;
      if (found >= 0) columnIndex = static_cast<std::size_t>(found);
    }
    const std::string text = stack->RowTooltip(static_cast<std::size_t>(index), columnIndex);
    if (text.empty()) return FALSE;
    gtk_tooltip_set_text(tooltip, text.c_str());
    // Asked again on another cell: the cut cell's text changes with it.
    gtk_tree_view_set_tooltip_cell(view, tooltip, path.get(), column, nullptr);
    return TRUE;
  });
}

// The row tooltips are cleared with the rows so that old texts do not attach to new rows at the
// same indices.
void PageStack::ClearList(ResultPage& page) {
  page.List->Clear();
  page.RowTooltips.clear();
}

void PageStack::SetCurrentPageNote(const std::string& note) {
  ResultPage* page = CurrentPage();
  // An unchanged note leaves the header as it is.
  if (!page || page->Note == note) return;
  page->Note = note;
  HeaderChanged(*page);
}

// The entries are rebuilt from SelectorEntries, and the active entry comes from SelectorActive,
// with -1 when there is none. The handler is blocked across all of it.
void PageStack::SelectorChanged() {
  // Rebuilding the entries is not the user's choice: no page switch.
  if (selectorHandler_) g_signal_handler_block(selector_, selectorHandler_);
  GtkListStore* entries = GTK_LIST_STORE(gtk_combo_box_get_model(selector_));
  gtk_list_store_clear(entries);
  for (const std::string& entry : SelectorEntries()) {
    gtk_combo_box_append_text(selector_, VisibleText(entry).c_str());
  }
  const auto active = SelectorActive();
  gtk_combo_box_set_active(selector_, active ? static_cast<gint>(*active) : -1);
  if (selectorHandler_) g_signal_handler_unblock(selector_, selectorHandler_);
}

// The pointer goes into the list's rows and holds only until the rows next change.
const Row* PageStack::SelectedRow(ResultPage& page) {
  const auto index = page.List->SelectedIndex();
  return index ? &page.List->Rows()[*index] : nullptr;
}

// The notice is shared by all pages, so every header is rebuilt, not only the current one.
void PageStack::SetHeaderNotice(const std::string& notice) {
  notice_ = notice;
  for (const auto& page : Pages()) HeaderChanged(*page);
}

// Only the current page is resized, with the same offsets as PageOpened.
void PageStack::FitCurrentPage(int width, int height) {
  ResultPage* page = CurrentPage();
  if (!page) return;
  gtk_widget_set_size_request(page->Container, width, height - 36);
  gtk_widget_set_size_request(page->Scroller, width - 4, height - 58);
  gtk_widget_set_size_request(page->HeaderLabel, HeaderWidth(width), 20);
}

void PageStack::FocusCurrentPage() {
  if (ResultPage* page = CurrentPage()) gtk_widget_grab_focus(page->TreeView);
}

void PageStack::FlushSelection() {
  if (ResultPage* page = CurrentPage()) page->List->FlushSelection();
}

// Setting the active entry from code would otherwise fire the handler and switch pages.
void PageStack::SyncSelector() {
  if (selectorHandler_) g_signal_handler_block(selector_, selectorHandler_);
  const auto current = Current();
  gtk_combo_box_set_active(selector_, current ? static_cast<gint>(*current) : -1);
  if (selectorHandler_) g_signal_handler_unblock(selector_, selectorHandler_);
}

}  // namespace pbz
