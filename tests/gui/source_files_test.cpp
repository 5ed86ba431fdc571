// The result lists' right-click menu, the "Source files" page and the notice
// about unreadable include files, driven through the real window: real
// clicks and keys on the list and the menu, rows and colours read back from
// the list store, the clipboard read back through xclip.
#include "scan/source_files.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "app/gtk_main_window.h"
#include "core/text.h"
#include "pages/glib_ptr.h"
#include "pages/gtk_page_stack.h"
#include "pages/gtk_ref.h"
#include "scan/source_set.h"
#include "window_fixture.h"

namespace pbz {
namespace {

// A row as the list store holds it: the five texts and the background of
// each cell (the row's own background when the cell has none).
struct ListedRow {
  std::array<std::string, kColumnCount> Cells;
  std::array<std::string, kColumnCount> Background;
  bool operator==(const ListedRow& other) const {
    return Cells == other.Cells && Background == other.Background;
  }
};

std::ostream& operator<<(std::ostream& out, const ListedRow& row) {
  out << "[";
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    out << row.Cells[k] << " (" << row.Background[k] << ")" << (k + 1 < kColumnCount ? "|" : "");
  }
  return out << "]";
}

std::vector<ListedRow> Listed(const ResultPage& page) {
  std::vector<ListedRow> rows;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(page.TreeView));
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    ListedRow row;
    for (int k = 0; k < static_cast<int>(kColumnCount); ++k) {
      row.Cells[k] = ModelText(model, &iter, kStoreText + k);
      row.Background[k] = ModelText(model, &iter, kStoreCellBackground + k);
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<ListedRow> AsListed(const std::vector<Row>& rows) {
  std::vector<ListedRow> listed;
  for (const Row& row : rows) {
    ListedRow shown;
    for (std::size_t k = 0; k < kColumnCount; ++k) {
      shown.Cells[k] = ToDisplay(row.Cells[k]);
      shown.Background[k] = row.Background ? ColourText(*row.Background) : "";
    }
    listed.push_back(shown);
  }
  return listed;
}

// The "Source files" rows of mainFile as the core lists them.
std::vector<Row> SourceFileRows(const std::string& mainFile) {
  MemoryList list;
  ListSourceFiles(CollectSources(mainFile, "/nonexistent/").Includes, list);
  return list.Rows();
}

// The five cells of a row joined by TAB, as Copy puts them on the clipboard.
std::string CopiedText(const Row& row) {
  std::string text;
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    if (k > 0) text += '\t';
    text += ToDisplay(row.Cells[k]);
  }
  return text;
}

int RowWithFunction(const ResultPage& page, const std::string& prefix) {
  const auto& rows = page.List->Rows();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].Cells[kFunction].compare(0, prefix.size(), prefix) == 0) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

std::optional<std::size_t> Selected(const ResultPage& page) {
  return page.List->SelectedIndex();
}

void SelectRowAt(const ResultPage& page, int index) {
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(page.TreeView), RowPath(index).get(), nullptr, FALSE);
}

const std::string kNoticeTwo =
    " \xE2\x80\x94 2 include files could not be read (right-click > Source files)";

class SourceFilesTest : public WindowTest {
 protected:
  // main.pb reads a.pbi, misses an ISO-8859-15 named file, repeats the
  // XIncludeFile; a.pbi misses gone.pbi. Two include files are missing.
  // The folder's name makes a.pbi's path look like a procedure line to the
  // double click.
  std::string WriteProgram() {
    Write("Procedure helpers/a.pbi", "Procedure A()\nEndProcedure\nIncludeFile \"gone.pbi\"\n");
    return Write("main.pb",
                 "; main file\n"
                 "IncludePath \"Procedure helpers/\"\n"
                 "XIncludeFile \"a.pbi\"\n"
                 "IncludeFile \"fehlt_\xE4.pbi\"\n"
                 "XIncludeFile \"a.pbi\"\n"
                 "Procedure Main()\n"
                 "  A()\n"
                 "EndProcedure\n");
  }
  // Every include readable, one XIncludeFile repeated: no notice.
  std::string WriteCompleteProgram() {
    Write("lib/b.pbi", "Procedure B()\nEndProcedure\n");
    return Write("whole.pb",
                 "XIncludeFile \"lib/b.pbi\"\n"
                 "XIncludeFile \"lib/b.pbi\"\n"
                 "B()\n");
  }

  // The real services, with every copied row recorded and the files in
  // choices_ (while there are any) chosen in place of the file chooser.
  ShellServices Recording() {
    ShellServices services = DefaultShellServices();
    services.CopyText = [this, copy = services.CopyText](const std::string& text) {
      copied_.push_back(text);
      copy(text);
    };
    services.ChooseMainFile = [this, choose = services.ChooseMainFile](GtkWindow* parent,
                                                                       const std::string& folder) {
      if (choices_.empty()) return choose(parent, folder);
      const std::string chosen = choices_.front();
      choices_.erase(choices_.begin());
      return chosen;
    };
    return services;
  }

  std::vector<std::string> copied_;
  std::vector<std::string> choices_;
};

// ---------------------------------------------------------------------------

TEST_F(SourceFilesTest, MenuOpensTheSourceFilesPage) {
  state_.MainFile = WriteProgram();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  ASSERT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(MenuLabels(*window_),
            (std::vector<std::string>{"Source files", "Copy", "Callees of this procedure",
                                      "Copy call tree", "Call graph...", "Unreachable procedures",
                                      "Why is this procedure used?", "References of this procedure",
                                      "Compile for"}));

  // The right-click selects the row it lands on before the menu shows.
  const int mainRow = RowWithFunction(Current(), "Procedure Main()");
  ASSERT_GE(mainRow, 0);
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(Current().TreeView)));
  OpenMenuOn(mainRow);
  EXPECT_EQ(Selected(Current()), std::optional<std::size_t>(mainRow));
  // The picture goes to the test's working folder (build/tests under CTest),
  // or to PBZ_GUI_SHOTS.
  const char* shots = g_getenv("PBZ_GUI_SHOTS");
  SaveWindowShot(*window_, std::string(shots ? shots : ".") + "/source-files-menu.png");
  Choose("Source files");

  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(CurrentIndex(), 1u);
  EXPECT_EQ(Current().Title, "Source files");
  EXPECT_EQ(Current().Kind, "");
  EXPECT_EQ(HeaderText(Current()), "Source files..." + kNoticeTwo);
  EXPECT_FALSE(gtk_widget_get_visible(Pages().Page(0).Container));
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "Source files("}));

  const std::vector<Row> expected = SourceFileRows(state_.MainFile);
  const std::vector<ListedRow> rows = Listed(Current());
  EXPECT_EQ(rows, AsListed(expected));
  // Written out: the main file, the include read, the missing file (pink),
  // the repeated XIncludeFile (lavender), the missing file of a.pbi (pink).
  ASSERT_EQ(rows.size(), 5u);
  const std::string pink = ColourText(kSourceMissingPink);
  const std::string lavender = ColourText(kSourceSkippedLavender);
  EXPECT_EQ(rows[0].Cells[kLine], "");
  EXPECT_EQ(rows[0].Cells[kFile], "main.pb");
  EXPECT_EQ(rows[0].Background[kLine], "");
  EXPECT_EQ(TextToInteger(rows[1].Cells[kLine]), 3);
  EXPECT_EQ(rows[1].Cells[kCalls], "XIncludeFile \"a.pbi\"");
  // Relative to the main file's folder, as it lies below it.
  EXPECT_EQ(rows[1].Cells[kFunction], "Procedure helpers/a.pbi");
  EXPECT_EQ(rows[1].Cells[kFile], "main.pb");
  EXPECT_EQ(rows[1].Background[kCalls], "");
  EXPECT_EQ(TextToInteger(rows[2].Cells[kLine]), 4);
  EXPECT_EQ(rows[2].Cells[kCalls], "IncludeFile \"fehlt_\xC3\xA4.pbi\"");
  // A file not read: the path tried, and why.
  EXPECT_EQ(rows[2].Cells[kFunction], "Procedure helpers/fehlt_\xC3\xA4.pbi (not read: not found)");
  EXPECT_EQ(rows[2].Background, (std::array<std::string, 5>{pink, pink, pink, pink, pink}));
  EXPECT_EQ(TextToInteger(rows[3].Cells[kLine]), 5);
  EXPECT_EQ(
      rows[3].Cells[kFunction].rfind("Procedure helpers/a.pbi (not read: already included: ", 0),
      0u)
      << rows[3];
  EXPECT_EQ(rows[3].Background[kFile], lavender);
  EXPECT_EQ(TextToInteger(rows[4].Cells[kLine]), 3);
  EXPECT_EQ(rows[4].Cells[kCalls], "IncludeFile \"gone.pbi\"");
  EXPECT_EQ(rows[4].Cells[kFile], "a.pbi");
  EXPECT_EQ(rows[4].Background[kLine], pink);
  // Nothing selected: the rows are a list to read, not a listing's result.
  EXPECT_EQ(Selected(Current()), std::nullopt);
  // The pointer resting on a row shows the whole path first in its tooltip,
  // then the including file and the statement's line.
  {
    GdkWindow* bin = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(Current().TreeView));
    int x = 0;
    int y = 0;
    gdk_window_get_origin(bin, &x, &y);
    const GdkPoint at = RowMiddle(Current(), 1);
    // Onto the row from beside it: the tooltip waits for the pointer to move.
    ASSERT_TRUE(RunXdotool({"mousemove", std::to_string(x + at.x - 30), std::to_string(y + at.y)}));
    ASSERT_TRUE(RunXdotool({"mousemove", std::to_string(x + at.x), std::to_string(y + at.y)}));
    std::string shown;
    EXPECT_TRUE(WaitUntil([&] {
      for (GtkWidget* top : Toplevels()) {
        if (!gtk_widget_get_visible(top) || std::string(gtk_widget_get_name(top)) != "gtk-tooltip")
          continue;
        GtkWidget* label = FindChild(top, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
        if (label) shown = gtk_label_get_text(GTK_LABEL(label));
      }
      return !shown.empty();
    })) << "no tooltip";
    EXPECT_EQ(shown, state_.Includes[1].Path + "\n" + Current().List->Rows()[1].Cells[kFile] + ":" +
                         std::to_string(TextToInteger(Current().List->Rows()[1].Cells[kLine])));
    EXPECT_EQ(shown.rfind(folder_.string(), 0), 0u) << shown;
  }

  // Jump to Line opens the including file at the include statement.
  SelectRowAt(Current(), 4);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  const auto includer = FindSourceByFileName(state_.Sources, "a.pbi");
  ASSERT_TRUE(includer);
  EXPECT_EQ(IdeArguments(), (std::vector<std::string>{*includer, "-l", "3"}));
  SelectRowAt(Current(), 2);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  EXPECT_EQ(IdeArguments(), (std::vector<std::string>{state_.MainFile, "-l", "4"}));

  // A double click on a row opens nothing here.
  ClickList(Current(), RowMiddle(Current(), 1), 1, 2);
  ClickList(Current(), RowMiddle(Current(), 2), 1, 2);
  EXPECT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Title, "Source files");

  // Kept among the pages: another page opens on top, Back brings it again.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  ASSERT_EQ(Pages().PageCount(), 3u);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Title, "Source files");
  EXPECT_TRUE(gtk_widget_get_visible(Current().Container));
  EXPECT_EQ(Listed(Current()), AsListed(expected));
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(window_->Selector())), 1);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  ASSERT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(Current().Title, "Procedures");
  EXPECT_TRUE(gtk_widget_get_visible(Current().Container));

  // From the selector too, and from a row-less spot of the list.
  OpenMenuOn(-1);
  Choose("Source files");
  OpenMenuOn(-1);
  Choose("Source files");
  ASSERT_EQ(Pages().PageCount(), 3u);
  gtk_combo_box_set_active(GTK_COMBO_BOX(window_->Selector()), 1);
  EXPECT_EQ(CurrentIndex(), 1u);
  EXPECT_EQ(Listed(Current()), AsListed(expected));
}

TEST_F(SourceFilesTest, CopyAndCtrlCPutTheSelectedRowOnTheClipboard) {
  state_.MainFile = WriteProgram();
  Build(Recording());
  ASSERT_TRUE(window_->StartUp("("));
  OpenMenuOn(-1);
  Choose("Source files");
  const std::vector<Row> expected = SourceFileRows(state_.MainFile);
  ASSERT_EQ(expected.size(), 5u);

  // Copy from the menu, on the row of the missing ISO-8859-15 named file.
  OpenMenuOn(2);
  EXPECT_EQ(Selected(Current()), std::optional<std::size_t>(2));
  EXPECT_TRUE(gtk_widget_get_sensitive(MenuItem(*window_, "Copy")));
  Choose("Copy");
  ASSERT_EQ(copied_, std::vector<std::string>{CopiedText(expected[2])});
  const std::string copied = ReadClipboardThroughXclip();
  EXPECT_EQ(copied, CopiedText(expected[2]));
  std::vector<std::string> cells;
  for (std::size_t start = 0;;) {
    const std::size_t tab = copied.find('\t', start);
    cells.push_back(copied.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  ASSERT_EQ(cells.size(), 5u) << copied;
  EXPECT_EQ(cells[0], "     4");
  EXPECT_EQ(cells[1], "IncludeFile \"fehlt_\xC3\xA4.pbi\"");
  EXPECT_EQ(cells[2], "");
  EXPECT_EQ(cells[3], "Procedure helpers/fehlt_\xC3\xA4.pbi (not read: not found)");
  EXPECT_EQ(cells[4], "main.pb");

  // Ctrl+C on the list of another page copies its selected row.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  ASSERT_EQ(Current().Title, "Procedures");
  const int mainRow = RowWithFunction(Current(), "Procedure Main()");
  ASSERT_GE(mainRow, 0);
  SelectRowAt(Current(), mainRow);
  gtk_widget_grab_focus(Current().TreeView);
  PressKey(*window_, GDK_KEY_c, GDK_CONTROL_MASK);
  ASSERT_TRUE(WaitUntil([&] { return copied_.size() == 2; }));
  const Row& procedure = Current().List->Rows()[mainRow];
  EXPECT_EQ(copied_[1], CopiedText(procedure));
  EXPECT_EQ(ReadClipboardThroughXclip(), CopiedText(procedure));
  EXPECT_EQ(copied_[1].substr(copied_[1].rfind('\t')), "\tmain.pb");

  // Nothing selected: Copy is greyed out and Ctrl+C copies nothing; the
  // row selected afterwards is the next one copied.
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(Current().TreeView)));
  OpenMenuOn(-1);
  EXPECT_FALSE(gtk_widget_get_sensitive(MenuItem(*window_, "Copy")));
  EXPECT_TRUE(gtk_widget_get_sensitive(MenuItem(*window_, "Source files")));
  PressKey(*window_, GDK_KEY_Escape);
  ASSERT_TRUE(WaitUntil([&] { return !MenuUp(*window_); }));
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(Current().TreeView)));
  PressKey(*window_, GDK_KEY_c, GDK_CONTROL_MASK);
  const int otherRow = RowWithFunction(Current(), "Procedure A()");
  ASSERT_GE(otherRow, 0);
  SelectRowAt(Current(), otherRow);
  PressKey(*window_, GDK_KEY_c, GDK_CONTROL_MASK);
  ASSERT_TRUE(WaitUntil([&] { return copied_.size() >= 3; }));

  EXPECT_EQ(copied_.size(), 3u);
  EXPECT_EQ(copied_.back(), CopiedText(Current().List->Rows()[otherRow]));
  EXPECT_EQ(Pages().PageCount(), 1u);
}

TEST_F(SourceFilesTest, MenuKeyAndShiftF10OpenTheMenuAtTheRow) {
  state_.MainFile = WriteProgram();
  Build(Recording());
  ASSERT_TRUE(window_->StartUp("("));
  const int mainRow = RowWithFunction(Current(), "Procedure Main()");
  ASSERT_GE(mainRow, 0);
  SelectRowAt(Current(), mainRow);
  gtk_widget_grab_focus(Current().TreeView);

  // Shift+F10: the menu opens just below the selected row; Escape closes it.
  PressKey(*window_, GDK_KEY_F10, GDK_SHIFT_MASK);
  ASSERT_TRUE(WaitUntil([&] { return MenuUp(*window_); })) << "no menu";
  GtkTreeView* view = GTK_TREE_VIEW(Current().TreeView);
  int rowsX = 0;
  int rowsY = 0;
  gdk_window_get_origin(gtk_tree_view_get_bin_window(view), &rowsX, &rowsY);
  GdkRectangle cell{};
  gtk_tree_view_get_cell_area(view, RowPath(mainRow).get(), gtk_tree_view_get_column(view, 1),
                              &cell);
  int menuX = 0;
  int menuY = 0;
  gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(window_->ListMenu())), &menuX,
                        &menuY);
  EXPECT_EQ(menuX, rowsX + cell.x);
  EXPECT_EQ(menuY, rowsY + cell.y + cell.height);
  PressKey(*window_, GDK_KEY_Escape);
  ASSERT_TRUE(WaitUntil([&] { return !MenuUp(*window_); }));
  EXPECT_TRUE(copied_.empty());
  EXPECT_EQ(Pages().PageCount(), 1u);

  // The menu key, then the arrow keys down to "Copy" and Return.
  PressKey(*window_, GDK_KEY_Menu);
  ASSERT_TRUE(WaitUntil([&] { return MenuUp(*window_); })) << "no menu";
  GtkMenuShell* shell = GTK_MENU_SHELL(window_->ListMenu());
  GtkWidget* copy = MenuItem(*window_, "Copy");
  for (int press = 0; press < 3 && shell->active_menu_item != copy; ++press) {
    PressKey(*window_, GDK_KEY_Down);
  }
  ASSERT_EQ(shell->active_menu_item, copy);
  PressKey(*window_, GDK_KEY_Return);
  ASSERT_TRUE(WaitUntil([&] { return !copied_.empty(); }));
  EXPECT_EQ(copied_, std::vector<std::string>{CopiedText(Current().List->Rows()[mainRow])});
  EXPECT_FALSE(MenuUp(*window_));
}

TEST_F(SourceFilesTest, HeadersEndWithTheNoticeWhileIncludesAreMissing) {
  state_.MainFile = WriteProgram();
  Build(Recording());
  ASSERT_TRUE(window_->StartUp("A("));  // the calls of A open a second page
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(state_.MissingIncludes, 2u);
  EXPECT_EQ(MissingIncludesNotice(2), kNoticeTwo);
  {
    DialogScript search(IsInputBox, TypeIntoInputBox("Zzz", nullptr));
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kSearch)));
  }
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  OpenMenuOn(-1);
  Choose("Source files");
  ASSERT_EQ(Pages().PageCount(), 5u);
  const std::vector<std::string> headers = {"Procedures...", "Proc: A(...", "Terms: Zzz...",
                                            "All Procedure-Calls......", "Source files..."};
  for (std::size_t k = 0; k < headers.size(); ++k) {
    SCOPED_TRACE(k);
    ResultPage& page = Pages().Page(k);
    EXPECT_EQ(HeaderText(page), headers[k] + kNoticeTwo);
    // The label keeps its place and size: a longer header ends with "…",
    // and its tooltip holds it whole.
    int width = 0;
    int height = 0;
    gtk_widget_get_size_request(page.HeaderLabel, &width, &height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(1000 - 14, 20));
    const GCharPtr tooltip(gtk_widget_get_tooltip_text(page.HeaderLabel));
    EXPECT_EQ(std::string(tooltip ? tooltip.get() : ""), headers[k] + kNoticeTwo);
  }

  // Open recomputes it: a program whose includes are all there has none,
  // not even beside its repeated XIncludeFile (a lavender row).
  const std::string whole = WriteCompleteProgram();
  choices_ = {whole};
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kOpen)));
  ASSERT_EQ(state_.MainFile, whole);
  EXPECT_EQ(state_.MissingIncludes, 0u);
  ASSERT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(HeaderText(Current()), "Procedures...");
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  EXPECT_EQ(HeaderText(Current()), "All Procedure-Calls......");
  OpenMenuOn(-1);
  Choose("Source files");
  EXPECT_EQ(HeaderText(Current()), "Source files...");
  const std::vector<ListedRow> rows = Listed(Current());
  EXPECT_EQ(rows, AsListed(SourceFileRows(whole)));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].Background[kLine], "");
  EXPECT_EQ(rows[2].Background[kLine], ColourText(kSourceSkippedLavender));

  // And back to the program with missing files.
  choices_ = {(folder_ / "main.pb").string()};
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kOpen)));
  ASSERT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(HeaderText(Current()), "Procedures..." + kNoticeTwo);
}

TEST_F(SourceFilesTest, MenuChoicesDuringAListingAreDropped) {
  // Enough call lines that All Proc-Calls runs while the menu is used.
  std::string text = "IncludeFile \"missing.pbi\"\n";
  for (int k = 0; k < 40; ++k) text += "Procedure P" + std::to_string(k) + "()\nEndProcedure\n";
  for (int k = 0; k < 400000; ++k) text += "P1() : x + 1\n";
  state_.MainFile = Write("main.pb", text);
  Build(Recording());
  ASSERT_TRUE(window_->StartUp("("));
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "keep me", -1);
  std::vector<std::string> messages;
  DialogScript abort(IsMessageBox, ConfirmMessage(&messages));

  // One step per tick of the listing's event poll, each once the window is
  // ready for it: right-click and Copy, right-click and "Source files",
  // Ctrl+C, then Stop.
  int step = 0;
  bool copyEnabled = false;
  const auto page = [this]() -> ResultPage& { return Current(); };
  const auto rightClick = [&] { ClickList(page(), GdkPoint{100, 10}, 3); };
  Ticker steps(5, [&] {
    MainWindow& window = *window_;
    if (!window.ListingRunning()) return true;
    switch (step) {
      case 0:
        if (window.Pages().PageCount() != 2 || page().List->RowCount() < 100) return true;
        rightClick();
        break;
      case 1:
      case 3:
        if (!MenuUp(window)) return true;
        copyEnabled = copyEnabled || gtk_widget_get_sensitive(MenuItem(window, "Copy")) != FALSE;
        ClickMenuItem(MenuItem(window, step == 1 ? "Copy" : "Source files"));
        break;
      case 2:
        if (MenuUp(window)) return true;
        rightClick();
        break;
      case 4:
        if (MenuUp(window)) return true;
        PressKey(window, GDK_KEY_c, GDK_CONTROL_MASK);
        break;
      default:
        gtk_button_clicked(GTK_BUTTON(window.Button(ButtonId::kStop)));
        ++step;
        return false;
    }
    ++step;
    return true;
  });
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  steps.Stop();
  ASSERT_EQ(step, 6) << "the listing ended before every step was made";
  EXPECT_EQ(messages, std::vector<std::string>{"PB Zetrolin|Abbruch!"});
  EXPECT_TRUE(copyEnabled);
  EXPECT_TRUE(copied_.empty());
  EXPECT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Title, "All Procedure-Calls...");
  EXPECT_EQ(ReadClipboardThroughXclip(), "keep me");

  // Once the listing has ended the same choices work.
  if (MenuUp(*window_)) {
    PressKey(*window_, GDK_KEY_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !MenuUp(*window_); }));
  }
  OpenMenuAt(GdkPoint{100, 10});
  const auto clicked = Selected(Current());
  ASSERT_TRUE(clicked);
  Choose("Copy");
  ASSERT_EQ(copied_.size(), 1u);
  EXPECT_EQ(copied_[0], CopiedText(Current().List->Rows()[*clicked]));
  EXPECT_EQ(ReadClipboardThroughXclip(), copied_[0]);
  OpenMenuAt(GdkPoint{100, 10});
  Choose("Source files");
  ASSERT_EQ(Pages().PageCount(), 3u);
  EXPECT_EQ(Current().Title, "Source files");
  EXPECT_EQ(HeaderText(Current()), "Source files..." + MissingIncludesNotice(1));
}

TEST_F(SourceFilesTest, OpenOffersProjectFilesAndAProjectStandsForItsMainSource) {
  state_.MainFile = WriteCompleteProgram();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  EXPECT_EQ(HeaderText(Current()), "Procedures...");
  const std::string main = WriteProgram();
  const std::string project = Write(
      "demo.pbp",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<project xmlns=\"http://www.purebasic.com/namespace\" version=\"1.0\">\n"
      "  <section name=\"files\"><file name=\"main.pb\"/></section>\n"
      "  <section name=\"targets\"><target name=\"Default Target\" enabled=\"1\" default=\"1\">"
      "<inputfile value=\"main.pb\"/><outputfile value=\"demo\"/></target></section>\n"
      "</project>\n");

  // The chooser's one filter takes sources and projects alike.
  std::vector<std::pair<std::string, bool>> taken;
  DialogScript choose(IsFileChooser, [&, pick = ChooseFile(project)](GtkWidget* dialog) mutable {
    if (taken.empty()) {
      const GSListPtr filters(gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog)));
      EXPECT_EQ(g_slist_length(filters.get()), 1u);
      for (const char* name : {"main.pb", "demo.pbp", "gui.pbi", "notes.txt", "demo.pbp.bak"}) {
        GtkFileFilterInfo info{};
        info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
        info.display_name = name;
        info.filename = name;
        taken.emplace_back(name, gtk_file_filter_filter(GTK_FILE_FILTER(filters->data), &info));
      }
    }
    return pick(dialog);
  });
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kOpen)));
  ASSERT_EQ(choose.Answered(), 1);
  EXPECT_EQ(taken, (std::vector<std::pair<std::string, bool>>{{"main.pb", true},
                                                              {"demo.pbp", true},
                                                              {"gui.pbi", false},
                                                              {"notes.txt", false},
                                                              {"demo.pbp.bak", false}}));

  // The procedures, the notice and the files are those of main.pb.
  EXPECT_EQ(state_.MainFile, project);
  ASSERT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(HeaderText(Current()), "Procedures..." + kNoticeTwo);
  EXPECT_GE(RowWithFunction(Current(), "Procedure Main()"), 0);
  EXPECT_GE(RowWithFunction(Current(), "Procedure A()"), 0);
  EXPECT_EQ(Current().List->RowCount(), 2u);
  OpenMenuOn(-1);
  Choose("Source files");
  const std::vector<ListedRow> rows = Listed(Current());
  EXPECT_EQ(rows, AsListed(SourceFileRows(main)));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].Cells[kFile], "main.pb");
}

}  // namespace
}  // namespace pbz
