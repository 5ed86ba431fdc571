// The real window, driven in-process: buttons clicked, dialogs answered from
// timers, rows and colours read back from the list stores.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gtk_about.h"
#include "app/gtk_main_window.h"
#include "calls/all_calls.h"
#include "calls/calls.h"
#include "core/text.h"
#include "match/term_search.h"
#include "pages/glib_ptr.h"
#include "pages/gtk_page_stack.h"
#include "pages/memory_pages.h"
#include "pages/page_actions.h"
#include "scan/procedures.h"
#include "scan/source_set.h"
#include "window_fixture.h"

namespace pbz {
namespace {

namespace fs = std::filesystem;

// What a list shows for one row: texts and colours as the renderers get them.
struct ShownRow {
  // One display text per column, indexed by the same column constants as Row::Cells (kLine,
  // kCalls, kCount, kFunction, kFile).
  std::array<std::string, kColumnCount> Cells;
  // The colour text of the whole row, empty when the row has no colour; Expected copies it into
  // every cell background that has no colour of its own.
  std::string RowBackground;
  // The background each cell's renderer receives, already resolved: a cell colour where the row
  // has one, otherwise the row background.
  std::array<std::string, kColumnCount> Background;
  // The text colour per cell, empty where the row sets none.
  std::array<std::string, kColumnCount> Foreground;
  // Every field takes part, so EXPECT_EQ on two vectors of ShownRow fails on a colour difference
  // as well as on a text difference.
  bool operator==(const ShownRow& other) const {
    return Cells == other.Cells && RowBackground == other.RowBackground &&
           Background == other.Background && Foreground == other.Foreground;
  }
};

// Lets gtest print a differing row when a comparison fails: the cells joined with "|", then the
// row background, then one background/foreground pair per column, e.g. "[7||||| bg  cells / / / /
// /]" for a plain row "7".
std::ostream& operator<<(std::ostream& out, const ShownRow& row) {
  out << "[";
  for (const auto& cell : row.Cells) out << cell << "|";
  out << " bg " << row.RowBackground << " cells";
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    out << " " << row.Background[k] << "/" << row.Foreground[k];
  }
  return out << "]";
}

// An absent colour becomes the empty string, which is what Shown reads back from the store for a
// row or cell without a colour (see rows[0].RowBackground in RowsCellsAndColoursReachTheList).
std::string ColourOrEmpty(const std::optional<Rgb>& colour) {
  return colour ? ColourText(*colour) : "";
}

// Builds what the window should show for a row computed in memory, so window output can be
// compared with a reference listing. For example, Background {255,255,230} with
// CellBackground[kLine] {220,0,0} gives Background[kLine] "#dc0000" and "#ffffe6" for every other
// cell.
ShownRow Expected(const Row& row) {
  ShownRow shown;
  shown.RowBackground = ColourOrEmpty(row.Background);
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    // ToDisplay turns the stored text into what the view shows, e.g. the single byte \xE4 becomes
    // the two bytes \xC3\xA4.
    shown.Cells[k] = ToDisplay(row.Cells[k]);
    // A cell without its own background takes the row's, which itself may be empty.
    shown.Background[k] =
        row.CellBackground[k] ? ColourText(*row.CellBackground[k]) : shown.RowBackground;
    shown.Foreground[k] = ColourOrEmpty(row.TextColour[k]);
  }
  return shown;
}

// Keeps the rows in order, so the result lines up index by index with Shown.
std::vector<ShownRow> Expected(const std::vector<Row>& rows) {
  std::vector<ShownRow> shown;
  for (const Row& row : rows) shown.push_back(Expected(row));
  return shown;
}

// Reads the rows back from the tree view's model in model order, from the first iterator until
// iter_next fails; an empty model gives an empty vector. This checks what the renderers receive,
// not the page's own row list.
std::vector<ShownRow> Shown(const ResultPage& page) {
  std::vector<ShownRow> rows;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(page.TreeView));
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    ShownRow row;
    // Each kind of value has its own base column in the store (kStoreText, kStoreCellBackground,
    // kStoreCellForeground), and the column number is added to that base.
    const auto read = [&](int column) { return ModelText(model, &iter, column); };
    for (int k = 0; k < static_cast<int>(kColumnCount); ++k) {
      row.Cells[k] = read(kStoreText + k);
      row.Background[k] = read(kStoreCellBackground + k);
      row.Foreground[k] = read(kStoreCellForeground + k);
    }
    row.RowBackground = read(kStoreRowBackground);
    rows.push_back(row);
  }
  return rows;
}

// Reads the "x" and "y" child properties that the parent container keeps for the widget. This
// checks the requested placement, not the allocation a window manager might change.
std::pair<int, int> PositionIn(GtkWidget* widget) {
  int x = -1;
  int y = -1;
  gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(widget)), widget, "x", &x, "y", &y,
                          nullptr);
  return {x, y};
}

// The size request set on the widget, not its allocated size. The fitting code changes this
// request when the window is resized, so the tests follow it here.
std::pair<int, int> SizeRequest(GtkWidget* widget) {
  int width = -1;
  int height = -1;
  gtk_widget_get_size_request(widget, &width, &height);
  return {width, height};
}

// gtk_widget_get_sensitive reports only the widget's own flag, not whether a parent makes it
// insensitive.
bool Sensitive(GtkWidget* widget) {
  return gtk_widget_get_sensitive(widget);
}

// In the list's single selection mode, selecting a path replaces any earlier selection.
void SelectRow(const ResultPage& page, int index) {
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(page.TreeView)),
                                 RowPath(index).get());
}

// Searches the page's backing row list, not the GTK store, for exact Line and File texts, and
// returns the first match or -1 when there is none.
int RowWhere(const ResultPage& page, const std::string& line, const std::string& file) {
  const auto& rows = page.List->Rows();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].Cells[kLine] == line && rows[k].Cells[kFile] == file) return static_cast<int>(k);
  }
  return -1;
}

// ---------------------------------------------------------------------------

TEST_F(WindowTest, ButtonsLabelsAndTooltipsInTheirPlaces) {
  // The fixture's Build creates and shows the window; everything below is read from the live
  // widgets.
  Build();
  GtkWindow* window = window_->Window();
  EXPECT_STREQ(gtk_window_get_title(window), "PB Zetrolin");
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  // The default size is 1000 x 610; the page sizes in later tests are derived from it.
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 610);
  int x = 0;
  int y = 0;
  gtk_window_get_position(window, &x, &y);
  const int screenWidth = gdk_screen_get_width(gdk_screen_get_default());
  const int screenHeight = gdk_screen_get_height(gdk_screen_get_default());
  // The window is centred within 2 pixels. On a 1920 x 1080 screen that means x near (1920-1000)/2
  // = 460 and y near (1080-610)/2 = 235.
  EXPECT_NEAR(x, (screenWidth - 1000) / 2, 2);
  EXPECT_NEAR(y, (screenHeight - 610) / 2, 2);
  EXPECT_TRUE(gtk_window_get_resizable(window));

  // The frame offers move, resize and close only (Motif hints: functions field).
  GdkAtom type = nullptr;
  gint format = 0;
  gint length = 0;
  GPtr<guchar> data;
  ASSERT_TRUE(gdk_property_get(gtk_widget_get_window(GTK_WIDGET(window)),
                               gdk_atom_intern("_MOTIF_WM_HINTS", FALSE), GDK_NONE, 0, 5, FALSE,
                               &type, &format, &length, Out(data)));
  // A property of format 32 is handed back by GDK as an array of C long, so the five requested
  // values are read as longs.
  const auto* hints = reinterpret_cast<const long*>(data.get());
  EXPECT_EQ(hints[1], 2 | 4 | 32);  // resize, move, close

  // One entry per toolbar button: label, position in the fixed container, requested size, stock
  // icon, tooltip (null for none) and whether it starts sensitive. The buttons sit 5 pixels apart,
  // e.g. Open ends at 5+80 = 85 and Back starts at 90.
  struct Expect {
    ButtonId id;
    const char* label;
    int x, y, width, height;
    const char* stock;
    const char* tooltip;
    bool sensitive;
  } buttons[] = {
      {ButtonId::kOpen, "Open", 5, 2, 80, 28, "gtk-open",
       "Löscht vorherige Liste und öffnet neue Hauptdatei...", true},
      {ButtonId::kBack, "Back", 90, 2, 80, 28, "gtk-go-back",
       "Zeigt vorherige und schließt aktuelle Liste", false},
      {ButtonId::kJumpToLine, "Jump to Line", 175, 2, 110, 28, "gtk-jump-to",
       "Öffnet bei Bedarf den PureBasic-Editor und setzt Cursor auf Zeile der akt. Selektion...",
       true},
      {ButtonId::kAllCalls, "All Proc-Calls", 290, 2, 110, 28, "gtk-index",
       "Listet aus aktueller Hauptdatei und Includes alle Proceduren und deren Aufrufe", true},
      {ButtonId::kSearch, "Search...", 405, 2, 80, 28, "gtk-find",
       "Sucht und listet aus aktueller Datei alle Proceduren bzw. Variablen", true},
      {ButtonId::kStop, "Stop", 490, 2, 80, 28, "gtk-stop", nullptr, false},
  };
  // SCOPED_TRACE adds the button's label to every failure inside this loop.
  for (const Expect& e : buttons) {
    GtkWidget* button = Button(e.id);
    SCOPED_TRACE(e.label);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), e.label);
    EXPECT_EQ(PositionIn(button), std::make_pair(e.x, e.y));
    EXPECT_EQ(SizeRequest(button), std::make_pair(e.width, e.height));
    GtkWidget* image = gtk_button_get_image(GTK_BUTTON(button));
    ASSERT_TRUE(image && GTK_IS_IMAGE(image));
    // The stock name belongs to the image and is not freed here.
    gchar* stock = nullptr;
    GtkIconSize size = GTK_ICON_SIZE_INVALID;
    gtk_image_get_stock(GTK_IMAGE(image), &stock, &size);
    EXPECT_STREQ(stock, e.stock);
    EXPECT_EQ(size, GTK_ICON_SIZE_MENU);
    EXPECT_EQ(gtk_button_get_image_position(GTK_BUTTON(button)), GTK_POS_LEFT);
    // gtk_widget_get_tooltip_text returns a new string, so GCharPtr takes it over; the Stop button
    // must have none at all.
    const GCharPtr tooltip(gtk_widget_get_tooltip_text(button));
    if (e.tooltip) {
      EXPECT_STREQ(tooltip.get(), e.tooltip);
    } else {
      EXPECT_EQ(tooltip, nullptr);
    }
    EXPECT_EQ(Sensitive(button), e.sensitive);
  }

  // The right-aligned label ends at 572+30 = 602, just before the selector at 605.
  GtkWidget* label = window_->ListLabel();
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "List:");
  EXPECT_EQ(PositionIn(label), std::make_pair(572, 8));
  EXPECT_EQ(SizeRequest(label), std::make_pair(30, 24));
  gfloat xalign = 0;
  gtk_misc_get_alignment(GTK_MISC(label), &xalign, nullptr);
  EXPECT_EQ(xalign, 1.0f);

  EXPECT_EQ(PositionIn(window_->Selector()), std::make_pair(605, 2));
  EXPECT_EQ(SizeRequest(window_->Selector()), std::make_pair(150, 28));

  // The logo button has an image only, with no label, and shows a 16 x 16 picture.
  GtkWidget* logo = window_->LogoButton();
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(PositionIn(logo), std::make_pair(765, 2));
  EXPECT_EQ(SizeRequest(logo), std::make_pair(26, 26));
  EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(logo)), nullptr);
  GdkPixbuf* picture = gtk_image_get_pixbuf(GTK_IMAGE(gtk_button_get_image(GTK_BUTTON(logo))));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(picture), 16);
  EXPECT_EQ(gdk_pixbuf_get_height(picture), 16);
}

// Checks the single page that Build creates and the layout of its list.
TEST_F(WindowTest, FirstPageAndItsList) {
  Build();
  // Build opens the first page itself, titled "Procedures" with an empty kind.
  ASSERT_EQ(Pages().PageCount(), 1u);
  ResultPage& page = Current();
  EXPECT_EQ(HeaderText(page), "Procedures...");
  EXPECT_EQ(page.Kind, "");
  EXPECT_EQ(page.Title, "Procedures");
  // The window's build refreshes nothing; start-up does.
  EXPECT_TRUE(SelectorEntries(window_->Selector()).empty());

  // The page frame starts at y 34, below the buttons (2+28 = 30), and is 36 pixels shorter than
  // the window: 610-36 = 574.
  EXPECT_TRUE(GTK_IS_FRAME(page.Container));
  EXPECT_EQ(gtk_frame_get_shadow_type(GTK_FRAME(page.Container)), GTK_SHADOW_IN);
  EXPECT_EQ(PositionIn(page.Container), std::make_pair(0, 34));
  EXPECT_EQ(SizeRequest(page.Container), std::make_pair(1000, 610 - 36));
  EXPECT_EQ(PositionIn(page.HeaderLabel), std::make_pair(5, 0));
  // One line as wide as the page; a longer header ends with "…".
  EXPECT_EQ(SizeRequest(page.HeaderLabel), std::make_pair(1000 - 14, 20));
  EXPECT_FALSE(gtk_label_get_line_wrap(GTK_LABEL(page.HeaderLabel)));
  EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(page.HeaderLabel)), PANGO_ELLIPSIZE_END);
  // The scroller is the frame less 4 in width and 22 in height: 1000-4 = 996 and 574-22 = 552.
  // Every later size check keeps these offsets.
  EXPECT_EQ(PositionIn(page.Scroller), std::make_pair(2, 20));
  EXPECT_EQ(SizeRequest(page.Scroller), std::make_pair(996, 610 - 58));

  GtkTreeView* view = GTK_TREE_VIEW(page.TreeView);
  EXPECT_TRUE(gtk_tree_view_get_headers_visible(view));
  // Fixed-height mode only works when every column has fixed sizing, which the loop below checks
  // column by column.
  EXPECT_TRUE(gtk_tree_view_get_fixed_height_mode(view));
  EXPECT_EQ(gtk_tree_selection_get_mode(gtk_tree_view_get_selection(view)), GTK_SELECTION_SINGLE);
  const char* titles[] = {"Line", "Calls", "Count", "(in) Function", "in File"};
  // Fixed widths in pixels, in the column order Line, Calls, Count, Function, File.
  const int widths[] = {56, 380, 55, 300, 200};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(titles[k]);
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, k);
    ASSERT_NE(column, nullptr);
    GtkWidget* header = gtk_tree_view_column_get_widget(column);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(header)), titles[k]);
    PangoFontDescription* font = gtk_widget_get_modifier_style(header)->font_desc;
    ASSERT_NE(font, nullptr);
    const GCharPtr fontName(pango_font_description_to_string(font));
    EXPECT_STREQ(fontName.get(), "Monospace 9");
    EXPECT_EQ(gtk_tree_view_column_get_fixed_width(column), widths[k]);
    EXPECT_EQ(gtk_tree_view_column_get_sizing(column), GTK_TREE_VIEW_COLUMN_FIXED);
    EXPECT_TRUE(gtk_tree_view_column_get_resizable(column));
    EXPECT_FALSE(gtk_tree_view_column_get_clickable(column));
    // Only the Line column is right-aligned, and the header and the cell renderer share that
    // alignment.
    const float align = k == 0 ? 1.0f : 0.0f;
    EXPECT_EQ(gtk_tree_view_column_get_alignment(column), align);
    // Each column has exactly one renderer, and its xalign and font must match the header's.
    const GListPtr cells(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)));
    ASSERT_EQ(g_list_length(cells.get()), 1u);
    gfloat cellAlign = -1;
    g_object_get(cells->data, "xalign", &cellAlign, nullptr);
    EXPECT_EQ(cellAlign, align);
    EXPECT_EQ(StringProperty(cells->data, "font"), "Monospace 9");
  }
  // Exactly five columns: index 5 does not exist.
  EXPECT_EQ(gtk_tree_view_get_column(view, 5), nullptr);
  SetColumnAlignment(view, 7, 0.5f);  // no such column: nothing happens
}

// RowFromText splits on "\n" into cells in column order, so "12\n\n\nProcedure Foo()\nmain.pb"
// fills Line, Function and File and leaves Calls and Count empty.
TEST_F(WindowTest, RowsCellsAndColoursReachTheList) {
  Build();
  ResultSink& list = Pages().CurrentList();
  list.AddRow(RowFromText("7"));
  Row coloured = RowFromText("12\n\n\nProcedure Foo()\nmain.pb");
  // 255,255,230 is shown as "#ffffe6" and 220,0,0 as "#dc0000" (two lowercase hex digits per
  // channel).
  coloured.Background = Rgb{255, 255, 230};
  coloured.TextColour[kCalls] = Rgb{220, 0, 0};
  coloured.CellBackground[kLine] = Rgb{220, 0, 0};
  list.AddRow(coloured);
  // AppendRow adds the third row but does not move the selection.
  list.AppendRow(RowFromText("13\n\xE4"));  // ISO-8859-15 a-umlaut, shown as UTF-8

  const std::vector<ShownRow> rows = Shown(Current());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Cells, (std::array<std::string, 5>{"7", "", "", "", ""}));
  EXPECT_EQ(rows[0].RowBackground, "");
  EXPECT_EQ(rows[1].Cells[kFunction], "Procedure Foo()");
  EXPECT_EQ(rows[1].Cells[kFile], "main.pb");
  EXPECT_EQ(rows[1].RowBackground, "#ffffe6");
  EXPECT_EQ(rows[1].Background[kLine], "#dc0000");
  EXPECT_EQ(rows[1].Background[kFile], "#ffffe6");
  EXPECT_EQ(rows[1].Foreground[kCalls], "#dc0000");
  EXPECT_EQ(rows[1].Foreground[kLine], "");
  EXPECT_EQ(rows[2].Cells[kCalls], "\xC3\xA4");

  // The selection follows AddRow (by the next poll), not AppendRow.
  Pages().FlushSelection();
  // Index 1 is the last row added through AddRow, even though row 2 comes after it.
  EXPECT_EQ(Current().List->SelectedIndex(), std::optional<std::size_t>(1));
  // The selected row's text here joins its Line and Function cells with a space.
  EXPECT_EQ(Pages().SelectedRowText(), "12 Procedure Foo()");

  Row changed = coloured;
  changed.Cells[kCount] = "3";
  changed.Background = Rgb{255, 185, 0};
  // UpdateRow replaces row 1 in place; the store shows the new count and the colour 255,185,0 as
  // "#ffb900".
  list.UpdateRow(1, changed);
  list.UpdateRow(99, changed);  // no such row: ignored
  EXPECT_EQ(Shown(Current())[1].Cells[kCount], "3");
  EXPECT_EQ(Shown(Current())[1].RowBackground, "#ffb900");
  // Neither update added a row: the out-of-range index was dropped.
  EXPECT_EQ(list.RowCount(), 3u);
}

// Builds the window without the fixture's Build, so no event has been handled yet and Back still
// shows its initial state.
TEST_F(WindowTest, BackFollowsTheEventAfterTheAction) {
  window_ = std::make_unique<MainWindow>(state_, DefaultShellServices());
  ASSERT_TRUE(window_->Build());
  EXPECT_TRUE(Sensitive(Button(ButtonId::kBack)));  // until the first event
  EXPECT_FALSE(Sensitive(Button(ButtonId::kStop)));
  // Button states are applied when the window handles an event; SendEvent provides one.
  SendEvent();
  EXPECT_FALSE(Sensitive(Button(ButtonId::kBack)));
  // Fills the selector, so the later check sees both page titles.
  Pages().RefreshPageSelector();

  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  EXPECT_EQ(Pages().PageCount(), 2u);
  // The new page is current right away, but Back only follows at the next event.
  EXPECT_FALSE(Sensitive(Button(ButtonId::kBack)));  // not at once...
  SendEvent();
  EXPECT_TRUE(Sensitive(Button(ButtonId::kBack)));  // ...but with the next event
  EXPECT_FALSE(Sensitive(Button(ButtonId::kStop)));
  EXPECT_EQ(HeaderText(Current()), "All Procedure-Calls......");
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "All Procedure-Calls...("}));
}

// Opens two more pages and checks switching through the selector and closing with Back.
TEST_F(WindowTest, ThreePagesSelectorAndBack) {
  Build();
  Pages().RefreshPageSelector();
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  ASSERT_EQ(Pages().PageCount(), 3u);
  // The addresses are kept to check that closing a page does not move the remaining pages in
  // memory.
  ResultPage* pages[3] = {&Pages().Page(0), &Pages().Page(1), &Pages().Page(2)};
  EXPECT_EQ(CurrentIndex(), 2u);
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(window_->Selector())), 2);

  // Picking page 0: shown, the others hidden, Back disabled from the next event.
  gtk_combo_box_set_active(GTK_COMBO_BOX(window_->Selector()), 0);
  // Changing the selector's active entry switches the current page straight away.
  EXPECT_EQ(CurrentIndex(), 0u);
  EXPECT_TRUE(gtk_widget_get_visible(pages[0]->Container));
  EXPECT_FALSE(gtk_widget_get_visible(pages[1]->Container));
  EXPECT_FALSE(gtk_widget_get_visible(pages[2]->Container));
  SendEvent();
  EXPECT_FALSE(Sensitive(Button(ButtonId::kBack)));
  // Back closes nothing while the first page is shown.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));  // on page 0: nothing
  EXPECT_EQ(Pages().PageCount(), 3u);

  // Picking page 1 and Back: page 1 closes, the newest page is shown.
  gtk_combo_box_set_active(GTK_COMBO_BOX(window_->Selector()), 1);
  EXPECT_EQ(CurrentIndex(), 1u);
  SendEvent();
  EXPECT_TRUE(Sensitive(Button(ButtonId::kBack)));
  // Back closes the shown page 1 and then shows the newest page, not the previous one.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  ASSERT_EQ(Pages().PageCount(), 2u);
  // The remaining pages keep their addresses: page 2 simply moves to index 1.
  EXPECT_EQ(&Pages().Page(0), pages[0]);
  EXPECT_EQ(&Pages().Page(1), pages[2]);
  EXPECT_EQ(CurrentIndex(), 1u);
  EXPECT_TRUE(gtk_widget_get_visible(pages[2]->Container));
  EXPECT_FALSE(gtk_widget_get_visible(pages[0]->Container));
  EXPECT_EQ(SelectorEntries(window_->Selector()).size(), 2u);
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(window_->Selector())), 1);

  // The window shrinks while page 1 is shown; Back shows page 0 fitted.
  gtk_window_resize(window_->Window(), 900, 400);
  // Refitting happens after the window has been configured, so the test waits for the request to
  // reach 900 x (400-36) = 364.
  EXPECT_TRUE(
      WaitUntil([&] { return SizeRequest(pages[2]->Container) == std::make_pair(900, 364); }));
  EXPECT_EQ(SizeRequest(pages[2]->Container), std::make_pair(900, 364));
  // Only the shown page is refitted; the hidden first page keeps 1000 x 574.
  EXPECT_EQ(SizeRequest(pages[0]->Container), std::make_pair(1000, 574));  // hidden: untouched
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  ASSERT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(CurrentIndex(), 0u);
  EXPECT_TRUE(gtk_widget_get_visible(pages[0]->Container));
  // Back fits the page it shows to the current window: 900 x 364, scroller 900-4 = 896 by 364-22 =
  // 342.
  EXPECT_EQ(SizeRequest(pages[0]->Container), std::make_pair(900, 364));
  EXPECT_EQ(SizeRequest(pages[0]->Scroller), std::make_pair(896, 342));
  SendEvent();
  EXPECT_FALSE(Sensitive(Button(ButtonId::kBack)));
}

// Requests a size below the window's minimum and then above the default, and checks that the page
// follows both.
TEST_F(WindowTest, MinimumSizeAndFitting) {
  Build();
  gtk_window_resize(window_->Window(), 500, 100);
  // The window keeps its minimum size; the page follows it.
  EXPECT_TRUE(
      WaitUntil([&] { return SizeRequest(Current().Container) == std::make_pair(800, 264); }));
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_->Window(), &width, &height);
  // 500 x 100 is raised to the minimum of 800 x 300, so the page gets 300-36 = 264 and the
  // scroller 796 x 242.
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 300);
  EXPECT_EQ(SizeRequest(Current().Container), std::make_pair(800, 264));
  EXPECT_EQ(SizeRequest(Current().Scroller), std::make_pair(796, 242));
  gtk_window_resize(window_->Window(), 1200, 700);
  EXPECT_TRUE(
      WaitUntil([&] { return SizeRequest(Current().Container) == std::make_pair(1200, 664); }));
  EXPECT_EQ(SizeRequest(Current().Container), std::make_pair(1200, 664));
  EXPECT_EQ(SizeRequest(Current().Scroller), std::make_pair(1196, 642));
}

// A synthesized delete event only sets the quit flag; it neither hides nor destroys the window.
TEST_F(WindowTest, CloseRequestEndsTheLoop) {
  Build();
  EXPECT_FALSE(window_->QuitRequested());
  const GdkEventPtr event(gdk_event_new(GDK_DELETE));
  // The event releases its window reference when it is freed, so a reference is taken before it is
  // stored in the event.
  event->any.window =
      GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window_->Window()))));
  gtk_main_do_event(event.get());
  EXPECT_TRUE(window_->QuitRequested());
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window_->Window())));
}

// Cancelling the Open chooser must leave the main file, the pages and the rows as they were.
TEST_F(WindowTest, OpenCancelledChangesNothing) {
  state_.MainFile = Write("main.pb", "Procedure A()\nEndProcedure\n");
  Build();
  // StartUp("(") lists the procedures on the first page; All Proc-Calls then adds a second page
  // that stays current.
  ASSERT_TRUE(window_->StartUp("("));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  const auto before = Shown(Pages().Page(0));
  ASSERT_EQ(before.size(), 1u);

  std::string title;
  std::string filter;
  std::string folder;
  // Nothing is recorded or answered until the chooser reports a folder.
  DialogScript cancel(IsFileChooser, [&](GtkWidget* dialog) {
    // The chooser names its folder once it has loaded it.
    const GCharPtr current(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog)));
    if (!current) return false;
    folder = current.get();
    title = gtk_window_get_title(GTK_WINDOW(dialog));
    const GSListPtr filters(gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog)));
    if (filters) filter = gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data));
    // The chooser offers exactly one filter.
    EXPECT_EQ(g_slist_length(filters.get()), 1u);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return true;
  });
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kOpen)));
  EXPECT_EQ(cancel.Answered(), 1);
  EXPECT_EQ(title, "Datei wählen");
  EXPECT_EQ(filter, "PureBasic ");
  // The chooser starts in the main file's folder.
  EXPECT_EQ(fs::path(folder), folder_);
  // The main file, page count, current page and rows of page 0 are all unchanged after the cancel.
  EXPECT_EQ(state_.MainFile, (folder_ / "main.pb").string());
  EXPECT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(CurrentIndex(), 1u);
  EXPECT_EQ(Shown(Pages().Page(0)), before);
}

// An empty answer to Search opens no page and stores no search term.
TEST_F(WindowTest, SearchWithAnEmptyAnswerDoesNothing) {
  state_.MainFile = Write("main.pb", "Procedure A()\nEndProcedure\nA()\n");
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  {
    // The first argument is typed into the box; the second, when not null, collects the text the
    // box offers.
    DialogScript empty(IsInputBox, TypeIntoInputBox("", nullptr));
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kSearch)));
    EXPECT_EQ(empty.Answered(), 1);
  }
  EXPECT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(state_.LastSearchTerm, "");
  {
    // Closing the box counts as an empty answer too.
    DialogScript close(IsInputBox, [](GtkWidget* dialog) {
      // The input box carries the window title and the prompt label checked below.
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "PB Zetrolin");
      GtkWidget* prompt = FindChild(dialog, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
      EXPECT_STREQ(prompt ? gtk_label_get_text(GTK_LABEL(prompt)) : "", "Suche Term: ");
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
      return true;
    });
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kSearch)));
    EXPECT_EQ(close.Answered(), 1);
  }
  EXPECT_EQ(Pages().PageCount(), 1u);
}

// The IDE is started with the source set's full path for the selected row's file, "-l" and the
// line number.
TEST_F(WindowTest, JumpToLineStartsTheIde) {
  const std::string main = Write("src/main.pb", "Procedure A()\nEndProcedure\n");
  state_.Sources = CollectSourceSet(main, SourceSetOptions{"/nonexistent/"});
  ASSERT_EQ(state_.Sources.size(), 1u);
  Build();
  ResultSink& list = Pages().CurrentList();
  // "MAIN.PB" still finds src/main.pb, so the file name matches regardless of case.
  list.AddRow(RowFromText("12\n\n\n\nMAIN.PB"));
  // Only the file name part of this path is used, and the empty Line cell becomes "0".
  list.AddRow(RowFromText("\n\n\n\n/elsewhere/main.pb"));
  list.AddRow(RowFromText("5\n\n\n\nother.pb"));
  list.AddRow(RowFromText("5"));

  // No selected row: nothing. (The window starts programs only through
  // its services, which record every start.)
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(Current().TreeView)));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  // started_ records every program start the window requests; with no selected row there is none.
  EXPECT_TRUE(started_.empty());

  SelectRow(Current(), 0);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  // The path comes from the source set, not from the cell text.
  EXPECT_EQ(IdeArguments(), (std::vector<std::string>{main, "-l", "12"}));

  SelectRow(Current(), 1);  // empty Line cell, file name part of a path
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  EXPECT_EQ(IdeArguments(), (std::vector<std::string>{main, "-l", "0"}));

  // Neither row starts anything, so the two starts recorded so far stay the count.
  for (int row : {2, 3}) {  // a file not in the set; no file at all
    SelectRow(Current(), row);
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
    EXPECT_EQ(started_.size(), 2u) << row;
  }

  // A missing IDE program (or one that cannot run): nothing starts, the
  // page's header says why, and a box says it too, the first time only.
  const std::string ide = state_.Config.IdeProgramPath;
  const std::string notFound =
      "Procedures... \xE2\x80\x94 the PureBasic IDE was not found: set PB_TOOL_IDE or "
      "PUREBASIC_HOME";
  // A text file that exists but is not a program.
  Write("not-a-program", "text\n");
  std::vector<std::string> boxes;
  DialogScript answer(IsMessageBox, ConfirmMessage(&boxes), 0);
  // Three unusable paths: a missing file, a non-program and a folder. In each case nothing starts,
  // the header states the reason and the window stays usable.
  for (const fs::path& missing : {folder_ / "no-such-ide", folder_ / "not-a-program", folder_}) {
    SCOPED_TRACE(missing);
    state_.Config.IdeProgramPath = missing.string();
    SelectRow(Current(), 0);
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
    EXPECT_EQ(started_.size(), 2u);
    // The message box appears once, on the first failure, and never again.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(HeaderText(Current()), notFound);
    EXPECT_FALSE(window_->ListingRunning());
    EXPECT_TRUE(Sensitive(Button(ButtonId::kJumpToLine)));
  }
  // Found again: the jump is made and the header is plain again.
  state_.Config.IdeProgramPath = ide;
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  EXPECT_EQ(IdeArguments(), (std::vector<std::string>{main, "-l", "12"}));
  EXPECT_EQ(HeaderText(Current()), "Procedures...");
}

// A path with spaces and quotes reaches the IDE as one unchanged argument.
TEST_F(WindowTest, JumpToLineKeepsPathsWithSpacesAndQuotesWhole) {
  const std::string main = Write("my \"odd\" src/main.pb", "Procedure A()\nEndProcedure\n");
  state_.Sources = CollectSourceSet(main, SourceSetOptions{"/nonexistent/"});
  Build();
  Pages().CurrentList().AddRow(RowFromText("3\n\n\n\nmain.pb"));
  SelectRow(Current(), 0);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  EXPECT_EQ(IdeArguments(), (std::vector<std::string>{main, "-l", "3"}));
}

TEST_F(WindowTest, AboutBoxTwiceThenWithoutLogo) {
  const std::string logo = (folder_ / "LinuxZetrolinLogo.png").string();
  // The logo is copied next to the test files so it can be removed halfway through.
  fs::copy_file(std::string(PBZ_TEST_DATA) + "/../resources/LinuxZetrolinLogo.png", logo);
  // The link goes to the README named, when it is this program's; a file
  // that is not is passed over; none found, no link.
  const std::string other = Write("doc/README.md", "# Some other program\n");
  const std::string readme = Write("share/README.md", "# PB Zetrolin\n\nText.\n");
  // The lambda below holds readmes by reference, so reassigning it changes the links of later
  // About boxes.
  std::vector<std::string> readmes{other, readme};
  ShellServices services = DefaultShellServices();
  // Replaces the default About action with one that uses the copied logo and these README
  // candidates.
  services.ShowAbout = [logo, &readmes](GtkWindow* parent) {
    ShowAboutBox(parent, {logo}, readmes);
  };
  Build(std::move(services));

  struct Seen {
    std::string texts;
    int logoWidth = 0;
  };
  std::vector<Seen> seen;
  const auto record = [&](GtkWidget* dialog) {
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
    Seen s;
    s.texts = std::string(gtk_about_dialog_get_program_name(about)) + "|" +
              gtk_about_dialog_get_version(about) + "|" + gtk_about_dialog_get_copyright(about) +
              "|" + gtk_about_dialog_get_comments(about) + "|" +
              (gtk_about_dialog_get_website(about) ? gtk_about_dialog_get_website(about) : "none");
    // The licence text must contain "MIT License".
    EXPECT_NE(std::string(gtk_about_dialog_get_license(about)).find("MIT License"),
              std::string::npos);
    GdkPixbuf* picture = gtk_about_dialog_get_logo(about);
    s.logoWidth = picture ? gdk_pixbuf_get_width(picture) : 0;
    seen.push_back(s);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return true;
  };
  {
    // Each click on the logo shows a new About box, and both are answered.
    DialogScript answer(IsAboutBox, record, 2);
    gtk_button_clicked(GTK_BUTTON(window_->LogoButton()));
    gtk_button_clicked(GTK_BUTTON(window_->LogoButton()));
    EXPECT_EQ(answer.Answered(), 2);
  }
  // With the logo gone and only the other program's README left, the box has no logo and no
  // website, and no message box appears.
  fs::remove(logo);
  readmes = {other};
  {
    DialogScript answer(IsAboutBox, record, 1);
    DialogScript noMessage(IsMessageBox, ConfirmMessage(nullptr), 0);
    gtk_button_clicked(GTK_BUTTON(window_->LogoButton()));
    EXPECT_EQ(answer.Answered(), 1);
    EXPECT_EQ(noMessage.Answered(), 0);
  }
  ASSERT_EQ(seen.size(), 3u);
  const std::string texts =
      "PB Zetrolin|0.20ß|© 2026 The PB Zetrolin developers|Lists PB-Terms recursive & more\n"
      "A PureBasic-Linux-Tool|";
  // The link points to the second candidate, because the first README belongs to another program.
  EXPECT_EQ(seen[0].texts, texts + "file://" + readme);
  EXPECT_EQ(seen[1].texts, texts + "file://" + readme);
  EXPECT_EQ(seen[2].texts, texts + "none");
  // The logo picture is 64 pixels wide.
  EXPECT_EQ(seen[0].logoWidth, 64);
  EXPECT_EQ(seen[1].logoWidth, 64);
  EXPECT_EQ(seen[2].logoWidth, 0);
}

// Clicks made during a listing are dropped, a close request only leads to a later quit, and Stop
// makes AbortCheck report true after a message box.
TEST_F(WindowTest, AbortCheckReportsStopAndDropsEverythingElse) {
  Build();
  std::vector<std::string> messages;
  // Records every message box as "title|text" and confirms it.
  DialogScript abort(IsMessageBox, ConfirmMessage(&messages));
  DialogScript noChooser(
      IsFileChooser,
      [](GtkWidget* dialog) {
        ADD_FAILURE() << "Open ran during the listing";
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return true;
      },
      0);
  // During the listing, from its event poll: Open and All Proc-Calls
  // clicked, a close request, then Stop once the close request has been
  // handled.
  int step = 0;
  // step counts the callbacks that acted: 0 clicks Open and All Proc-Calls, 1 queues a delete
  // event, and Stop is clicked only when no event is still waiting. step therefore ends at 3.
  Ticker clicker(20, [&] {
    MainWindow& window = *window_;
    switch (step) {
      case 0:
        gtk_button_clicked(GTK_BUTTON(window.Button(ButtonId::kOpen)));
        gtk_button_clicked(GTK_BUTTON(window.Button(ButtonId::kAllCalls)));
        break;
      case 1: {
        const GdkEventPtr event(gdk_event_new(GDK_DELETE));
        event->any.window =
            GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window.Window()))));
        gdk_event_put(event.get());
        break;
      }
      default:
        // gdk_event_peek returns a copy owned by the caller, and GdkEventPtr frees it; while the
        // delete event is still queued, Stop waits.
        if (const GdkEventPtr waiting{gdk_event_peek()}) return true;
        // The Stop click comes only after the delete event has been handled.
        gtk_button_clicked(GTK_BUTTON(window.Button(ButtonId::kStop)));
        ++step;
        return false;
    }
    ++step;
    return true;
  });

  // A listing that only polls, until it is stopped (or the bound passes).
  int result = 0;
  // The body runs as the listing; AbortCheck inside it handles the pending events, including the
  // ticker's clicks.
  window_->RunListing([&] {
    // ScanStarted makes Stop sensitive, as checked on the next line.
    window_->ScanStarted();
    EXPECT_TRUE(Sensitive(Button(ButtonId::kStop)));
    // The loop is bounded by kWaitMs, counted in microseconds as a 64-bit value, so the test still
    // ends if Stop is never noticed.
    const gint64 end = g_get_monotonic_time() + gint64{kWaitMs} * 1000;
    while (g_get_monotonic_time() < end) {
      if (window_->AbortCheck()) {
        result = 1;
        break;
      }
    }
  });
  clicker.Stop();
  // AbortCheck returned true once Stop had been clicked.
  EXPECT_EQ(result, 1);
  // step reaches 3 only after the waiting delete event was handled and Stop was clicked.
  EXPECT_EQ(step, 3);
  EXPECT_EQ(messages, (std::vector<std::string>{"PB Zetrolin|Abbruch!"}));
  // The close request handled during the listing leaves the quit flag unset.
  EXPECT_FALSE(window_->QuitRequested());
  // No file chooser appeared and no page was added, so both dropped clicks left the pages as they
  // were.
  EXPECT_EQ(Pages().PageCount(), 1u);               // All Proc-Calls was dropped
  EXPECT_TRUE(Sensitive(Button(ButtonId::kStop)));  // the listing did not end normally
  // Outside a listing, Stop does nothing and the window works again.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kStop)));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  EXPECT_EQ(Pages().PageCount(), 2u);
}

// ---------------------------------------------------------------------------
// The listings in the window, against the same listings run in memory (what
// the batch command line prints).

struct Reference {
  // Builds in memory the listing the window shows at start-up: the source set, the first page
  // titled "Procedures" and its rows, with RunToEnd as the run.
  SourceSet set;
  // Passed to ListProcedures; ShowAllProcedureCalls takes it later.
  ProcedureIndex index;
  MemoryPages pages;
  RunToEnd run;
  explicit Reference(const std::string& main) {
    set = CollectSourceSet(main, SourceSetOptions{"/nonexistent/"});
    // The page must exist before ListProcedures writes rows into CurrentList.
    pages.OpenResultPage("", "Procedures");
    // Refreshes the page selector, as the window does after a listing.
    ListProcedures(set, pages.CurrentList(), run, index);
    pages.RefreshPageSelector();
  }
  // The rows of whatever page is current, so after a ShowProcedureCalls or ShowTermSearch call on
  // pages they are that newest page's rows.
  const std::vector<Row>& Rows() { return pages.CurrentPage()->List.Rows(); }
};

// The window's start-up listing must match the in-memory reference row for row, colours included.
TEST_F(WindowTest, StartUpOnTheExampleListsItsProcedures) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  Reference ref(ExampleMain());
  ASSERT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(HeaderText(Current()), "Procedures...");
  EXPECT_EQ(SelectorEntries(window_->Selector()), std::vector<std::string>{"Procedures("});
  const auto rows = Shown(Current());
  // Texts and colours of all 15 rows are compared against the reference.
  EXPECT_EQ(rows, Expected(ref.Rows()));
  ASSERT_EQ(rows.size(), 15u);
  // Written out: the first row of main.pb and of format.pbi, in their colours.
  EXPECT_EQ(TextToInteger(rows[0].Cells[kLine]), 19);
  EXPECT_EQ(rows[0].Cells[kFunction],
            "ProcedureC.i OnListKeyPress(*Widget, *Event.GdkEventKey, *UserData)");
  EXPECT_EQ(rows[0].Cells[kFile], "main.pb");
  EXPECT_EQ(rows[0].RowBackground, "#ffffe6");
  EXPECT_EQ(TextToInteger(rows[4].Cells[kLine]), 4);
  EXPECT_EQ(rows[4].Cells[kFunction], "Procedure.s TrimmedField(Text.s, Index.i)");
  EXPECT_EQ(rows[4].Cells[kFile], "format.pbi");
  EXPECT_EQ(rows[4].RowBackground, "#b9ffff");
  // The last row, index 14, ends up selected.
  EXPECT_EQ(Current().List->SelectedIndex(), std::optional<std::size_t>(14));
  EXPECT_FALSE(Sensitive(Button(ButtonId::kStop)));
  SendEvent();
  EXPECT_FALSE(Sensitive(Button(ButtonId::kBack)));
}

// Choosing another file removes every page, lists the new file's procedures and rebuilds the
// source set.
TEST_F(WindowTest, OpenAnotherFileReplacesAllPages) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("AddContact("));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  ASSERT_EQ(Pages().PageCount(), 3u);
  const std::string other = Write("other.pb", "; other\nProcedure Solo()\nEndProcedure\n");
  DialogScript choose(IsFileChooser, ChooseFile(other));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kOpen)));
  EXPECT_EQ(choose.Answered(), 1);
  // The chosen file becomes the main file.
  EXPECT_EQ(state_.MainFile, other);
  ASSERT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(CurrentIndex(), 0u);
  EXPECT_EQ(HeaderText(Current()), "Procedures...");
  EXPECT_EQ(SelectorEntries(window_->Selector()), std::vector<std::string>{"Procedures("});
  const auto rows = Shown(Current());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(TextToInteger(rows[0].Cells[kLine]), 2);
  EXPECT_EQ(rows[0].Cells[kFunction], "Procedure Solo()");
  EXPECT_EQ(rows[0].Cells[kFile], "other.pb");
  // The new source set holds only the one file.
  EXPECT_EQ(state_.Sources.size(), 1u);
}

// Jumping from a procedure row uses the path of the file that holds the procedure and the
// procedure's line.
TEST_F(WindowTest, JumpToLineOnAListedProcedure) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  const auto& rows = Current().List->Rows();
  int wanted = -1;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].Cells[kFunction] == "Procedure.s FormatPhone(Phone.s)")
      wanted = static_cast<int>(k);
  }
  ASSERT_GE(wanted, 0);
  SelectRow(Current(), wanted);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  // The path as the source set holds it (the include folder joined with "/").
  const auto path = FindSourceByFileName(state_.Sources, "format.pbi");
  // The file name must be found in the source set.
  ASSERT_TRUE(path);
  // fs::equivalent compares the files themselves, so differences in how the path is spelled do not
  // matter.
  EXPECT_TRUE(fs::equivalent(*path, std::string(PBZ_EXAMPLES) + "/include/format.pbi"));
  EXPECT_EQ(IdeArguments(), (std::vector<std::string>{*path, "-l", "8"}));
}

// A procedure word given at start-up opens a Proc page for it on top of the first page, and
// double-clicking a call row lists the procedure that contains the call.
TEST_F(WindowTest, StartUpWithAProcedureWordAndDoubleClicksUpTheChain) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("AddContact("));
  Reference ref(ExampleMain());
  // Runs the same step on the reference, so ref.Rows() now gives the Proc page's rows.
  ShowProcedureCalls("AddContact(", ref.set, ref.pages, ref.run);

  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(CurrentIndex(), 1u);
  EXPECT_EQ(Current().Kind, "Proc: ");
  EXPECT_EQ(HeaderText(Current()), "Proc: AddContact(...");
  EXPECT_FALSE(gtk_widget_get_visible(Pages().Page(0).Container));
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "AddContact("}));
  EXPECT_EQ(Shown(Current()), Expected(ref.Rows()));
  const int inLoad = RowWhere(Current(), "34", "storage.pbi");
  ASSERT_GE(inLoad, 0);
  // The Function cell shows the line of the containing procedure (25) before its declaration.
  EXPECT_EQ(Current().List->Rows()[inLoad].Cells[kFunction],
            "    25 Procedure.i LoadContacts(FileName.s)");
  EXPECT_EQ(RowWhere(Current(), "58", "main.pb") >= 0, true);

  // A separator row leads nowhere.
  ASSERT_EQ(Current().List->Rows()[0].Cells, (std::array<std::string, 5>{}));
  // Row 0 has only empty cells and opens no page.
  DoubleClickRow(Current(), 0);
  EXPECT_EQ(Pages().PageCount(), 2u);

  // A call row inside LoadContacts lists the calls of LoadContacts.
  DoubleClickRow(Current(), inLoad);
  // A new page titled after LoadContacts' declaration.
  ASSERT_EQ(Pages().PageCount(), 3u);
  EXPECT_EQ(HeaderText(Current()), "Proc: LoadContacts(FileName.s)...");
  // Selects the same row on the reference; ShowProcedureCalls with an empty term then lists from
  // that selection.
  ref.pages.CurrentPage()->List.Select(static_cast<std::size_t>(inLoad));
  ShowProcedureCalls("", ref.set, ref.pages, ref.run);
  EXPECT_EQ(Shown(Current()), Expected(ref.Rows()));
  EXPECT_FALSE(Shown(Current()).empty());
}

// A term that names a procedure opens a Proc page without a message, and the next Search offers
// that term again.
TEST_F(WindowTest, SearchListsCallsAndOffersTheTermAgain) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  {
    // The box is answered once and no message box appears.
    DialogScript search(IsInputBox, TypeIntoInputBox("FormatPhone(", nullptr));
    DialogScript noMessage(IsMessageBox, ConfirmMessage(nullptr), 0);
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kSearch)));
    EXPECT_EQ(search.Answered(), 1);
    EXPECT_EQ(noMessage.Answered(), 0);
  }
  Reference ref(ExampleMain());
  // The reference page for the same term is compared against the window's page.
  ShowProcedureCalls("FormatPhone(", ref.set, ref.pages, ref.run);
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(HeaderText(Current()), "Proc: FormatPhone(...");
  EXPECT_EQ(Shown(Current()), Expected(ref.Rows()));
  EXPECT_GE(RowWhere(Current(), "14", "format.pbi"), 0);
  EXPECT_GE(RowWhere(Current(), "16", "storage.pbi"), 0);

  std::vector<std::string> offered;
  // Nothing is typed, so this search opens no page; offered records what the box proposed.
  DialogScript again(IsInputBox, TypeIntoInputBox("", &offered));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kSearch)));
  // The box proposes the previous term with its "(".
  EXPECT_EQ(offered, std::vector<std::string>{"FormatPhone("});
  EXPECT_EQ(Pages().PageCount(), 2u);
}

// When the start-up word names no procedure, a message box appears and a term search follows on
// the same second page.
TEST_F(WindowTest, StartUpWithAWordThatIsNoProcedureSearchesTheTerm) {
  state_.MainFile = ExampleMain();
  Build();
  std::vector<std::string> messages;
  // Records the not-found message and confirms it.
  DialogScript notFound(IsMessageBox, ConfirmMessage(&messages));
  ASSERT_TRUE(window_->StartUp("Count("));
  EXPECT_EQ(messages, std::vector<std::string>{
                          "PB Zetrolin|Procedure 'Count(' not found!\nSearch for terms..."});
  Reference ref(ExampleMain());
  // The reference runs the same two steps; after both, its current page holds the term search
  // rows.
  ShowProcedureCalls("Count(", ref.set, ref.pages, ref.run);
  ShowTermSearch("Count", ref.set, ref.pages, ref.run);
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(CurrentIndex(), 1u);
  EXPECT_EQ(Current().Kind, "Terms: ");
  // The page title keeps the word as given, "(" included, while the header shows the term without
  // it.
  EXPECT_EQ(Current().Title, "Count(");
  EXPECT_EQ(HeaderText(Current()), "Terms: Count...");
  EXPECT_EQ(Shown(Current()), Expected(ref.Rows()));
  EXPECT_GE(RowWhere(Current(), "35", "storage.pbi"), 0);
  // The selector lists the term page by its title.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "Count(", "All Procedure-Calls...("}));
}

// "((" gives the not-found message and leaves an empty Proc page.
TEST_F(WindowTest, StartUpWithParenthesesOnlyEndsAfterTheMessage) {
  state_.MainFile = ExampleMain();
  Build();
  std::vector<std::string> messages;
  DialogScript notFound(IsMessageBox, ConfirmMessage(&messages));
  // StartUp still returns true after the message.
  ASSERT_TRUE(window_->StartUp("(("));
  EXPECT_EQ(messages,
            std::vector<std::string>{"PB Zetrolin|Procedure '((' not found!\nSearch for terms..."});
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Kind, "Proc: ");
  // The Proc page has no rows.
  EXPECT_EQ(Current().List->RowCount(), 0u);
}

// A word without calls falls through to a term search with no message box.
TEST_F(WindowTest, SearchForAWordWithoutCallsSearchesTheTermSilently) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  {
    DialogScript search(IsInputBox, TypeIntoInputBox("Quit(", nullptr));
    DialogScript noMessage(IsMessageBox, ConfirmMessage(nullptr), 0);
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kSearch)));
    EXPECT_EQ(search.Answered(), 1);
    EXPECT_EQ(noMessage.Answered(), 0);
  }
  // The search term is stored without its "(".
  EXPECT_EQ(state_.LastSearchTerm, "Quit");
  Reference ref(ExampleMain());
  ShowProcedureCalls("Quit(", ref.set, ref.pages, ref.run);
  // The reference runs the same two steps, so its current page is the term search.
  ShowTermSearch("Quit", ref.set, ref.pages, ref.run);
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(HeaderText(Current()), "Terms: Quit...");
  EXPECT_EQ(Shown(Current()), Expected(ref.Rows()));
  EXPECT_FALSE(Shown(Current()).empty());

  // Typed without "(": the entry shows the whole title from the next refresh on.
  {
    // "Quit" without "(" opens another term page, and the box proposes the stored "Quit".
    std::vector<std::string> offered;
    DialogScript search(IsInputBox, TypeIntoInputBox("Quit", &offered));
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kSearch)));
    EXPECT_EQ(offered, std::vector<std::string>{"Quit"});
  }
  ASSERT_EQ(Pages().PageCount(), 3u);
  EXPECT_EQ(HeaderText(Current()), "Terms: Quit...");
  // Until the next refresh the new entry still reads "Quit(".
  EXPECT_EQ(SelectorEntries(window_->Selector())[2], "Quit(");
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "Quit(", "Quit", "All Procedure-Calls...("}));
}

// Each All Proc-Calls run adds a page matching the reference and puts the reference's declare
// block on the clipboard.
TEST_F(WindowTest, AllProcedureCallsFillThePageAndTheClipboard) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  Reference ref(ExampleMain());
  // Collects the declarations the reference run finds; the callback receives the block the window
  // is expected to copy.
  DeclareList declares;
  std::string block;
  ShowAllProcedureCalls(ref.index, ref.set, ref.pages, ref.run, declares,
                        [&](const std::string& text) { block = text; });
  // The block must contain a Declare line ending in "\r\n".
  ASSERT_NE(block.find("Declare ShowAbout()\r\n"), std::string::npos) << block;

  // Two runs: each adds one more page, with the same rows and the same clipboard text.
  for (std::size_t run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
    ASSERT_EQ(Pages().PageCount(), run + 1);
    EXPECT_EQ(HeaderText(Current()), "All Procedure-Calls......");
    EXPECT_EQ(Shown(Current()), Expected(ref.Rows()));
    EXPECT_FALSE(Sensitive(Button(ButtonId::kStop)));
    // The clipboard is read through xclip and must equal the block as ToDisplay converts it.
    EXPECT_EQ(ReadClipboardThroughXclip(), ToDisplay(block));
  }
}

// When no declaration is needed, All Proc-Calls leaves the clipboard alone.
TEST_F(WindowTest, NothingToDeclareKeepsTheClipboard) {
  // A is defined before its call, so the run finds nothing to declare.
  state_.MainFile = Write("main.pb", "Procedure A()\nEndProcedure\nA()\n");
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  // Puts a known text on the clipboard so a change would show.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "keep me", -1);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  EXPECT_EQ(Pages().PageCount(), 2u);
  EXPECT_FALSE(Current().List->Rows().empty());
  // The rows exist, but the clipboard still holds the earlier text.
  EXPECT_EQ(ReadClipboardThroughXclip(), "keep me");
}

// Stopping All Proc-Calls part way shows the stop message and leaves fewer rows than a complete
// run.
TEST_F(WindowTest, StopDuringAllProcedureCalls) {
  // Enough lines that the listing is still running when Stop is clicked.
  std::string text;
  // 40 procedures.
  for (int k = 0; k < 40; ++k) text += "Procedure P" + std::to_string(k) + "()\nEndProcedure\n";
  // 100000 call lines, so the listing is still running when Stop is clicked.
  for (int k = 0; k < 100000; ++k) text += "P1() : x + 1\n";
  state_.MainFile = Write("main.pb", text);
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  std::vector<std::string> messages;
  DialogScript abort(IsMessageBox, ConfirmMessage(&messages));
  // Stop once the listing has written its first rows on its own page.
  StopWhen stop(*window_,
                [this] { return Pages().PageCount() == 2 && Current().List->RowCount() >= 100; });
  // The listing runs inside the click; the StopWhen object clicks Stop once its condition holds.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  // Stop was clicked during the run.
  EXPECT_TRUE(stop.Clicked());
  EXPECT_EQ(messages, std::vector<std::string>{"PB Zetrolin|Abbruch!"});
  EXPECT_FALSE(Sensitive(Button(ButtonId::kStop)));  // all calls disables it also after a stop
  // A complete in-memory run on the same file, used only for its row count.
  Reference ref(state_.MainFile);
  DeclareList declares;
  ShowAllProcedureCalls(ref.index, ref.set, ref.pages, ref.run, declares,
                        [](const std::string&) {});
  // The stopped page has fewer rows than the complete run.
  EXPECT_LT(Current().List->RowCount(), ref.Rows().size());
}

}  // namespace
}  // namespace pbz

namespace pbz {
namespace {

// The newest row of a listing is fully in view when the listing ends, also
// when the scroll bars appear only because of the rows it added.
TEST_F(WindowTest, TheNewestRowIsFullyInViewAfterAllProcCalls) {
  // After All Proc-Calls the selected row, second to last, must lie fully inside the visible area.
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  // The listing runs inside the click and has finished when it returns.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  GtkTreeView* view = Current().List->View();
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  // A selection must exist once the listing ends.
  ASSERT_TRUE(gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view), &model, &iter));
  const TreePathPtr path(gtk_tree_model_get_path(model, &iter));
  // The row number of the selected row in the top-level list.
  const int selected = gtk_tree_path_get_indices(path.get())[0];
  // The last call row is selected; only the closing row follows it.
  EXPECT_EQ(selected + 2, gtk_tree_model_iter_n_children(model, nullptr));
  // Drawn in view: the list scrolls once the page is laid out.
  EXPECT_TRUE(WaitUntil([&] { return RowInView(view, selected); }));
  // Cell areas are given in bin-window coordinates and the visible rectangle in tree coordinates,
  // so both edges of the row are converted before they are compared.
  GdkRectangle cell{};
  gtk_tree_view_get_cell_area(view, path.get(), nullptr, &cell);
  int top = 0;
  int bottom = 0;
  gtk_tree_view_convert_bin_window_to_tree_coords(view, 0, cell.y, nullptr, &top);
  gtk_tree_view_convert_bin_window_to_tree_coords(view, 0, cell.y + cell.height, nullptr, &bottom);
  GdkRectangle visible{};
  // The visible rectangle in tree coordinates.
  gtk_tree_view_get_visible_rect(view, &visible);
  // The top and bottom edges must both lie within the visible range.
  EXPECT_GE(top, visible.y);
  EXPECT_LE(bottom, visible.y + visible.height);
}

}  // namespace
}  // namespace pbz
