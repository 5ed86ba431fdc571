// The call graph from the window: the right-click menu's three entries,
// callees pages walked down by double clicks, the callers tree read back
// from the X server's clipboard, and the picture window drawn by Graphviz:
// its node places checked against its own pixels, re-centred by a real
// double click on a node, saved through the real file chooser.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/graphviz_layout.h"
#include "app/gtk_graph_window.h"
#include "app/gtk_main_window.h"
#include "calls/all_calls.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/graph_export.h"
#include "graph/reachability.h"
#include "pages/glib_ptr.h"
#include "pages/gtk_page_stack.h"
#include "pages/gtk_ref.h"
#include "pages/memory_pages.h"
#include "pages/page_actions.h"
#include "scan/source_set.h"
#include "window_fixture.h"

namespace pbz {
namespace {

namespace fs = std::filesystem;

// A row as the list store holds it: the five texts and the row's background.
std::string StoreRow(GtkTreeModel* model, GtkTreeIter* iter) {
  std::string text;
  for (int k = 0; k < static_cast<int>(kColumnCount); ++k) {
    text += ModelText(model, iter, kStoreText + k) + "|";
  }
  return text + ModelText(model, iter, kStoreRowBackground);
}

std::vector<std::string> Shown(const ResultPage& page) {
  std::vector<std::string> rows;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(page.TreeView));
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    rows.push_back(StoreRow(model, &iter));
  }
  return rows;
}

std::vector<std::string> AsShown(const std::vector<Row>& rows) {
  std::vector<std::string> shown;
  for (const Row& row : rows) {
    std::string text;
    for (const std::string& cell : row.Cells) text += ToDisplay(cell) + "|";
    shown.push_back(text + (row.Background ? ColourText(*row.Background) : ""));
  }
  return shown;
}

// "#rrggbb" of a pixel of a picture.
std::string PixelAt(GdkPixbuf* picture, int x, int y) {
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const guchar* pixel =
      gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) + x * channels;
  return ColourText(Rgb{pixel[0], pixel[1], pixel[2]});
}

bool Dark(const std::string& colour) {
  const auto channel = [&](int at) { return std::stoi(colour.substr(at, 2), nullptr, 16); };
  return channel(1) + channel(3) + channel(5) < 3 * 96;
}

// A real double click of the left button at a point of a window.
void DoubleClickAt(GdkWindow* window, int x, int y) {
  for (int click = 0; click < 2; ++click) {
    gdk_test_simulate_button(window, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(window, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
  }
  HandlePending();
}

// Names the file in the save dialog (its folder and its name typed in the
// name field), picks the filter named filterName when given, and presses
// Save once the dialog reports the file.
DialogScript::Answer SaveAs(fs::path path, std::string filterName = "") {
  return [path, filterName, ticks = 0](GtkWidget* dialog) mutable {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    const GCharPtr chosen(gtk_file_chooser_get_filename(chooser));
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    const bool filterOk =
        filterName.empty() || (filter && filterName == gtk_file_filter_get_name(filter));
    if (chosen && path == chosen.get() && filterOk) {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      return true;
    }
    if (ticks++ % 25 == 0) {
      gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
      const GSListPtr filters(gtk_file_chooser_list_filters(chooser));
      for (GSList* item = filters.get(); item; item = item->next) {
        auto* each = static_cast<GtkFileFilter*>(item->data);
        if (filterName == gtk_file_filter_get_name(each))
          gtk_file_chooser_set_filter(chooser, each);
      }
    }
    return false;
  };
}

class CallGraphTest : public WindowTest {
 public:
  std::string WriteFile(const std::string& name, const std::string& text) {
    return Write(name, text);
  }

 protected:
  // The first row of the current page whose "(in) Function" cell holds text
  // (or, with calls set, whose "Calls" cell does).
  int RowWith(const std::string& text, bool calls = false) {
    const auto& rows = Current().List->Rows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      if (rows[k].Cells[calls ? kCalls : kFunction].find(text) != std::string::npos) {
        return static_cast<int>(k);
      }
    }
    return -1;
  }

  // The graph as the window's own sources give it, for expected values.
  CallGraph ReferenceGraph() {
    RunToEnd run;
    std::optional<CallGraph> graph = BuildCallGraph(state_.Sources, run);
    EXPECT_TRUE(graph);
    return graph ? std::move(*graph) : CallGraph();
  }

  // The callees rows of a word as the core lists them.
  std::vector<Row> CoreCallees(const std::string& word) {
    MemoryPages pages;
    pages.OpenResultPage("", "Procedures");
    RunToEnd run;
    ShowProcedureCallees(word, state_.Sources, pages, run);
    return pages.CurrentPage()->List.Rows();
  }

  NodeId NodeNamed(const CallGraph& graph, const std::string& word) {
    const std::vector<NodeId> nodes = graph.NodesNamed(word);
    EXPECT_FALSE(nodes.empty()) << word;
    return nodes.empty() ? kMainCodeNode : nodes.front();
  }

  // Scrolls row index into view, right-clicks it and waits for the menu. The
  // click is put in the main window's event queue rather than sent through
  // the X server: the call graph window may lie over the list, and the
  // server would give a pointer there to that window (no window manager
  // moves it aside here). Each such menu is closed by a real click on an
  // entry (Choose).
  void OpenMenuOnRow(int index) {
    GtkTreeView* view = GTK_TREE_VIEW(Current().TreeView);
    gtk_tree_view_scroll_to_cell(view, RowPath(index).get(), nullptr, FALSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return RowInView(view, index); })) << "row " << index;
    PutRightClick(RowMiddle(Current(), index));
    ASSERT_TRUE(WaitUntil([&] { return MenuUp(*window_); })) << "no menu";
  }

  void PutRightClick(GdkPoint at) {
    GtkTreeView* view = GTK_TREE_VIEW(Current().TreeView);
    const GdkEventPtr press(gdk_event_new(GDK_BUTTON_PRESS));
    GdkWindow* rows = gtk_tree_view_get_bin_window(view);
    press->button.window = GDK_WINDOW(g_object_ref(rows));
    press->button.send_event = TRUE;
    press->button.time = GDK_CURRENT_TIME;
    press->button.x = at.x;
    press->button.y = at.y;
    press->button.button = 3;
    press->button.device = gdk_device_get_core_pointer();
    gdk_event_put(press.get());
    HandlePending();
    // The button goes up again where it went down, as the user lets go.
    const GdkEventPtr release(gdk_event_copy(press.get()));
    release->button.type = GDK_BUTTON_RELEASE;
    gdk_event_put(release.get());
    HandlePending();
  }

  void MenuOnRow(int index, const std::string& label) {
    ASSERT_GE(index, 0) << label;
    OpenMenuOnRow(index);
    Choose(label);
  }

  // The picture window, once the X server has mapped it and drawn its
  // picture after this call.
  GraphWindow& ShownPicture() {
    GraphWindow* picture = window_->CallGraphWindow();
    EXPECT_NE(picture, nullptr) << "no call graph window";
    if (!picture) throw std::runtime_error("no call graph window");
    GtkWidget* image = picture->PictureArea();
    EXPECT_TRUE(WaitUntil([&] { return gtk_widget_get_mapped(image) != FALSE; })) << "not mapped";
    bool drawn = false;
    const gulong onExpose = g_signal_connect(image, "expose-event", G_CALLBACK(RaiseFlag), &drawn);
    gtk_widget_queue_draw(image);
    EXPECT_TRUE(WaitUntil([&] { return drawn; })) << "picture not drawn";
    g_signal_handler_disconnect(image, onExpose);
    return *picture;
  }
};

// ---------------------------------------------------------------------------

TEST_F(CallGraphTest, MenuEntriesNeedARowInsideAProcedure) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  // The entries name the row's procedure; on a row that names none they
  // keep their plain words, greyed out.
  const auto expectEntries = [&](const char* procedure) {
    const bool sensitive = procedure != nullptr;
    const std::string name = sensitive ? procedure : "";
    const std::vector<std::string> graphEntries =
        sensitive
            ? std::vector<std::string>{"Callees of " + name, "Copy call tree of " + name,
                                       "Call graph of " + name + "...", "Why is " + name + " used?"}
            : std::vector<std::string>{"Callees of this procedure", "Copy call tree",
                                       "Call graph...", "Why is this procedure used?"};
    for (const std::string& label : graphEntries) {
      GtkWidget* item = MenuItem(*window_, label);
      ASSERT_NE(item, nullptr) << label;
      EXPECT_EQ(gtk_widget_get_sensitive(item) != FALSE, sensitive) << label;
    }
    EXPECT_TRUE(gtk_widget_get_sensitive(MenuItem(*window_, "Source files")));
    EXPECT_TRUE(gtk_widget_get_sensitive(MenuItem(*window_, "Unreachable procedures")));
    PressKey(*window_, GDK_KEY_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !MenuUp(*window_); }));
  };

  struct Case {
    const char* name;
    std::function<void()> open;  // opens the page, nothing when it is open
    std::function<int()> row;    // the row right-clicked; -1 below the rows
    const char* procedure;       // the row's procedure; nullptr for none
  };
  const std::vector<Case> cases = {
      {"a procedure's definition", [] {}, [&] { return RowWith("Procedure.i Main()"); }, "Main"},
      {"below the rows, nothing selected",
       [&] {
         gtk_tree_selection_unselect_all(
             gtk_tree_view_get_selection(GTK_TREE_VIEW(Current().TreeView)));
       },
       [] { return -1; }, nullptr},
      {"a header row of All Proc-Calls",
       [&] { gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls))); },
       [&] { return RowWith("Procedure.i HandleEvent(Event.i)", true); }, "HandleEvent"},
      {"a call inside a procedure on All Proc-Calls", [] {},
       [&] { return RowWith("Procedure.i Main()"); }, "Main"},
      {"a separator row on All Proc-Calls", [] {}, [] { return 2; }, nullptr},
      {"a call in the main code on All Proc-Calls", [] {},
       [&] { return RowWith("End Main()", true); }, nullptr},
      {"an include statement", [&] { window_->SourceFilesAction(); }, [] { return 1; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    const int row = c.row();
    // Clicks through the X server here: no call graph window is open.
    if (row != -1) {
      ASSERT_GE(row, 0);
      GtkTreeView* view = GTK_TREE_VIEW(Current().TreeView);
      gtk_tree_view_scroll_to_cell(view, RowPath(row).get(), nullptr, FALSE, 0, 0);
    }
    OpenMenuOn(row);
    expectEntries(c.procedure);
  }
  EXPECT_EQ(Pages().PageCount(), 3u);  // the menu opened no page
}

TEST_F(CallGraphTest, CalleesPagesWalkDownByDoubleClicksAndBack) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  MenuOnRow(RowWith("Procedure.i Main()"), "Callees of Main");
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Kind, "Callees: ");
  EXPECT_EQ(Current().Title, "Main()");
  EXPECT_EQ(HeaderText(Current()), "Callees: Main()... \xE2\x80\x94 for Linux x64");
  EXPECT_FALSE(gtk_widget_get_visible(Pages().Page(0).Container));
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "Callees: Main("}));
  EXPECT_EQ(Shown(Current()), AsShown(CoreCallees("Main()")));
  EXPECT_FALSE(gtk_widget_get_sensitive(Button(ButtonId::kStop)));
  // Written out: the call of FillContactList in Main, with its definition.
  const int fill = RowWith("Procedure FillContactList()");
  ASSERT_GE(fill, 0);
  EXPECT_EQ(Current().List->Rows()[fill].Cells[kLine], "36");
  EXPECT_EQ(Current().List->Rows()[fill].Cells[kFunction], "    51 Procedure FillContactList()");
  EXPECT_EQ(Current().List->Rows()[fill].Cells[kFile], "main.pb");

  // Jump to Line goes to the call.
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(Current().TreeView), RowPath(fill).get(), nullptr, FALSE);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  EXPECT_EQ(IdeArguments(), (std::vector<std::string>{ExampleMain(), "-l", "36"}));

  // Down: the callees of FillContactList, then of FormatContact.
  DoubleClickRow(Current(), fill);
  ASSERT_EQ(Pages().PageCount(), 3u);
  EXPECT_EQ(HeaderText(Current()), "Callees: FillContactList()... \xE2\x80\x94 for Linux x64");
  EXPECT_EQ(Shown(Current()), AsShown(CoreCallees("FillContactList()")));
  DoubleClickRow(Current(), RowWith("Procedure.s FormatContact(Name.s, Phone.s)"));
  ASSERT_EQ(Pages().PageCount(), 4u);
  EXPECT_EQ(Current().Kind, "Callees: ");
  EXPECT_EQ(HeaderText(Current()),
            "Callees: FormatContact(Name.s, Phone.s)... \xE2\x80\x94 for Linux x64");
  EXPECT_EQ(Shown(Current()), AsShown(CoreCallees("FormatContact")));
  ASSERT_GE(RowWith("Procedure.s FormatPhone(Phone.s)"), 0);
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "Callees: Main(", "Callees: FillContactList(",
                                      "Callees: FormatContact("}));

  // A separator row leads nowhere.
  DoubleClickRow(Current(), 0);
  EXPECT_EQ(Pages().PageCount(), 4u);

  // Back, page by page.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  ASSERT_EQ(Pages().PageCount(), 3u);
  EXPECT_EQ(HeaderText(Current()), "Callees: FillContactList()... \xE2\x80\x94 for Linux x64");
  EXPECT_TRUE(gtk_widget_get_visible(Current().Container));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(HeaderText(Current()), "Callees: Main()... \xE2\x80\x94 for Linux x64");
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "Callees: Main("}));

  // The calls page of the same procedure is another page, and walks up.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  DoubleClickRow(Current(), RowWith("Procedure FillContactList()"));
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Kind, "Proc: ");
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "FillContactList("}));
}

TEST_F(CallGraphTest, CopyCallTreePutsTheCallersOnTheClipboard) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "before", -1);
  MenuOnRow(RowWith("Procedure.s FormatPhone(Phone.s)"), "Copy call tree of FormatPhone");
  const CallGraph graph = ReferenceGraph();
  const std::string expected = CallTreeText(
      graph, CallTree(graph, graph.NodesNamed("FormatPhone"), TreeDirection::kCallers, 3));
  const std::string copied = ReadClipboardThroughXclip();
  EXPECT_EQ(copied, ToDisplayByLine(expected));
  // Written out: the root, a caller two levels up, and the cut below them.
  EXPECT_EQ(copied.rfind("FormatPhone(Phone.s)  ", 0), 0u) << copied;
  EXPECT_NE(copied.find("\n    FillContactList()  "), std::string::npos) << copied;
  EXPECT_NE(copied.find("\n      Main()  "), std::string::npos) << copied;
  EXPECT_EQ(copied.find("\n        "), std::string::npos) << "deeper than three levels";
  EXPECT_EQ(Pages().PageCount(), 1u);
  EXPECT_FALSE(gtk_widget_get_sensitive(Button(ButtonId::kStop)));

  // From a call row: the procedure the call lies in.
  window_->AllProcedureCallsAction();
  MenuOnRow(RowWith("Procedure.i LoadContacts(FileName.s)"), "Copy call tree of LoadContacts");
  EXPECT_EQ(ReadClipboardThroughXclip().rfind("LoadContacts(FileName.s)  ", 0), 0u);
}

TEST_F(CallGraphTest, PictureWindowDrawsRecentresSavesAndCloses) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  EXPECT_EQ(window_->CallGraphWindow(), nullptr);
  MenuOnRow(RowWith("Procedure.s FormatPhone(Phone.s)"), "Call graph of FormatPhone...");
  GraphWindow& picture = ShownPicture();
  EXPECT_TRUE(picture.Visible());
  EXPECT_EQ(Pages().PageCount(), 1u);
  EXPECT_FALSE(gtk_widget_get_sensitive(Button(ButtonId::kStop)));
  SaveWindowShot(picture.Window(), ShotPath("callgraph-window.png"));

  const CallGraph graph = ReferenceGraph();
  const NodeId formatPhone = NodeNamed(graph, "FormatPhone");
  EXPECT_EQ(picture.Centre(), formatPhone);
  EXPECT_STREQ(gtk_window_get_title(picture.Window()),
               "Call graph: FormatPhone(Phone.s) \xE2\x80\x94 for Linux x64");
  EXPECT_EQ(picture.Drawn().Nodes, DrawNeighbourhood(graph, formatPhone).Nodes);
  EXPECT_EQ(picture.Drawn().Dot, DrawNeighbourhood(graph, formatPhone).Dot);

  // Every drawn node is where the layout says: its frame is dark just at
  // the edge, and inside it is filled with its colour (the centre blue,
  // never-called procedures orange, the others white).
  const GraphvizLayout* layout = picture.Layout();
  ASSERT_NE(layout, nullptr);
  const RefPtr<GdkPixbuf> rendered = picture.RenderPicture(1.0);
  GdkPixbuf* full = rendered.get();
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(full), layout->Width());
  EXPECT_EQ(gdk_pixbuf_get_height(full), layout->Height());
  ASSERT_EQ(layout->Nodes().size(), picture.Drawn().Nodes.size());
  std::set<std::string> fills;
  for (const LaidOutNode& node : layout->Nodes()) {
    SCOPED_TRACE(node.Id);
    const std::optional<NodeId> id = picture.NodeAt(node.X, node.Y);
    ASSERT_TRUE(id);
    EXPECT_EQ(NodeIdText(graph, *id), node.Id);
    const int y = static_cast<int>(node.Y);
    const int left = static_cast<int>(node.X - node.Width / 2 + 0.5);
    bool frame = false;
    for (int x = left - 2; x <= left + 2; ++x) frame = frame || Dark(PixelAt(full, x, y));
    EXPECT_TRUE(frame);
    const std::string fill = PixelAt(full, left + 5, y);
    fills.insert(fill);
    if (*id == formatPhone) {
      EXPECT_EQ(fill, "#aad2ff");
    } else if (*id != kMainCodeNode && graph.CallCount(*id) == 0) {
      EXPECT_EQ(fill, ColourText(kNeverCalledOrange));
    }
  }
  EXPECT_EQ(fills, (std::set<std::string>{"#aad2ff", "#ffffff", ColourText(kNeverCalledOrange)}));
  EXPECT_EQ(picture.NodeAt(1, 1), std::nullopt);

  // Zoom: fitted to the window, never enlarged; 100% and back. The area
  // holds the picture at its zoom and is at least as large as the view,
  // with the picture in its middle.
  const double fitted = picture.Zoom();
  EXPECT_LE(fitted, 1.0);
  const auto expectShownAt = [&](double zoom) {
    guint width = 0;
    gtk_layout_get_size(GTK_LAYOUT(picture.PictureArea()), &width, nullptr);
    GtkAllocation view{};
    gtk_widget_get_allocation(picture.PictureArea(), &view);
    const double drawn = layout->Width() * zoom;
    EXPECT_NEAR(width, std::max(drawn, static_cast<double>(view.width)), 1.0);
    EXPECT_NEAR(picture.OffsetX(), std::max(0.0, (view.width - drawn) / 2), 1.0);
  };
  gtk_button_clicked(GTK_BUTTON(picture.ActualSizeButton()));
  EXPECT_EQ(picture.Zoom(), 1.0);
  expectShownAt(1.0);
  gtk_button_clicked(GTK_BUTTON(picture.FitButton()));
  EXPECT_EQ(picture.Zoom(), fitted);
  expectShownAt(fitted);

  // A real double click on FormatContact, where the zoomed picture shows it.
  const NodeId formatContact = NodeNamed(graph, "FormatContact");
  const std::string contactId = NodeIdText(graph, formatContact);
  const auto placed = std::find_if(layout->Nodes().begin(), layout->Nodes().end(),
                                   [&](const LaidOutNode& node) { return node.Id == contactId; });
  ASSERT_NE(placed, layout->Nodes().end());
  GdkWindow* area = picture.PictureWindow();
  DoubleClickAt(area, static_cast<int>(picture.OffsetX() + placed->X * picture.Zoom()),
                static_cast<int>(picture.OffsetY() + placed->Y * picture.Zoom()));
  ASSERT_TRUE(WaitUntil([&] { return picture.Centre() == formatContact; })) << "not re-centred";
  EXPECT_STREQ(gtk_window_get_title(picture.Window()),
               "Call graph: FormatContact(Name.s, Phone.s) \xE2\x80\x94 for Linux x64");
  EXPECT_EQ(picture.Drawn().Nodes, DrawNeighbourhood(graph, formatContact).Nodes);
  // Off the nodes: nothing happens.
  DoubleClickAt(area, 1, 1);
  EXPECT_EQ(picture.Centre(), formatContact);

  // Save as: the format by the name's extension, else by the filter; only
  // the files named appear in the folder.
  const fs::path saved = folder_ / "saved";
  fs::create_directories(saved);
  struct SaveCase {
    const char* name;
    const char* filter;
    const char* starts;
  } saves[] = {
      {"graph.png", "", "\x89PNG\r\n\x1a\n"},
      {"graph.svg", "", "<?xml"},
      {"Graph.SVG", "PNG image (*.png)", "<?xml"},
      {"plain", "SVG image (*.svg)", "<?xml"},
      {"plain-png", "PNG image (*.png)", "\x89PNG\r\n\x1a\n"},
  };
  std::set<std::string> written;
  for (const SaveCase& c : saves) {
    SCOPED_TRACE(c.name);
    {
      DialogScript save(IsFileChooser, SaveAs(saved / c.name, c.filter));
      gtk_button_clicked(GTK_BUTTON(picture.SaveButton()));
      EXPECT_EQ(save.Answered(), 1);
    }
    written.insert(c.name);
    const std::string bytes = ReadFile(saved / c.name);
    EXPECT_EQ(bytes.rfind(c.starts, 0), 0u) << bytes.substr(0, 40);
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(saved)) {
      present.insert(entry.path().filename().string());
    }
    EXPECT_EQ(present, written);
  }
  // A name that exists: the chooser asks first, Replace writes it anew.
  std::ofstream(saved / "graph.png", std::ios::trunc) << "old";
  {
    std::vector<std::string> asked;
    DialogScript replace(IsMessageBox, [&asked](GtkWidget* dialog) {
      asked.push_back(StringProperty(dialog, "text"));
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      return true;
    });
    DialogScript save(IsFileChooser, SaveAs(saved / "graph.png"));
    gtk_button_clicked(GTK_BUTTON(picture.SaveButton()));
    EXPECT_EQ(save.Answered(), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("graph.png"), std::string::npos) << asked[0];
  }
  EXPECT_EQ(ReadFile(saved / "graph.png").rfind("\x89PNG", 0), 0u);
  // The PNG is the picture shown at 100%.
  GErrorPtr error;
  const auto loaded =
      RefPtr<GdkPixbuf>::Adopt(gdk_pixbuf_new_from_file((saved / "graph.png").c_str(), Out(error)));
  ASSERT_TRUE(loaded) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(loaded.get()), picture.Layout()->Width());
  EXPECT_NE(ReadFile(saved / "graph.svg").find("FormatContact(Name.s, Phone.s)"),
            std::string::npos);

  // Opened again from another row: the same window, another centre.
  GtkWindow* shown = picture.Window();
  MenuOnRow(RowWith("Procedure.i Main()"), "Call graph of Main...");
  GraphWindow& again = ShownPicture();
  EXPECT_EQ(&again, &picture);
  EXPECT_EQ(again.Window(), shown);
  EXPECT_EQ(again.Centre(), NodeNamed(graph, "Main"));

  // Closing it only hides it; Open in the main window closes it for good.
  GdkEventPtr close(gdk_event_new(GDK_DELETE));
  close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(shown))));
  gtk_main_do_event(close.get());
  EXPECT_FALSE(again.Visible());
  MenuOnRow(RowWith("Procedure.i Main()"), "Call graph of Main...");
  EXPECT_TRUE(ShownPicture().Visible());
  // Destroyed from outside (its X window killed, say): built anew.
  gtk_widget_destroy(GTK_WIDGET(again.Window()));
  HandlePending();
  EXPECT_FALSE(again.Visible());
  EXPECT_EQ(again.PictureWindow(), nullptr);
  MenuOnRow(RowWith("Procedure.i Main()"), "Call graph of Main...");
  EXPECT_EQ(&ShownPicture(), &again);
  EXPECT_TRUE(again.Visible());
  EXPECT_NE(again.PictureWindow(), nullptr);
  const std::string other = Write("other.pb", "Procedure Solo()\nEndProcedure\nSolo()\n");
  {
    DialogScript choose(IsFileChooser, ChooseFile(other));
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kOpen)));
    EXPECT_EQ(choose.Answered(), 1);
  }
  EXPECT_EQ(window_->CallGraphWindow(), nullptr);
  for (GtkWidget* toplevel : Toplevels()) {
    const gchar* title = gtk_window_get_title(GTK_WINDOW(toplevel));
    EXPECT_FALSE(gtk_widget_get_visible(toplevel) && title &&
                 std::string(title).rfind("Call graph", 0) == 0)
        << title;
  }
  MenuOnRow(0, "Call graph of Solo...");
  EXPECT_EQ(ShownPicture().Centre(), 1u);
}

TEST_F(CallGraphTest, UnreachableAndWhyPages) {
  state_.MainFile = ExampleMain();
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  const CallGraph graph = ReferenceGraph();

  // From below the rows: the page needs no procedure.
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(Current().TreeView)));
  OpenMenuOn(-1);
  Choose("Unreachable procedures");
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Title, "Unreachable procedures");
  EXPECT_EQ(HeaderText(Current()), "Unreachable procedures... \xE2\x80\x94 for Linux x64");
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "Unreachable procedures("}));
  MemoryList unreachable;
  ListUnreachable(graph, unreachable);
  EXPECT_EQ(Shown(Current()), AsShown(unreachable.Rows()));
  // Written out: the example's one procedure never called, in orange.
  ASSERT_EQ(Shown(Current()).size(), 1u);
  const Row& lonely = Current().List->Rows()[0];
  EXPECT_EQ(lonely.Cells[kFunction],
            "Procedure.s FormatPhoneInternational(Phone.s, CountryCode.s = \"+49\")");
  EXPECT_EQ(Shown(Current())[0].substr(Shown(Current())[0].rfind('|') + 1),
            ColourText(kNeverCalledOrange));
  // A place to jump to, and a procedure to follow up to its calls.
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(Current().TreeView), RowPath(0).get(), nullptr, FALSE);
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
  const auto format = FindSourceByFileName(state_.Sources, "format.pbi");
  ASSERT_TRUE(format);
  EXPECT_EQ(IdeArguments(), (std::vector<std::string>{*format, "-l", "13"}));
  DoubleClickRow(Current(), 0);
  ASSERT_EQ(Pages().PageCount(), 3u);
  EXPECT_EQ(Current().Kind, "Proc: ");
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));

  // Why FormatPhone is used: the chain from the root down to it.
  MenuOnRow(RowWith("Procedure.s FormatPhone(Phone.s)"), "Why is FormatPhone used?");
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Kind, "Why: ");
  EXPECT_EQ(HeaderText(Current()), "Why: FormatPhone(Phone.s)... \xE2\x80\x94 for Linux x64");
  EXPECT_EQ(SelectorEntries(window_->Selector()),
            (std::vector<std::string>{"Procedures(", "Why: FormatPhone("}));
  MemoryList why;
  ListWhy(graph, state_.Sources, graph.NodesNamed("FormatPhone"), why);
  EXPECT_EQ(Shown(Current()), AsShown(why.Rows()));
  EXPECT_FALSE(gtk_widget_get_sensitive(Button(ButtonId::kStop)));
  // Every row of the chain is a place to jump to.
  const auto& rows = Current().List->Rows();
  ASSERT_GE(rows.size(), 3u);
  for (std::size_t k = 1; k < rows.size(); ++k) {
    SCOPED_TRACE(rows[k].Cells[kCalls]);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(Current().TreeView), RowPath(static_cast<int>(k)).get(),
                             nullptr, FALSE);
    gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kJumpToLine)));
    const auto path = FindSourceByFileName(state_.Sources, rows[k].Cells[kFile]);
    ASSERT_TRUE(path);
    EXPECT_EQ(IdeArguments(), (std::vector<std::string>{*path, "-l", rows[k].Cells[kLine]}));
  }
  EXPECT_EQ(rows.back().Cells[kCalls], "ProcedureReturn Name + #LF$ + FormatPhone(Phone)");
  EXPECT_EQ(rows.back().Cells[kFile], "format.pbi");
}

// A program large enough that the scan polls many times before its end:
// Target in the main file, then procedures P0, P1, ... in include files,
// each calling Target and the procedure before it on each of its lines.
std::string WriteLargeProgram(CallGraphTest& test, int files, int perFile, int lines) {
  std::string main = "Procedure Target()\nEndProcedure\n";
  for (int file = 0; file < files; ++file) {
    std::string text;
    for (int k = file * perFile; k < (file + 1) * perFile; ++k) {
      text += "Procedure P" + std::to_string(k) + "()\n";
      const std::string call = k == 0 ? std::string("1") : "P" + std::to_string(k - 1) + "()";
      for (int line = 0; line < lines; ++line) text += "  Target() : x = " + call + "\n";
      text += "EndProcedure\n";
    }
    const std::string name = "lib" + std::to_string(file) + ".pbi";
    test.WriteFile(name, text);
    main += "XIncludeFile \"" + name + "\"\n";
  }
  return test.WriteFile("large.pb", main);
}

TEST_F(CallGraphTest, StopDuringTheCallGraphScans) {
  state_.MainFile = WriteLargeProgram(*this, 40, 500, 10);
  Build();
  ASSERT_TRUE(window_->StartUp("("));
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(Current().TreeView), RowPath(5).get(), nullptr, FALSE);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "before", -1);

  struct Case {
    const char* name;
    void (MainWindow::*action)();
    // The page a stopped scan leaves, as a stopped calls listing leaves its
    // page; nullptr for none.
    const char* kind;
    const char* title;
  } cases[] = {
      {"callees", &MainWindow::CalleesAction, "Callees: ", "P4()"},
      {"call tree", &MainWindow::CopyCallTreeAction, nullptr, nullptr},
      {"picture", &MainWindow::CallGraphAction, nullptr, nullptr},
      {"why", &MainWindow::WhyAction, "Why: ", "P4()"},
      {"unreachable", &MainWindow::UnreachableAction, "", "Unreachable procedures"},
      // The page is titled by what the model resolves: none when stopped.
      {"references", &MainWindow::ReferencesAction, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> messages;
    {
      DialogScript abort(IsMessageBox, ConfirmMessage(&messages));
      StopWhen stop(*window_, [] { return true; });
      (window_.get()->*c.action)();
      EXPECT_TRUE(stop.Clicked());
    }
    EXPECT_EQ(messages, std::vector<std::string>{"PB Zetrolin|Abbruch!"});
    EXPECT_FALSE(window_->ListingRunning());
    ASSERT_EQ(Pages().PageCount(), c.kind ? 2u : 1u);
    // As after a stopped calls listing, Stop stays enabled.
    EXPECT_TRUE(gtk_widget_get_sensitive(Button(ButtonId::kStop)));
    if (c.kind) {
      EXPECT_EQ(Current().Kind, c.kind);
      EXPECT_EQ(Current().Title, c.title);
      EXPECT_EQ(Current().List->RowCount(), 0u);
      gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
      gtk_tree_view_set_cursor(GTK_TREE_VIEW(Current().TreeView), RowPath(5).get(), nullptr, FALSE);
    }
  }
  EXPECT_EQ(ReadClipboardThroughXclip(), "before");
  EXPECT_EQ(window_->CallGraphWindow(), nullptr);

  // Run to its end, the callees page lists the calls of P4: a separator,
  // then Target and P3 on each of its ten lines.
  window_->CalleesAction();
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().List->RowCount(), 21u);
  EXPECT_FALSE(gtk_widget_get_sensitive(Button(ButtonId::kStop)));
}

}  // namespace
}  // namespace pbz
