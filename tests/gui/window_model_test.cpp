// The window's pages built on the program model, on a program with two
// modules and an OS branch: the references page, the target in the headers
// and the "Compile for" submenu that lists the open page again, the files
// page's note for an include in a branch not compiled, the Declare block of
// "All Proc-Calls" read back from the X server's clipboard, and the picture
// clustered by module.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/gtk_graph_window.h"
#include "app/gtk_main_window.h"
#include "app/gtk_startup.h"
#include "app/tool_arguments.h"
#include "core/text.h"
#include "graph/graph_export.h"
#include "model/model_listings.h"
#include "model/program_model.h"
#include "pages/gtk_page_stack.h"
#include "scan/source_files.h"
#include "window_fixture.h"

namespace pbz {
namespace {

// main.pb: the includes, one pair in an OS branch; Late is called above its
// definition only in the Windows branch, First in any case.
constexpr const char* kMain =
    "XIncludeFile \"mods.pbi\"\n"                      // 1
    "CompilerIf #PB_Compiler_OS = #PB_OS_Windows\n"    // 2
    "  XIncludeFile \"win.pbi\"\n"                     // 3
    "  Late()\n"                                       // 4
    "CompilerElse\n"                                   // 5
    "  XIncludeFile \"lin.pbi\"\n"                     // 6
    "CompilerEndIf\n"                                  // 7
    "First()\n"                                        // 8
    "Procedure First()\n"                              // 9
    "EndProcedure\n"                                   // 10
    "Procedure Late()\n"                               // 11
    "EndProcedure\n"                                   // 12
    "Procedure Helper()\n"                             // 13
    "EndProcedure\n"                                   // 14
    "Procedure Main()\n"                               // 15
    "  x = A::Count()\n"                               // 16
    "  y = B::Count()\n"                               // 17
    "  Helper()\n"                                     // 18
    "  CompilerIf #PB_Compiler_OS = #PB_OS_Windows\n"  // 19
    "    WinOnly()\n"                                  // 20
    "  CompilerElse\n"                                 // 21
    "    LinOnly()\n"                                  // 22
    "  CompilerEndIf\n"                                // 23
    "EndProcedure\n"                                   // 24
    "Main()\n";                                        // 25

// Two modules with a public Count each; B's Count calls A's and a private
// procedure defined below it.
constexpr const char* kModules =
    "DeclareModule A\n"                           // 1
    "  Declare Count()\n"                         // 2
    "EndDeclareModule\n"                          // 3
    "Module A\n"                                  // 4
    "  Procedure Count()\n"                       // 5
    "    ProcedureReturn 1\n"                     // 6
    "  EndProcedure\n"                            // 7
    "EndModule\n"                                 // 8
    "DeclareModule B\n"                           // 9
    "  Declare Count()\n"                         // 10
    "EndDeclareModule\n"                          // 11
    "Module B\n"                                  // 12
    "  Procedure Count()\n"                       // 13
    "    ProcedureReturn Inner() + A::Count()\n"  // 14
    "  EndProcedure\n"                            // 15
    "  Procedure Inner()\n"                       // 16
    "  EndProcedure\n"                            // 17
    "EndModule\n";                                // 18

class WindowModelTest : public WindowTest {
 protected:
  void WriteProgram() {
    state_.MainFile = Write("main.pb", kMain);
    Write("mods.pbi", kModules);
    Write("win.pbi", "Procedure WinOnly()\nEndProcedure\nProcedure WinSpare()\nEndProcedure\n");
    Write("lin.pbi", "Procedure LinOnly()\nEndProcedure\nProcedure LinSpare()\nEndProcedure\n");
  }

  // The first row of the current page that matches.
  int RowWhere(const std::function<bool(const Row&)>& match) {
    const auto& rows = Current().List->Rows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      if (match(rows[k])) return static_cast<int>(k);
    }
    return -1;
  }

  void SelectRow(int index) {
    ASSERT_GE(index, 0);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(Current().TreeView), RowPath(index).get(), nullptr,
                             FALSE);
    HandlePending();
  }

  // The "(in) Function" or "Calls" cells of the current page, in order.
  std::vector<std::string> Column(std::size_t column) {
    std::vector<std::string> cells;
    for (const Row& row : Current().List->Rows()) cells.push_back(row.Cells[column]);
    return cells;
  }

  bool Lists(std::size_t column, const std::string& text) {
    const std::vector<std::string> cells = Column(column);
    return std::find(cells.begin(), cells.end(), text) != cells.end();
  }

  void CompileFor(TargetOs os) {
    GtkWidget* item = window_->CompileForItem(os);
    ASSERT_NE(item, nullptr);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
    HandlePending();
    EXPECT_EQ(window_->WindowTarget().Os, os);
  }

  // The model of the program as the window's target sees it.
  ProgramModel Model(TargetOs os) {
    RunToEnd control;
    ModelOptions options;
    options.TargetSettings.Os = os;
    options.Includes = &state_.Includes;
    std::optional<ProgramModel> model = BuildProgramModel(state_.Sources, control, options);
    EXPECT_TRUE(model.has_value());
    return model ? std::move(*model) : ProgramModel();
  }
};

std::vector<std::string> Texts(const std::vector<Row>& rows) {
  std::vector<std::string> texts;
  for (const Row& row : rows) {
    std::string text;
    for (const std::string& cell : row.Cells) text += cell + "|";
    texts.push_back(text + (row.Background ? ColourText(*row.Background) : ""));
  }
  return texts;
}

TEST_F(WindowModelTest, ReferencesPageOfTheRowsProcedureWalksUpAndJumps) {
  WriteProgram();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  // A's Count on the procedures page: the one in mods.pbi at line 5.
  const int aCount = RowWhere([](const Row& row) {
    return row.Cells[kFile] == "mods.pbi" && TextToInteger(row.Cells[kLine]) == 5;
  });
  ASSERT_GE(aCount, 0);
  OpenMenuOn(aCount);
  const std::vector<std::string> labels = MenuLabels(*window_);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "References of Count"), labels.end());
  EXPECT_EQ(labels.back(), "Compile for");
  Choose("References of Count");

  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Kind, "Refs: ");
  EXPECT_EQ(Current().Title, "A::Count");
  EXPECT_EQ(HeaderText(Current()), "Refs: A::Count... \xE2\x80\x94 for Linux x64");
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "Refs: A::Count"}));
  // The rows are ListReferences' for A::Count: Main's call and B::Count's,
  // not B::Count's own callers.
  const ProgramModel model = Model(TargetOs::kLinux);
  MemoryList expected;
  ListReferences(model, "A::Count", model.SymbolsNamed("A::Count"), expected);
  EXPECT_EQ(Texts(Current().List->Rows()), Texts(expected.Rows()));
  EXPECT_TRUE(Current().List->Rows() == expected.Rows());
  EXPECT_TRUE(Lists(kCalls, "x = A::Count()"));
  EXPECT_TRUE(Lists(kCalls, "ProcedureReturn Inner() + A::Count()"));
  EXPECT_FALSE(Lists(kCalls, "y = B::Count()"));

  // Jump to Line on B::Count's call: mods.pbi at line 14.
  const int inB = RowWhere([](const Row& row) { return row.Cells[kFile] == "mods.pbi"; });
  SelectRow(inB);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  EXPECT_EQ(IdeArguments(),
            (std::vector<std::string>{(folder_ / "mods.pbi").string(), "-l", "14"}));

  // Return walks up, as on the calls page: the calls of the procedure the
  // row lies in.
  gtk_widget_grab_focus(Current().TreeView);
  PressKey(*window_, GDK_KEY_Return);
  ASSERT_TRUE(WaitUntil([&] { return Pages().PageCount() == 3u; }));
  EXPECT_EQ(Current().Kind, "Proc: ");
  EXPECT_EQ(Current().Title, "Count()");

  // On that "Proc: " page the page's procedure is offered too; by its
  // bare name it means both modules' Count.
  OpenMenuOn(RowWhere([](const Row& row) {
    return row.Cells[kFunction].find("Procedure Main()") != std::string::npos;
  }));
  Choose("References of Count");
  ASSERT_EQ(Pages().PageCount(), 4u);
  EXPECT_EQ(Current().Title, "Count");
  EXPECT_TRUE(Lists(kCalls, "x = A::Count()"));
  EXPECT_TRUE(Lists(kCalls, "y = B::Count()"));

  // A procedure defined only in code not compiled for the target has no
  // references: the user is told, and no page opens.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  ASSERT_EQ(Pages().PageCount(), 1u);
  SelectRow(RowWhere([](const Row& row) {
    return row.Cells[kFunction].find("Procedure WinOnly()") != std::string::npos;
  }));
  std::vector<std::string> messages;
  {
    DialogScript answer(IsMessageBox, ConfirmMessage(&messages));
    window_->ReferencesAction();
  }
  EXPECT_EQ(messages,
            std::vector<std::string>{"PB Zetrolin|Procedure 'WinOnly' not found for Linux x64!"});
  EXPECT_EQ(Pages().PageCount(), 1u);
}

TEST_F(WindowModelTest, ReferencesEntryIsGreyOnAMainCodeRow) {
  WriteProgram();
  Build();
  ASSERT_TRUE(window_->StartUp("Main("));
  ASSERT_EQ(Current().Kind, "Proc: ");
  // A row of the main code names no procedure: the entry is grey.
  const int inMain = RowWhere([](const Row& row) {
    return row.Cells[kFile] == "main.pb" && row.Cells[kFunction].empty() &&
           !row.Cells[kLine].empty();
  });
  ASSERT_GE(inMain, 0);
  OpenMenuOn(inMain);
  EXPECT_FALSE(gtk_widget_get_sensitive(MenuItem(*window_, "References of this procedure")));
  // The page's procedure is offered instead.
  ASSERT_NE(MenuItem(*window_, "References of Main"), nullptr);
  Choose("References of Main");
  ASSERT_EQ(Pages().PageCount(), 3u);
  EXPECT_EQ(Current().Title, "Main");
  EXPECT_EQ(HeaderText(Current()), "Refs: Main... \xE2\x80\x94 for Linux x64");
  EXPECT_TRUE(Lists(kCalls, "Main()"));
}

TEST_F(WindowModelTest, CompileForListsTheOpenPageAgainForTheOtherTarget) {
  WriteProgram();
  ShellServices services = DefaultShellServices();
  services.ChooseMainFile = [this](GtkWindow*, const std::string&) { return state_.MainFile; };
  Build(services);
  ASSERT_TRUE(window_->StartUp("("));
  EXPECT_EQ(window_->WindowTarget().Os, TargetOs::kLinux);
  EXPECT_TRUE(gtk_check_menu_item_get_active(
      GTK_CHECK_MENU_ITEM(window_->CompileForItem(TargetOs::kLinux))));

  SelectRow(RowWhere([](const Row& row) {
    return row.Cells[kFunction].find("Procedure Main()") != std::string::npos;
  }));
  window_->CalleesAction();
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(HeaderText(Current()), "Callees: Main()... \xE2\x80\x94 for Linux x64");
  EXPECT_TRUE(Lists(kCalls, "LinOnly()"));
  EXPECT_FALSE(Lists(kCalls, "WinOnly()"));
  EXPECT_TRUE(Lists(kCalls, "x = A::Count()"));

  // Chosen as a user does: the submenu opened by a click on its entry, then
  // a click on "Windows".
  OpenMenuOn(0);
  ClickMenuItem(MenuItem(*window_, "Compile for"));
  GtkWidget* windows = window_->CompileForItem(TargetOs::kWindows);
  ASSERT_TRUE(WaitUntil([&] { return gtk_widget_get_mapped(windows) != FALSE; })) << "no submenu";
  ClickMenuItem(windows);
  ASSERT_TRUE(WaitUntil([&] { return window_->WindowTarget().Os == TargetOs::kWindows; }));
  ASSERT_TRUE(WaitUntil([&] { return !MenuUp(*window_); }));
  // The same page, listed again.
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Kind, "Callees: ");
  EXPECT_EQ(HeaderText(Current()), "Callees: Main()... \xE2\x80\x94 for Windows x64");
  EXPECT_TRUE(Lists(kCalls, "WinOnly()"));
  EXPECT_FALSE(Lists(kCalls, "LinOnly()"));
  EXPECT_TRUE(Lists(kCalls, "x = A::Count()"));
  EXPECT_TRUE(gtk_check_menu_item_get_active(
      GTK_CHECK_MENU_ITEM(window_->CompileForItem(TargetOs::kWindows))));
  EXPECT_FALSE(gtk_check_menu_item_get_active(
      GTK_CHECK_MENU_ITEM(window_->CompileForItem(TargetOs::kLinux))));

  // A page opened now is for Windows; the unreachable one lists the spare
  // procedure of the branch compiled.
  window_->UnreachableAction();
  ASSERT_EQ(Pages().PageCount(), 3u);
  EXPECT_EQ(HeaderText(Current()), "Unreachable procedures... \xE2\x80\x94 for Windows x64");
  const auto unreachable = [&] {
    std::string text;
    for (const Row& row : Current().List->Rows()) {
      text += row.Cells[kCalls] + " " + row.Cells[kFunction] + "\n";
    }
    return text;
  };
  EXPECT_NE(unreachable().find("WinSpare"), std::string::npos) << unreachable();
  EXPECT_EQ(unreachable().find("LinSpare"), std::string::npos) << unreachable();
  CompileFor(TargetOs::kMacOs);
  ASSERT_EQ(Pages().PageCount(), 3u);
  EXPECT_EQ(HeaderText(Current()), "Unreachable procedures... \xE2\x80\x94 for macOS x64");
  EXPECT_NE(unreachable().find("LinSpare"), std::string::npos) << unreachable();
  EXPECT_EQ(unreachable().find("WinSpare"), std::string::npos) << unreachable();

  // A page not built on the model stays as it was: the procedures page.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  ASSERT_EQ(Pages().PageCount(), 1u);
  const std::vector<Row> before = Current().List->Rows();
  CompileFor(TargetOs::kLinux);
  EXPECT_EQ(Texts(Current().List->Rows()), Texts(before));
  EXPECT_EQ(HeaderText(Current()), "Procedures...");

  // The choice outlasts Open: the program opened again is for Windows.
  CompileFor(TargetOs::kWindows);
  window_->OpenAction();
  ASSERT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(window_->WindowTarget().Os, TargetOs::kWindows);
  EXPECT_TRUE(gtk_check_menu_item_get_active(
      GTK_CHECK_MENU_ITEM(window_->CompileForItem(TargetOs::kWindows))));
  SelectRow(RowWhere([](const Row& row) {
    return row.Cells[kFunction].find("Procedure Main()") != std::string::npos;
  }));
  window_->CalleesAction();
  EXPECT_EQ(HeaderText(Current()), "Callees: Main()... \xE2\x80\x94 for Windows x64");
}

TEST_F(WindowModelTest, SourceFilesPageSaysWhichIncludeIsNotCompiled) {
  WriteProgram();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  window_->SourceFilesAction();
  ASSERT_EQ(Pages().PageCount(), 2u);
  const std::string note = "not compiled for Linux x64 (CompilerIf at main.pb line 2)";
  const int win = RowWhere(
      [](const Row& row) { return row.Cells[kCalls].find("win.pbi") != std::string::npos; });
  ASSERT_GE(win, 0);
  EXPECT_EQ(Current().List->Rows()[win].Cells[kFunction], note);
  // Shaded grey, as ListSourceFiles shades it with the notes.
  const std::vector<std::string> notes = NotCompiledNotes(Model(TargetOs::kLinux), state_.Includes);
  MemoryList expected;
  ListSourceFiles(state_.Includes, expected, &notes);
  EXPECT_EQ(Texts(Current().List->Rows()), Texts(expected.Rows()));
  EXPECT_TRUE(Current().List->Rows() == expected.Rows());
  const Row& winRow = Current().List->Rows()[win];
  const std::optional<Rgb> shade =
      winRow.Background ? winRow.Background : winRow.CellBackground[kFunction];
  ASSERT_TRUE(shade.has_value());
  EXPECT_EQ(shade->r, shade->g);
  EXPECT_EQ(shade->g, shade->b);
  const int lin = RowWhere(
      [](const Row& row) { return row.Cells[kCalls].find("lin.pbi") != std::string::npos; });
  ASSERT_GE(lin, 0);
  EXPECT_EQ(Current().List->Rows()[lin].Cells[kFunction].find("not compiled"), std::string::npos);

  // For Windows the other include is the one not compiled.
  CompileFor(TargetOs::kWindows);
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().List->Rows()[lin].Cells[kFunction],
            "not compiled for Windows x64 (CompilerIf at main.pb line 2)");
  EXPECT_EQ(Current().List->Rows()[win].Cells[kFunction].find("not compiled"), std::string::npos);
}

TEST_F(WindowModelTest, AllProcCallsTakesItsDeclareBlockFromTheModel) {
  WriteProgram();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "before", -1);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  const std::string linux = ReadClipboardThroughXclip();
  // First is called above its definition; Late only in the Windows branch;
  // B's private Inner above its definition, in B's own group.
  EXPECT_NE(linux.find("Declare First()"), std::string::npos) << linux;
  EXPECT_EQ(linux.find("Declare Late()"), std::string::npos) << linux;
  EXPECT_NE(linux.find("; Declares for module B: paste inside \"Module B\" (mods.pbi line 12)"),
            std::string::npos)
      << linux;
  EXPECT_NE(linux.find("Declare Inner()"), std::string::npos) << linux;
  // Public procedures never need one.
  EXPECT_EQ(linux.find("Declare Count()"), std::string::npos) << linux;

  CompileFor(TargetOs::kWindows);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  const std::string windows = ReadClipboardThroughXclip();
  EXPECT_NE(windows.find("Declare First()"), std::string::npos) << windows;
  EXPECT_NE(windows.find("Declare Late()"), std::string::npos) << windows;
}

TEST_F(WindowModelTest, PictureOfAModuleProgramHasOneClusterPerModule) {
  WriteProgram();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  SelectRow(RowWhere([](const Row& row) {
    return row.Cells[kFunction].find("Procedure Main()") != std::string::npos;
  }));
  window_->CallGraphAction();
  GraphWindow* picture = window_->CallGraphWindow();
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->Layout(), nullptr);
  EXPECT_STREQ(gtk_window_get_title(picture->Window()),
               "Call graph: Main() \xE2\x80\x94 for Linux x64");
  const std::string& dot = picture->Drawn().Dot;
  std::size_t subgraphs = 0;
  for (std::size_t at = dot.find("subgraph"); at != std::string::npos;
       at = dot.find("subgraph", at + 1)) {
    ++subgraphs;
  }
  EXPECT_EQ(subgraphs, 2u) << dot;

  // Laid out: one box per module, labelled with its name, around its own
  // procedures only; Main and Helper outside every box.
  const auto& clusters = picture->Layout()->Clusters();
  ASSERT_EQ(clusters.size(), 2u);
  const auto inside = [](const LaidOutCluster& box, const LaidOutNode& node) {
    return node.X > box.Left && node.X < box.Right && node.Y > box.Top && node.Y < box.Bottom;
  };
  std::vector<std::string> names;
  for (const LaidOutCluster& box : clusters) {
    ASSERT_TRUE(box.Label.has_value());
    ASSERT_EQ(box.Label->Lines.size(), 1u);
    names.push_back(box.Label->Lines[0]);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  for (const NodeId id : picture->Drawn().Nodes) {
    const GraphNode& node = picture->Graph().Nodes()[id];
    const LaidOutNode* placed =
        picture->Layout()->Node(ToDisplay(NodeIdText(picture->Graph(), id)));
    ASSERT_NE(placed, nullptr) << node.ProcedureText;
    for (const LaidOutCluster& box : clusters) {
      const bool own = !node.Module.empty() && box.Label->Lines[0] == node.Module;
      EXPECT_EQ(inside(box, *placed), own) << node.ProcedureText << " in " << box.Id;
    }
  }
  // The window draws the boxes behind the nodes, filled grey.
  const RefPtr<GdkPixbuf> drawn = picture->RenderPicture(1.0);
  ASSERT_TRUE(drawn);
  gdk_pixbuf_save(drawn.get(), ShotPath("call-graph-modules.png").c_str(), "png", nullptr, nullptr);
  for (const LaidOutCluster& box : clusters) {
    const int x = static_cast<int>(box.Left) + 3;
    const int y = static_cast<int>(box.Bottom) - 3;
    ASSERT_LT(x, gdk_pixbuf_get_width(drawn.get()));
    ASSERT_LT(y, gdk_pixbuf_get_height(drawn.get()));
    const guchar* pixel = gdk_pixbuf_get_pixels(drawn.get()) +
                          y * gdk_pixbuf_get_rowstride(drawn.get()) +
                          x * gdk_pixbuf_get_n_channels(drawn.get());
    EXPECT_EQ(ColourText(Rgb{pixel[0], pixel[1], pixel[2]}), box.Fill) << box.Id;
  }
  EXPECT_EQ(clusters[0].Fill, "#f4f4f4");

  // Compile for another OS draws the picture again around the same
  // procedure, for that target.
  CompileFor(TargetOs::kWindows);
  EXPECT_STREQ(gtk_window_get_title(picture->Window()),
               "Call graph: Main() \xE2\x80\x94 for Windows x64");
  EXPECT_NE(picture->Drawn().Dot.find("WinOnly"), std::string::npos);
  EXPECT_EQ(picture->Drawn().Dot.find("LinOnly"), std::string::npos);

  // A picture of a procedure that the other target does not compile goes,
  // and the user is told.
  CompileFor(TargetOs::kLinux);
  SelectRow(RowWhere([](const Row& row) {
    return row.Cells[kFunction].find("Procedure LinOnly()") != std::string::npos;
  }));
  window_->CallGraphAction();
  EXPECT_STREQ(gtk_window_get_title(picture->Window()),
               "Call graph: LinOnly() \xE2\x80\x94 for Linux x64");
  std::vector<std::string> messages;
  {
    DialogScript answer(IsMessageBox, ConfirmMessage(&messages));
    CompileFor(TargetOs::kWindows);
  }
  EXPECT_EQ(messages,
            std::vector<std::string>{"PB Zetrolin|Procedure 'LinOnly' not found for Windows x64!"});
  EXPECT_FALSE(picture->Visible());
}

// A project's default target decides what the model compiles: its constant
// #Pro picks one branch. Opened as the .pbp file, or started by the IDE on
// the main source inside the project (PB_TOOL_Project), the window takes it;
// the main source alone leaves #Pro unknown, so both branches count.
TEST_F(WindowModelTest, TheProjectsDefaultTargetDecides) {
  Write("main.pb",
        "CompilerIf #Pro = 1\n  Pro()\nCompilerElse\n  Plain()\nCompilerEndIf\n"
        "Procedure Pro()\nEndProcedure\nProcedure Plain()\nEndProcedure\n");
  const std::string pbp = Write(
      "app.pbp",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<project xmlns=\"http://www.purebasic.com/namespace\" version=\"1.0\" "
      "creator=\"PureBasic 6.10\">\n"
      "  <section name=\"targets\">\n"
      "    <target name=\"Default\" enabled=\"1\" default=\"1\">\n"
      "      <inputfile value=\"main.pb\"/>\n"
      "      <constants>\n        <constant value=\"#Pro=1\" enable=\"1\"/>\n      </constants>\n"
      "    </target>\n  </section>\n</project>\n");
  const std::string mainSource = (folder_ / "main.pb").string();
  struct Case {
    const char* name;
    std::string passed;   // as the IDE or the user passes it
    std::string project;  // PB_TOOL_Project
    bool plainDead;
  } cases[] = {
      {"the project file", pbp, "", true},
      {"the main source in the IDE's project", mainSource, pbp, true},
      {"the main source alone", mainSource, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = AppState();
    state_.Config.PureBasicHome = "/nonexistent/";
    ToolArguments arguments;
    arguments.MainFile = c.passed;
    TakeToolArguments(arguments, c.project, state_);
    Build();
    ASSERT_TRUE(window_->StartUp("("));
    window_->UnreachableAction();
    std::string unreachable;
    for (const Row& row : Current().List->Rows())
      unreachable += row.Cells[kCalls] + " " + row.Cells[kFunction] + "\n";
    EXPECT_EQ(unreachable.find("Plain") != std::string::npos, c.plainDead) << unreachable;
    EXPECT_EQ(unreachable.find("Pro()"), std::string::npos) << unreachable;
    // Another OS keeps the project's constants.
    CompileFor(TargetOs::kWindows);
    // An empty page says why.
    EXPECT_EQ(HeaderText(Current()),
              std::string("Unreachable procedures... \xE2\x80\x94 for Windows x64") +
                  (Current().List->RowCount() == 0 ? " \xE2\x80\x94 nothing is unreachable" : ""));
    EXPECT_EQ(window_->WindowTarget().Constants.count("pro"), c.plainDead ? 1u : 0u);
    window_.reset();
    HandlePending();
  }
}

}  // namespace
}  // namespace pbz
