// What the window says beyond its cells, so that the user need not guess:
// which file a row stands for when two files share a name (tooltips, Jump
// to Line, the picture's labels), the whole text of a cut cell, what a
// colour means, a stopped or empty page, a missing IDE, the procedure a
// menu entry acts on, and where the call graph picture stands in its
// window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/graphviz_layout.h"
#include "app/gtk_graph_window.h"
#include "app/gtk_main_window.h"
#include "core/text.h"
#include "graph/graph_export.h"
#include "pages/gtk_page_stack.h"
#include "window_fixture.h"

namespace pbz {
namespace {

constexpr const char* kDash = " \xE2\x80\x94 ";

// The first line of a text.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}
// The last line of a text.
std::string LastLine(const std::string& text) {
  return text.substr(text.rfind('\n') + 1);
}

class NoticesTest : public WindowTest {
 protected:
  // src/main.pb includes two files named Misc.pb, one below its folder and
  // one beside it; each defines a procedure that calls Language.
  std::string WriteTwoMiscs() {
    Write("src/lib/Misc.pb",
          "Procedure LibMisc()\n"  // 1
          "  Language()\n"         // 2
          "EndProcedure\n");
    Write("Debugger/Misc.pb",
          "\n"
          "Procedure DebMisc()\n"  // 2
          "  Language()\n"         // 3
          "EndProcedure\n");
    return Write("src/main.pb",
                 "XIncludeFile \"lib/Misc.pb\"\n"
                 "XIncludeFile \"../Debugger/Misc.pb\"\n"
                 "Procedure Language()\n"  // 3
                 "EndProcedure\n"
                 "Procedure Main()\n"  // 5
                 "  LibMisc() : DebMisc()\n"
                 "EndProcedure\n"
                 "Main()\n");
  }

  int RowWith(const std::string& text) {
    const auto& rows = Current().List->Rows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      for (const std::string& cell : rows[k].Cells) {
        if (cell.find(text) != std::string::npos) return static_cast<int>(k);
      }
    }
    return -1;
  }

  // The row whose "Calls" cell is text.
  int RowCalling(const std::string& text) {
    const auto& rows = Current().List->Rows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      if (rows[k].Cells[kCalls] == text) return static_cast<int>(k);
    }
    return -1;
  }

  // Waits until the current list is laid out with row index in view: only
  // then does it know which cells it cuts.
  void InView(int index) {
    ASSERT_GE(index, 0);
    GtkTreeView* view = GTK_TREE_VIEW(Current().TreeView);
    ASSERT_TRUE(WaitUntil([&] {
      gtk_tree_view_scroll_to_cell(view, RowPath(index).get(), nullptr, FALSE, 0, 0);
      return RowInView(view, index);
    })) << "row "
        << index;
  }

  void Select(int index) {
    ASSERT_GE(index, 0);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(Current().TreeView), RowPath(index).get(), nullptr,
                             FALSE);
    HandlePending();
  }

  // The tooltip the toolkit shows once the pointer rests on a cell of row
  // index: the pointer comes from beside the cell, as a user's would.
  std::string HoverTooltip(int index, int column) {
    GtkTreeView* view = GTK_TREE_VIEW(Current().TreeView);
    gtk_tree_view_scroll_to_cell(view, RowPath(index).get(), nullptr, FALSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return RowInView(view, index); }));
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(view, RowPath(index).get(), gtk_tree_view_get_column(view, column),
                                &cell);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_tree_view_get_bin_window(view), &x, &y);
    x += cell.x + std::min(20, cell.width / 2);
    y += cell.y + cell.height / 2;
    EXPECT_TRUE(RunXdotool({"mousemove", std::to_string(x), std::to_string(y + 40)}));
    EXPECT_TRUE(RunXdotool({"mousemove", std::to_string(x), std::to_string(y)}));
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
    return shown;
  }

  // Right-clicks row index (put in the list's queue: a picture window may
  // lie over the list) and waits for the menu.
  void MenuOn(int index) {
    ASSERT_GE(index, 0);
    GtkTreeView* view = GTK_TREE_VIEW(Current().TreeView);
    ASSERT_TRUE(WaitUntil([&] {
      gtk_tree_view_scroll_to_cell(view, RowPath(index).get(), nullptr, FALSE, 0, 0);
      return RowInView(view, index);
    }));
    const GdkPoint at = RowMiddle(Current(), index);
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
    ASSERT_TRUE(WaitUntil([&] { return MenuUp(*window_); })) << "no menu";
  }

  GraphWindow& ShownPicture() {
    GraphWindow* picture = window_->CallGraphWindow();
    if (!picture) throw std::runtime_error("no call graph window");
    GtkWidget* area = picture->PictureArea();
    EXPECT_TRUE(WaitUntil([&] { return gtk_widget_get_mapped(area) != FALSE; })) << "not mapped";
    bool drawn = false;
    const gulong onExpose = g_signal_connect(area, "expose-event", G_CALLBACK(RaiseFlag), &drawn);
    gtk_widget_queue_draw(area);
    EXPECT_TRUE(WaitUntil([&] { return drawn; })) << "picture not drawn";
    g_signal_handler_disconnect(area, onExpose);
    return *picture;
  }
};

// The view a picture is shown in.
GtkAllocation ViewOf(const GraphWindow& picture) {
  GtkAllocation view{};
  gtk_widget_get_allocation(picture.PictureArea(), &view);
  return view;
}

// The zoom "Fit" gives: the whole picture in the view, never enlarged.
double FitOf(const GraphWindow& picture) {
  const GtkAllocation view = ViewOf(picture);
  return std::min({(view.width - 4.0) / picture.Layout()->Width(),
                   (view.height - 4.0) / picture.Layout()->Height(), 1.0});
}

// The picture stands in the middle of the view, across and down, wherever
// it is smaller than the view.
void ExpectCentred(const GraphWindow& picture) {
  const GtkAllocation view = ViewOf(picture);
  const double width = picture.Layout()->Width() * picture.Zoom();
  const double height = picture.Layout()->Height() * picture.Zoom();
  EXPECT_NEAR(picture.OffsetX(), std::max(0.0, (view.width - width) / 2), 1.0);
  EXPECT_NEAR(picture.OffsetY(), std::max(0.0, (view.height - height) / 2), 1.0);
}

// Opened fitted when labels stay at least 9 of their 12 pixels high so,
// the whole picture in view; else at 100% with its centre procedure in view.
void ExpectOpenedLegibly(const GraphWindow& picture) {
  const double fit = FitOf(picture);
  if (fit >= 0.75) {
    EXPECT_NEAR(picture.Zoom(), fit, 0.01);
  } else {
    EXPECT_EQ(picture.Zoom(), 1.0);
  }
  const LaidOutNode* centre =
      picture.Layout()->Node(ToDisplay(NodeIdText(picture.Graph(), picture.Centre())));
  ASSERT_NE(centre, nullptr);
  GtkLayout* area = GTK_LAYOUT(picture.PictureArea());
  const auto inView = [](GtkAdjustment* adjustment, double at) {
    const double value = gtk_adjustment_get_value(adjustment);
    return at >= value && at <= value + gtk_adjustment_get_page_size(adjustment);
  };
  EXPECT_TRUE(
      inView(gtk_layout_get_hadjustment(area), picture.OffsetX() + centre->X * picture.Zoom()));
  EXPECT_TRUE(
      inView(gtk_layout_get_vadjustment(area), picture.OffsetY() + centre->Y * picture.Zoom()));
}

TEST_F(NoticesTest, TwoFilesOfOneNameAreToldApart) {
  state_.MainFile = WriteTwoMiscs();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  const int lib = RowWith("LibMisc");
  const int debugger = RowWith("DebMisc");
  ASSERT_GE(lib, 0);
  ASSERT_GE(debugger, 0);
  EXPECT_EQ(Current().List->Rows()[debugger].Cells[kFile], "Misc.pb");
  // The file by its path from the main file's folder, and the line.
  EXPECT_EQ(Pages().RowTooltip(lib, kFunction), "lib/Misc.pb:1");
  EXPECT_EQ(Pages().RowTooltip(debugger, kFunction), "../Debugger/Misc.pb:2");
  EXPECT_EQ(Pages().RowTooltip(RowWith("Language"), kFunction), "main.pb:3");
  // As the pointer finds it.
  EXPECT_EQ(HoverTooltip(debugger, kFunction), "../Debugger/Misc.pb:2");

  // Jump to Line opens the row's own Misc.pb, not the first of that name.
  Select(debugger);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  const std::vector<std::string> ide = IdeArguments();
  ASSERT_EQ(ide.size(), 3u);
  EXPECT_TRUE(std::filesystem::equivalent(ide[0], folder_ / "Debugger/Misc.pb")) << ide[0];
  EXPECT_EQ(ide[2], "2");

  // The picture names both by path; the file no other shares, by name.
  Select(RowWith("Language"));
  window_->CallGraphAction();
  const GraphWindow& picture = ShownPicture();
  std::vector<std::string> labels;
  for (const LaidOutNode& node : picture.Layout()->Nodes()) {
    for (const std::string& line : node.Label.Lines) labels.push_back(line);
  }
  for (const char* label : {"lib/Misc.pb:1", "../Debugger/Misc.pb:2", "main.pb:3"}) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
  }
}

TEST_F(NoticesTest, ACutCellEndsWithAnEllipsisAndItsTooltipHoldsItWhole) {
  const std::string longCall =
      "Result = Compute(\"" + std::string(300, 'x') + "\", SomeOtherArgument, YetAnother)";
  state_.MainFile = Write("main.pb",
                          "Procedure Compute(a.s, b, c)\n"
                          "EndProcedure\n"
                          "Procedure Caller()\n"
                          "  " +
                              longCall +
                              "\n"
                              "  Compute(\"\", 1, 2)\n"
                              "EndProcedure\n");
  Build();
  ASSERT_TRUE(window_->StartUp("Compute("));
  GtkTreeView* view = GTK_TREE_VIEW(Current().TreeView);
  for (int k = 0; k < static_cast<int>(kColumnCount); ++k) {
    const GListPtr cells(
        gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(view, k))));
    ASSERT_TRUE(cells);
    PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
    g_object_get(cells.get()->data, "ellipsize", &mode, nullptr);
    EXPECT_EQ(mode, PANGO_ELLIPSIZE_END) << "column " << k;
  }
  const int cut = RowWith("SomeOtherArgument");
  const int whole = RowWith("Compute(\"\", 1, 2)");
  InView(whole);
  InView(cut);
  // The pointer on the cut cell: its text first, then the file and line.
  EXPECT_EQ(Pages().RowTooltip(cut, kCalls), longCall + "\nmain.pb:4");
  // On a cell that fits, or from the keyboard: the file and line alone.
  EXPECT_EQ(Pages().RowTooltip(cut, kLine), "main.pb:4");
  EXPECT_EQ(Pages().RowTooltip(cut, std::nullopt), "main.pb:4");
  EXPECT_EQ(Pages().RowTooltip(whole, kCalls), "main.pb:5");
  // A wider column shows it whole: no longer cut.
  gtk_tree_view_column_set_fixed_width(gtk_tree_view_get_column(view, kCalls), 4000);
  HandlePending();
  EXPECT_EQ(Pages().RowTooltip(cut, kCalls), "main.pb:4");
  EXPECT_EQ(FirstLine(HoverTooltip(whole, kCalls)), "main.pb:5");
}

TEST_F(NoticesTest, ColouredRowsSayWhatTheirColourMeans) {
  state_.MainFile = Write("main.pb",
                          "Procedure Unused()\n"        // 1: never called
                          "EndProcedure\n"              // 2
                          "Procedure Main()\n"          // 3
                          "  Early()\n"                 // 4: above its definition
                          "  EARLY()\n"                 // 5: another letter case
                          "  Debug \"Call early()\"\n"  // 6: in a string
                          "EndProcedure\n"              // 7
                          "Procedure Early()\n"         // 8
                          "EndProcedure\n"              // 9
                          "Main()\n");                  // 10
  Build();
  ASSERT_TRUE(window_->StartUp("Early("));
  EXPECT_EQ(LastLine(Pages().RowTooltip(RowWith("EARLY()"), kLine)),
            "Red: the call is written in another letter case than the procedure's name");
  EXPECT_EQ(LastLine(Pages().RowTooltip(RowWith("Debug"), kLine)),
            "Red: \"Early\" stands inside a string here, in another letter case: perhaps no call "
            "at all");
  EXPECT_EQ(Pages().RowTooltip(RowCalling("Early()"), kLine), "main.pb:4");

  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  ASSERT_EQ(Current().Title, "All Procedure-Calls...");
  EXPECT_EQ(LastLine(Pages().RowTooltip(RowWith("Procedure Unused()"), kLine)),
            "Orange: no line calls this procedure");
  const std::string early = Pages().RowTooltip(RowWith("Procedure Early()"), kLine);
  EXPECT_EQ(FirstLine(early), "main.pb:8");
  EXPECT_NE(early.find("\nRed line number: called above its definition"), std::string::npos)
      << early;
}

TEST_F(NoticesTest, AStoppedPageSaysSoInItsHeader) {
  std::string text = "Procedure Foo()\nEndProcedure\nProcedure Bar()\n";
  for (int k = 0; k < 60000; ++k) text += "  Foo()\n";
  text += "EndProcedure\n";
  state_.MainFile = Write("main.pb", text);
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  EXPECT_EQ(HeaderText(Current()), "Procedures...");

  std::vector<std::string> messages;
  DialogScript abort(IsMessageBox, ConfirmMessage(&messages));
  StopWhen stop(*window_, [&] { return Current().List->RowCount() >= 5; });
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  ASSERT_TRUE(stop.Clicked());
  EXPECT_EQ(messages, (std::vector<std::string>{"PB Zetrolin|Abbruch!"}));
  const std::size_t rows = Current().List->RowCount();
  ASSERT_LT(rows, 60000u);
  EXPECT_EQ(HeaderText(Current()), "All Procedure-Calls......" + std::string(kDash) +
                                       "stopped after " + std::to_string(rows) + " rows");

  // The next listing runs to its end and says nothing of the kind; the
  // stopped page keeps its words.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  EXPECT_EQ(HeaderText(Current()), "All Procedure-Calls......");
  EXPECT_NE(HeaderText(Pages().Page(1)).find("stopped after"), std::string::npos);
}

TEST_F(NoticesTest, AnEmptyPageSaysWhy) {
  state_.MainFile = Write("main.pb",
                          "Procedure Language()\n"
                          "EndProcedure\n"
                          "Procedure Main()\n"
                          "  Language()\n"
                          "EndProcedure\n"
                          "Main()\n");
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  MenuOn(RowWith("Procedure Language()"));
  Choose("Callees of Language");
  EXPECT_EQ(Current().List->RowCount(), 0u);
  EXPECT_EQ(HeaderText(Current()), "Callees: Language()..." + std::string(kDash) + "for Linux x64" +
                                       kDash + "Language calls no procedure");
  OpenMenuOn(-1);
  Choose("Unreachable procedures");
  EXPECT_EQ(HeaderText(Current()), "Unreachable procedures..." + std::string(kDash) +
                                       "for Linux x64" + kDash + "nothing is unreachable");
  // A page that lists something says nothing of the kind.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  MenuOn(RowWith("Procedure Main()"));
  Choose("Callees of Main");
  EXPECT_EQ(HeaderText(Current()), "Callees: Main()..." + std::string(kDash) + "for Linux x64");
}

TEST_F(NoticesTest, JumpToLineWithoutAnIdeSaysSoInABoxOnce) {
  state_.Config.IdeProgramPath = (folder_ / "no-such-ide").string();
  state_.MainFile = Write("main.pb", "Procedure Main()\nEndProcedure\nMain()\n");
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  Select(0);
  std::vector<std::string> messages;
  DialogScript answer(IsMessageBox, ConfirmMessage(&messages), 0);
  const std::string note =
      std::string(kDash) + "the PureBasic IDE was not found: set PB_TOOL_IDE or PUREBASIC_HOME";
  for (int jump = 0; jump < 3; ++jump) {
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
    EXPECT_EQ(HeaderText(Current()), "Procedures..." + note);
  }
  // The box is modal: each click returned after it was answered, or with none.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "PB Zetrolin|The PureBasic IDE was not found: set PB_TOOL_IDE or "
                          "PUREBASIC_HOME"}));
  EXPECT_TRUE(started_.empty());
}

TEST_F(NoticesTest, MenuEntriesNameTheProcedureTheyActOn) {
  state_.MainFile = Write("main.pb",
                          "Procedure _Exception(x)\n"
                          "  Exception(x)\n"
                          "EndProcedure\n"
                          "Procedure Exception(x)\n"
                          "EndProcedure\n"
                          "_Exception(1)\n");
  Build();
  ASSERT_TRUE(window_->StartUp("Exception("));
  ASSERT_EQ(HeaderText(Current()), "Proc: Exception(...");
  MenuOn(RowCalling("Exception(x)"));
  EXPECT_EQ(MenuLabels(*window_),
            (std::vector<std::string>{
                "Source files", "Copy", "Callees of _Exception", "Callees of Exception",
                "Copy call tree of _Exception", "Copy call tree of Exception",
                "Call graph of _Exception...", "Call graph of Exception...",
                "Unreachable procedures", "Why is _Exception used?", "Why is Exception used?",
                "References of _Exception", "References of Exception", "Compile for"}));
  Choose("Callees of _Exception");
  EXPECT_EQ(Current().Title, "_Exception(x)");
}

// A procedure with many callers draws a tall picture: at 100% when "Fit"
// would shrink its labels below 9 pixels; "Fit" then puts it in the middle
// of the window. A small one opens fitted, in the middle, also when a
// double click centres it and fitting shrinks it a little.
TEST_F(NoticesTest, ThePictureStandsInTheMiddleAndOpensLegibly) {
  const std::string hub = "HubWithAQuiteLongNameSoThatItsBoxIsWide";
  const std::string tail = "TailWithAnotherQuiteLongNameSoThatItsBoxIsWide";
  std::string text = "Procedure " + hub + "()\n  " + tail + "()\nEndProcedure\n" + "Procedure " +
                     tail + "()\nEndProcedure\n";
  for (int k = 0; k < 80; ++k) {
    text += "Procedure Caller" + std::to_string(k) + "()\n  " + hub + "()\nEndProcedure\n";
  }
  for (int k = 0; k < 80; ++k) text += "Caller" + std::to_string(k) + "()\n";
  state_.MainFile = Write("main.pb", text);
  Build();
  ASSERT_TRUE(window_->StartUp("("));

  Select(RowWith("Procedure " + hub));
  window_->CallGraphAction();
  GraphWindow& picture = ShownPicture();
  ASSERT_EQ(picture.Drawn().Depth, 1);
  ASSERT_LT(FitOf(picture), 0.75);
  ExpectOpenedLegibly(picture);
  ExpectCentred(picture);
  gtk_button_clicked(GTK_BUTTON(picture.FitButton()));
  HandlePending();
  EXPECT_NEAR(picture.Zoom(), FitOf(picture), 0.01);
  ExpectCentred(picture);
  // Tall and narrow: it stands in the middle across, not at the left.
  EXPECT_GT(picture.OffsetX(), 100.0);
  SaveWindowShot(picture.Window(), ShotPath("busy-fit-centred.png"));

  // A small picture: the tail and the procedure that calls it, at 100% in
  // the middle of a wide window.
  Select(RowWith("Procedure " + tail));
  window_->CallGraphAction();
  ShownPicture();
  ASSERT_EQ(picture.Drawn().Nodes.size(), 2u);
  ExpectOpenedLegibly(picture);
  EXPECT_EQ(picture.Zoom(), 1.0);
  ExpectCentred(picture);
  EXPECT_GT(picture.OffsetY(), 0.0);
  const double smallWidth = picture.Layout()->Width();

  // The busy one again, in a window a little narrower than the small
  // picture; a double click on the tail centres it: fitted, not at 100%
  // with its ends cut off.
  Select(RowWith("Procedure " + hub));
  window_->CallGraphAction();
  ShownPicture();
  int windowWidth = 0;
  int windowHeight = 0;
  gtk_window_get_size(picture.Window(), &windowWidth, &windowHeight);
  const int frame = windowWidth - ViewOf(picture).width;
  const int narrow = static_cast<int>(smallWidth * 0.85) + frame;
  gtk_window_resize(picture.Window(), narrow, windowHeight);
  ASSERT_TRUE(WaitUntil([&] {
    int width = 0;
    gtk_window_get_size(picture.Window(), &width, nullptr);
    return width == narrow && ViewOf(picture).width < smallWidth;
  })) << "window not narrowed";
  const LaidOutNode* tailBox = picture.Layout()->Node(
      ToDisplay(NodeIdText(picture.Graph(), picture.Graph().NodesNamed(tail).front())));
  ASSERT_NE(tailBox, nullptr);
  picture.DoubleClickAction(picture.OffsetX() + tailBox->X * picture.Zoom(),
                            picture.OffsetY() + tailBox->Y * picture.Zoom());
  ShownPicture();
  ASSERT_EQ(picture.Graph().Nodes()[picture.Centre()].Name, tail);
  ExpectOpenedLegibly(picture);
  EXPECT_LT(picture.Zoom(), 1.0);
  ExpectCentred(picture);
  SaveWindowShot(picture.Window(), ShotPath("small-fitted-after-double-click.png"));
}

}  // namespace
}  // namespace pbz
