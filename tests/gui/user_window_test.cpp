// The window as a user meets it on a program of real size: the call graph
// of its busiest procedure (drawn one call deep, legible at 100%, scrolled
// to its centre, timed), and the memory that pages give back when closed.
// The program is bench/gen_corpus.py's scale 1: 1,600 procedures.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/graphviz_layout.h"
#include "app/gtk_graph_window.h"
#include "app/gtk_main_window.h"
#include "app/gtk_startup.h"
#include "app/tool_arguments.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/graph_export.h"
#include "pages/glib_ptr.h"
#include "pages/gtk_page_stack.h"
#include "pages/gtk_ref.h"
#include "window_fixture.h"

namespace pbz {
namespace {

namespace fs = std::filesystem;

// Resident bytes of this process, from /proc.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

// A right-click put in the list's event queue at a row, as OpenMenuOnRow of
// the call graph tests does: the picture window may lie over the list.
void PutRightClick(const ResultPage& page, GdkPoint at) {
  GtkTreeView* view = GTK_TREE_VIEW(page.TreeView);
  const GdkEventPtr press(gdk_event_new(GDK_BUTTON_PRESS));
  press->button.window = GDK_WINDOW(g_object_ref(gtk_tree_view_get_bin_window(view)));
  press->button.send_event = TRUE;
  press->button.time = GDK_CURRENT_TIME;
  press->button.x = at.x;
  press->button.y = at.y;
  press->button.button = 3;
  press->button.device = gdk_device_get_core_pointer();
  gdk_event_put(press.get());
  HandlePending();
  const GdkEventPtr release(gdk_event_copy(press.get()));
  release->button.type = GDK_BUTTON_RELEASE;
  gdk_event_put(release.get());
  HandlePending();
}

// The generated program, made once for the whole run.
const std::string& GeneratedProgram() {
  static const std::string main = [] {
    const std::string folder = ::testing::TempDir() + "pbz_gui_corpus_1";
    const std::string mainFile = folder + "/main.pb";
    if (!fs::exists(mainFile)) {
      const std::string command = "python3 '" + std::string(PBZ_TEST_DATA) +
                                  "/../bench/gen_corpus.py' --scale 1 --seed 1 --out '" + folder +
                                  "' > /dev/null";
      if (std::system(command.c_str()) != 0) return std::string();
    }
    return mainFile;
  }();
  return main;
}

class UserWindowTest : public WindowTest {
 protected:
  using WindowTest::Write;
  // Right-clicks row index of the current page and chooses label.
  void MenuOnRow(int index, const std::string& label) {
    GtkTreeView* view = GTK_TREE_VIEW(Current().TreeView);
    // Again while it waits: a list not laid out yet scrolls nowhere.
    ASSERT_TRUE(WaitUntil([&] {
      gtk_tree_view_scroll_to_cell(view, RowPath(index).get(), nullptr, TRUE, 0.5, 0);
      return RowInView(view, index);
    })) << "row "
        << index;
    PutRightClick(Current(), RowMiddle(Current(), index));
    ASSERT_TRUE(WaitUntil([&] { return MenuUp(*window_); })) << "no menu";
    Choose(label);
  }

  int RowWith(const std::string& text) {
    const auto& rows = Current().List->Rows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      if (rows[k].Cells[kCalls].find(text) != std::string::npos ||
          rows[k].Cells[kFunction].find(text) != std::string::npos) {
        return static_cast<int>(k);
      }
    }
    return -1;
  }
};

// Whether the centre procedure's box lies wholly in the scrolled view.
bool CentreInView(const GraphWindow& picture) {
  const LaidOutNode* node =
      picture.Layout()->Node(ToDisplay(NodeIdText(picture.Graph(), picture.Centre())));
  if (!node) return false;
  GtkLayout* layout = GTK_LAYOUT(picture.PictureArea());
  const auto inside = [](GtkAdjustment* adjustment, double from, double to) {
    const double value = gtk_adjustment_get_value(adjustment);
    return from >= value && to <= value + gtk_adjustment_get_page_size(adjustment);
  };
  const double zoom = picture.Zoom();
  const double left = picture.OffsetX();
  const double top = picture.OffsetY();
  return inside(gtk_layout_get_hadjustment(layout), left + (node->X - node->Width / 2) * zoom,
                left + (node->X + node->Width / 2) * zoom) &&
         inside(gtk_layout_get_vadjustment(layout), top + (node->Y - node->Height / 2) * zoom,
                top + (node->Y + node->Height / 2) * zoom);
}

// From the first to the last row of a picture that holds a dark pixel.
int DarkExtent(GdkPixbuf* shot) {
  int first = -1;
  int last = -1;
  const int channels = gdk_pixbuf_get_n_channels(shot);
  for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
      const guchar* pixel =
          gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * channels;
      if (pixel[0] + pixel[1] + pixel[2] < 3 * 110) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

TEST_F(UserWindowTest, BusiestProcedureOfAGeneratedProgramIsDrawnLegibly) {
  const std::string program = GeneratedProgram();
  ASSERT_FALSE(program.empty()) << "bench/gen_corpus.py failed";
  state_.MainFile = program;
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  ASSERT_GT(Current().List->RowCount(), 1500u);

  // The busiest procedure: the most callers and callees.
  RunToEnd run;
  const std::optional<CallGraph> graph = BuildCallGraph(state_.Sources, run);
  ASSERT_TRUE(graph);
  NodeId busiest = 1;
  std::size_t most = 0;
  for (NodeId n = 1; n < graph->Nodes().size(); ++n) {
    const auto [first, last] = graph->EdgesFrom(n);
    const std::size_t links = graph->EdgesInto(n).size() + static_cast<std::size_t>(last - first);
    if (links > most) {
      most = links;
      busiest = n;
    }
  }
  const GraphNode& node = graph->Nodes()[busiest];
  const int row = RowWith(node.DefinitionLine);
  ASSERT_GE(row, 0) << node.DefinitionLine;

  // Timed from the menu choice to the first drawing of the picture.
  bool drawn = false;
  gulong onExpose = 0;
  const gint64 started = g_get_monotonic_time();
  gint64 shown = 0;
  {
    const Ticker watch(1, [&] {
      GraphWindow* picture = window_->CallGraphWindow();
      if (!picture) return true;
      onExpose =
          g_signal_connect(picture->PictureArea(), "expose-event", G_CALLBACK(RaiseFlag), &drawn);
      return false;
    });
    MenuOnRow(row, "Call graph of " + node.Name + "...");
    ASSERT_NE(window_->CallGraphWindow(), nullptr);
    if (onExpose == 0) {
      onExpose = g_signal_connect(window_->CallGraphWindow()->PictureArea(), "expose-event",
                                  G_CALLBACK(RaiseFlag), &drawn);
    }
    ASSERT_TRUE(WaitUntil([&] { return drawn; })) << "picture not drawn";
    shown = g_get_monotonic_time();
  }
  GraphWindow& picture = *window_->CallGraphWindow();
  g_signal_handler_disconnect(picture.PictureArea(), onExpose);
  std::printf(
      "[bench] call graph of the busiest procedure (%zu callers and callees, %zu drawn) "
      "shown in %.3f s\n",
      most, picture.Drawn().Nodes.size(), static_cast<double>(shown - started) / 1e6);

  // One call deep, every drawn procedure counting what is not drawn.
  EXPECT_EQ(picture.Centre(), busiest);
  EXPECT_EQ(picture.Drawn().Depth, 1);
  EXPECT_GT(picture.Drawn().WithinTwo, kPictureDepthTwoNodes);
  EXPECT_NE(picture.Drawn().Dot.find(" callers"), std::string::npos);
  // The note in full: wrapped, never cut.
  GtkLabel* note = GTK_LABEL(picture.NoteLabel());
  const std::string noteText = gtk_label_get_text(note);
  EXPECT_EQ(noteText.rfind(ToDisplay(picture.Drawn().Note), 0), 0u) << noteText;
  EXPECT_NE(noteText.find("more than 60: only those within one call are drawn"), std::string::npos)
      << noteText;
  EXPECT_EQ(gtk_label_get_ellipsize(note), PANGO_ELLIPSIZE_NONE);
  EXPECT_TRUE(gtk_label_get_line_wrap(note));
  GtkAllocation noteSize{};
  gtk_widget_get_allocation(picture.NoteLabel(), &noteSize);
  GtkAllocation windowSize{};
  gtk_widget_get_allocation(GTK_WIDGET(picture.Window()), &windowSize);
  EXPECT_LE(noteSize.width, windowSize.width);
  EXPECT_GT(pango_layout_get_line_count(gtk_label_get_layout(note)), 1);

  // Too tall to fit legibly: it opens at 100%, scrolls, and shows its
  // centre. A label is 12 points, so 12 pixels, and its text that high on
  // screen.
  EXPECT_EQ(picture.Zoom(), 1.0);
  GtkAdjustment* down = gtk_layout_get_vadjustment(GTK_LAYOUT(picture.PictureArea()));
  EXPECT_GT(gtk_adjustment_get_upper(down), 3 * gtk_adjustment_get_page_size(down));
  EXPECT_TRUE(CentreInView(picture));
  const LaidOutNode* centre =
      picture.Layout()->Node(ToDisplay(NodeIdText(picture.Graph(), picture.Centre())));
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->Label.FontSize, 12.0);
  HandlePending();
  GdkWindow* bin = picture.PictureWindow();
  const int x0 = static_cast<int>(picture.OffsetX() + centre->X - centre->Width / 2) + 4;
  const int y0 = static_cast<int>(picture.OffsetY() + centre->Y - centre->Height / 2) + 4;
  const auto shot = RefPtr<GdkPixbuf>::Adopt(gdk_pixbuf_get_from_drawable(
      nullptr, bin, nullptr, x0, y0, 0, 0, static_cast<int>(centre->Width) - 8,
      static_cast<int>(centre->Height) - 8));
  ASSERT_TRUE(shot);
  gdk_pixbuf_save(shot.get(), ShotPath("busiest-centre.png").c_str(), "png", nullptr, nullptr);
  // The label's lines (the procedure, its file) from the top of the first
  // to the bottom of the last: about 12 pixels a line on screen.
  const auto lineCount = static_cast<int>(centre->Label.Lines.size());
  ASSERT_GE(lineCount, 2);
  const int textHeight = DarkExtent(shot.get());
  EXPECT_GE(textHeight, 10 * lineCount) << "text drawn " << textHeight << " pixels high";
  EXPECT_LE(textHeight, 16 * lineCount) << "text drawn " << textHeight << " pixels high";

  // Fit and back to 100%: the centre stays in view.
  gtk_button_clicked(GTK_BUTTON(picture.FitButton()));
  HandlePending();
  EXPECT_LT(picture.Zoom(), 1.0);
  EXPECT_TRUE(CentreInView(picture));
  gtk_button_clicked(GTK_BUTTON(picture.ActualSizeButton()));
  HandlePending();
  EXPECT_EQ(picture.Zoom(), 1.0);
  EXPECT_TRUE(CentreInView(picture));
  SaveWindowShot(picture.Window(), ShotPath("busiest-callgraph.png"));

  // Escape closes the window; from the menu again, then Ctrl+W closes it.
  GdkWindow* frame = gtk_widget_get_window(GTK_WIDGET(picture.Window()));
  gdk_test_simulate_key(frame, -1, -1, GDK_Escape, GdkModifierType(0), GDK_KEY_PRESS);
  gdk_test_simulate_key(frame, -1, -1, GDK_Escape, GdkModifierType(0), GDK_KEY_RELEASE);
  EXPECT_TRUE(WaitUntil([&] { return !picture.Visible(); })) << "Escape did not close it";
  MenuOnRow(row, "Call graph of " + node.Name + "...");
  ASSERT_TRUE(WaitUntil([&] { return picture.Visible(); }));
  frame = gtk_widget_get_window(GTK_WIDGET(picture.Window()));
  gdk_test_simulate_key(frame, -1, -1, GDK_w, GDK_CONTROL_MASK, GDK_KEY_PRESS);
  gdk_test_simulate_key(frame, -1, -1, GDK_w, GDK_CONTROL_MASK, GDK_KEY_RELEASE);
  EXPECT_TRUE(WaitUntil([&] { return !picture.Visible(); })) << "Ctrl+W did not close it";
}

// Nineteen pages of a program of real size, then Back on each: the process
// gives back what they took, to within 30 MB.
TEST_F(UserWindowTest, ClosedPagesGiveTheirMemoryBack) {
  const std::string program = GeneratedProgram();
  ASSERT_FALSE(program.empty()) << "bench/gen_corpus.py failed";
  state_.MainFile = program;
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  HandlePending();
  const double before = ResidentMegabytes();
  const std::vector<std::string> terms = {"gRecord", "Count", "Result", "Text", "Value"};
  for (int page = 1; page < 20; ++page) {
    if (page % 2 == 1) {
      gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
    } else {
      DialogScript search(IsInputBox, TypeIntoInputBox(terms[(page / 2) % terms.size()], nullptr));
      gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kSearch)));
      EXPECT_EQ(search.Answered(), 1);
      // A term search relabels the page it runs on: a fresh one first.
      if (Pages().PageCount() < static_cast<std::size_t>(page + 1)) {
        gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
      }
    }
    HandlePending();
  }
  ASSERT_GE(Pages().PageCount(), 20u);
  const double open = ResidentMegabytes();
  while (Pages().PageCount() > 1) {
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
    HandlePending();
  }
  const double after = ResidentMegabytes();
  std::printf("[memory] resident %.0f MB with one page, %.0f MB with %d, %.0f MB after Back\n",
              before, open, 20, after);
  EXPECT_GT(open - before, 60.0) << "the pages took less than expected: no test";
  EXPECT_LE(after - before, 30.0);
}

// --- small programs --------------------------------------------------------

// Mid is called from Top and from the main code; Rec calls itself.
constexpr const char* kChain =
    "Procedure Leaf()\n"  // 1
    "EndProcedure\n"      // 2
    "Procedure Mid()\n"   // 3
    "  Leaf()\n"          // 4
    "EndProcedure\n"      // 5
    "Procedure Top()\n"   // 6
    "  Mid()\n"           // 7
    "EndProcedure\n"      // 8
    "Procedure Rec()\n"   // 9
    "  Rec()\n"           // 10
    "EndProcedure\n"      // 11
    "Top()\n"             // 12
    "Mid()\n"             // 13
    "Rec()\n";            // 14

TEST_F(UserWindowTest, APageOffersItsOwnProcedureBesideTheRows) {
  state_.MainFile = Write("main.pb", kChain);
  Build();
  ASSERT_TRUE(window_->StartUp("Mid("));
  ASSERT_EQ(Current().Kind, "Proc: ");
  // A row inside Top: Top's entries, and Mid's beside them.
  const int inTop = RowWith("Procedure Top()");
  ASSERT_GE(inTop, 0);
  OpenMenuOn(inTop);
  EXPECT_EQ(MenuLabels(*window_),
            (std::vector<std::string>{
                "Source files", "Copy", "Callees of Top", "Callees of Mid", "Copy call tree of Top",
                "Copy call tree of Mid", "Call graph of Top...", "Call graph of Mid...",
                "Unreachable procedures", "Why is Top used?", "Why is Mid used?",
                "References of Top", "References of Mid", "Compile for"}));
  Choose("Callees of Mid");
  EXPECT_EQ(HeaderText(Current()), "Callees: Mid(... \xE2\x80\x94 for Linux x64");
  ASSERT_EQ(Current().List->RowCount(), 2u);  // the body's separator, then Leaf()
  EXPECT_EQ(Current().List->Rows()[1].Cells[kCalls], "Leaf()");
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));

  // The main code's row names no procedure: the row's entries are grey,
  // the page's still work.
  const int inMain = RowWith("main code");
  const int row = inMain >= 0 ? inMain : static_cast<int>(Current().List->RowCount()) - 1;
  OpenMenuOn(row);
  EXPECT_FALSE(gtk_widget_get_sensitive(MenuItem(*window_, "Callees of this procedure")));
  ASSERT_NE(MenuItem(*window_, "Why is Mid used?"), nullptr);
  EXPECT_TRUE(gtk_widget_get_sensitive(MenuItem(*window_, "Why is Mid used?")));
  Choose("Why is Mid used?");
  EXPECT_EQ(HeaderText(Current()), "Why: Mid(... \xE2\x80\x94 for Linux x64");
  EXPECT_GT(Current().List->RowCount(), 0u);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));

  // Rec's own page: its row lies in Rec itself, so nothing is doubled.
  DialogScript search(IsInputBox, TypeIntoInputBox("Rec", nullptr));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kSearch)));
  ASSERT_EQ(HeaderText(Current()), "Proc: Rec...");
  OpenMenuOn(RowWith("Procedure Rec()"));
  EXPECT_EQ(
      MenuLabels(*window_),
      (std::vector<std::string>{"Source files", "Copy", "Callees of Rec", "Copy call tree of Rec",
                                "Call graph of Rec...", "Unreachable procedures",
                                "Why is Rec used?", "References of Rec", "Compile for"}));
  gtk_menu_popdown(GTK_MENU(window_->ListMenu()));
}

TEST_F(UserWindowTest, TypingFindsAProcedureReturnFollowsItAltLeftGoesBack) {
  state_.MainFile = Write("main.pb", kChain);
  Build();
  ASSERT_TRUE(window_->StartUp("Mid("));
  ASSERT_EQ(HeaderText(Current()), "Proc: Mid(...");
  // Type-ahead on the list: "top" is found in the "(in) Function" column.
  GtkTreeView* view = GTK_TREE_VIEW(Current().TreeView);
  gtk_widget_grab_focus(Current().TreeView);
  HandlePending();
  GdkWindow* rows = gtk_tree_view_get_bin_window(view);
  for (const guint key : {GDK_t, GDK_o, GDK_p}) {
    gdk_test_simulate_key(rows, -1, -1, key, GdkModifierType(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(rows, -1, -1, key, GdkModifierType(0), GDK_KEY_RELEASE);
  }
  const auto cursorRow = [&] {
    GtkTreePath* at = nullptr;
    gtk_tree_view_get_cursor(view, &at, nullptr);
    const TreePathPtr path(at);
    return path ? gtk_tree_path_get_indices(path.get())[0] : -1;
  };
  const int inTop = RowWith("Procedure Top()");
  EXPECT_TRUE(WaitUntil([&] { return cursorRow() == inTop; })) << "cursor on " << cursorRow();
  // Escape ends the search; Return on the row lists the calls of Top.
  PressKey(*window_, GDK_Escape);
  gtk_widget_grab_focus(Current().TreeView);
  PressKey(*window_, GDK_Return);
  EXPECT_TRUE(WaitUntil([&] { return HeaderText(Current()) == "Proc: Top()..."; }))
      << HeaderText(Current());
  EXPECT_EQ(Pages().PageCount(), 3u);
  // Alt+Left: back to Mid's page.
  PressKey(*window_, GDK_Left, GDK_MOD1_MASK);
  EXPECT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(HeaderText(Current()), "Proc: Mid(...");
}

TEST_F(UserWindowTest, HeadersThatDoNotFitEndWithAnEllipsis) {
  // One include file missing: said in the singular.
  const std::string longText =
      "Procedure.s AVeryLongProcedureNameThatGoesOnAndOn(FirstArgument.s, SecondArgument.i, "
      "ThirdArgument.d, FourthArgument.s = \"a default text that is long as well\")";
  state_.MainFile = Write("main.pb", std::string(kChain) + longText +
                                         "\nEndProcedure\nAVeryLongProcedureNameThatGoesOnAndOn("
                                         "\"\", 1, 2, \"\")\nIncludeFile \"gone.pbi\"\n");
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  const std::string notice =
      " \xE2\x80\x94 1 include file could not be read (right-click > Source files)";
  EXPECT_EQ(HeaderText(Current()), "Procedures..." + notice);
  GtkLabel* label = GTK_LABEL(Current().HeaderLabel);
  EXPECT_TRUE(WaitUntil([&] { return !pango_layout_is_ellipsized(gtk_label_get_layout(label)); }))
      << "a header that fits is cut";
  // The long procedure's "Why" page: its header does not fit, ends with
  // "…" and holds the whole text in its tooltip.
  MenuOnRow(RowWith("AVeryLongProcedureNameThatGoesOnAndOn"),
            "Why is AVeryLongProcedureNameThatGoesOnAndOn used?");
  const std::string header =
      "Why: " + longText.substr(12) + "... \xE2\x80\x94 for Linux x64" + notice;
  EXPECT_EQ(HeaderText(Current()), header);
  label = GTK_LABEL(Current().HeaderLabel);
  EXPECT_TRUE(WaitUntil([&] { return pango_layout_is_ellipsized(gtk_label_get_layout(label)); }))
      << "a long header is not cut";
  const GCharPtr tooltip(gtk_widget_get_tooltip_text(Current().HeaderLabel));
  EXPECT_EQ(std::string(tooltip ? tooltip.get() : ""), header);
  GtkAllocation size{};
  gtk_widget_get_allocation(Current().HeaderLabel, &size);
  EXPECT_LE(size.width, 1000);
  SaveWindowShot(*window_, ShotPath("long-header.png"));
}

TEST_F(UserWindowTest, ChoosersStartInTheMainFilesFolderAndSaveRemembersItsFolder) {
  state_.MainFile = Write("prog/main.pb", kChain);
  state_.StartFolder = folder_.string();
  std::vector<std::string> folders;
  ShellServices services = DefaultShellServices();
  services.ChoosePictureFile = [&](GtkWindow*, const std::string& folder, const std::string& name) {
    folders.push_back(folder);
    fs::create_directories(folder_ / "pictures");
    return PictureFileChoice{(folder_ / "pictures" / name).string(), "svg"};
  };
  services.ChooseMainFile = [&](GtkWindow*, const std::string& folder) {
    folders.push_back("open:" + folder);
    return std::string();
  };
  Build(std::move(services));
  ASSERT_TRUE(window_->StartUp("("));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kOpen)));
  MenuOnRow(RowWith("Procedure Top()"), "Call graph of Top...");
  GraphWindow* picture = window_->CallGraphWindow();
  ASSERT_NE(picture, nullptr);
  gtk_button_clicked(GTK_BUTTON(picture->SaveButton()));
  gtk_button_clicked(GTK_BUTTON(picture->SaveButton()));
  EXPECT_EQ(folders, (std::vector<std::string>{"open:" + (folder_ / "prog").string() + "/",
                                               (folder_ / "prog").string() + "/",
                                               (folder_ / "pictures").string() + "/"}));
  EXPECT_TRUE(fs::exists(folder_ / "pictures" / "Top-calls.png"));
}

TEST_F(UserWindowTest, AnIncludeFileStartedAloneNamesItsProject) {
  const std::string part = Write("app/src/parts/part.pbi", "Procedure Helper()\nEndProcedure\n");
  Write("app/src/main.pb",
        "XIncludeFile \"parts/part.pbi\"\nProcedure Main()\n  Helper()\n"
        "EndProcedure\nMain()\n");
  // Another project in between that does not list it is passed over.
  Write("app/src/other.pbp",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<project xmlns=\"http://www.purebasic.com/namespace\" version=\"1.0\">\n"
        "  <section name=\"files\"><file name=\"else.pb\"/></section>\n"
        "  <section name=\"targets\"><target name=\"T\" enabled=\"1\" default=\"1\">"
        "<inputfile value=\"else.pb\"/></target></section>\n</project>\n");
  const std::string project = Write(
      "app/app.pbp",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<project xmlns=\"http://www.purebasic.com/namespace\" version=\"1.0\">\n"
      "  <section name=\"files\"><file name=\"src/main.pb\"/><file name=\"src\\parts\\part.pbi\"/>"
      "</section>\n"
      "  <section name=\"targets\"><target name=\"T\" enabled=\"1\" default=\"1\">"
      "<inputfile value=\"src/main.pb\"/></target></section>\n</project>\n");
  state_.MainFile = part;
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  const std::string notice =
      " \xE2\x80\x94 this file belongs to the project app.pbp (right-click > Open the project's "
      "main file)";
  EXPECT_EQ(HeaderText(Current()), "Procedures..." + notice);
  EXPECT_EQ(Current().List->RowCount(), 1u);
  OpenMenuOn(0);
  Choose("Open the project's main file");
  EXPECT_EQ(state_.MainFile, project);
  EXPECT_EQ(HeaderText(Current()), "Procedures...");
  EXPECT_EQ(Current().List->RowCount(), 2u);  // Helper and Main
  // Started on the project's main file, or on a file no project lists:
  // no notice, no entry.
  OpenMenuOn(0);
  EXPECT_EQ(MenuItem(*window_, "Open the project's main file") == nullptr ||
                !gtk_widget_get_visible(MenuItem(*window_, "Open the project's main file")),
            true);
  gtk_menu_popdown(GTK_MENU(window_->ListMenu()));
}

// %TEMPFILE: the IDE's unsaved text (with its byte order mark and the
// compiler options appended as comments) stands for the file's text.
TEST_F(UserWindowTest, TheUnsavedTextOfTheIdeStandsForTheFile) {
  const std::string main = Write("main.pb", "Procedure A()\nEndProcedure\n");
  const std::string unsaved =
      Write("PB_EditorOutput.pb",
            "\xEF\xBB\xBFProcedure A()\nEndProcedure\nProcedure B()\n  A()\nEndProcedure\nB()\n"
            "; IDE Options = PureBasic 6.04 LTS (Linux - x64)\n; CursorPosition = 4\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::size_t procedures;
  } cases[] = {
      {"three arguments", {main, "", "A"}, 1},
      {"an empty fourth", {main, "", "A", ""}, 1},
      {"a fourth that is no file", {main, "", "A", (folder_ / "gone.pb").string()}, 1},
      {"the unsaved text", {main, "4x3x4x4", "", unsaved}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = AppState();
    state_.Config.PureBasicHome = "/nonexistent/";
    const ToolArguments arguments = ReadToolArguments(c.args, folder_.string());
    TakeToolArguments(arguments, "", state_);
    EXPECT_EQ(state_.MainFile, main);
    Build();
    std::vector<std::string> messages;
    DialogScript answer(IsMessageBox, ConfirmMessage(&messages), 0);
    ASSERT_TRUE(window_->StartUp(arguments.CursorWord));
    EXPECT_EQ(Pages().Page(0).List->RowCount(), c.procedures);
    if (c.procedures == 2) {
      // The selection (line 4, "A") lies in the unsaved text: A's calls,
      // from B, at the line the IDE shows.
      EXPECT_EQ(arguments.CursorWord, "A(");
      EXPECT_EQ(HeaderText(Current()), "Proc: A(...");
      ASSERT_EQ(Current().List->RowCount(), 2u);
      EXPECT_EQ(Current().List->Rows()[1].Cells[kLine], "4");
      EXPECT_EQ(Current().List->Rows()[1].Cells[kFile], "main.pb");
      // Later listings read it too.
      gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
      EXPECT_NE(RowWith("Procedure B()"), -1);
    }
    window_.reset();
    HandlePending();
  }
}

}  // namespace
}  // namespace pbz
