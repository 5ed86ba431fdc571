// What the GUI tests share: waiting for a condition while the toolkit runs,
// timers, the dialog answerer, readers of lists and the clipboard, and the
// fixture that builds the real window over a scratch folder.
//
// Nothing here waits for a fixed time: every wait ends as soon as its
// condition holds, and fails the test once kWaitMs have passed without it
// (a bound against hangs, generous for a loaded machine, never a timing).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/gtk_main_window.h"
#include "pages/glib_ptr.h"
#include "pages/gtk_page_stack.h"
#include "pages/gtk_ref.h"

namespace pbz {

inline constexpr int kWaitMs = 30000;

// Handles what is pending now (drawing included) without waiting for more.
// Input simulated with gdk_test_simulate_* waits for the X server, so its
// events are among them.
inline void HandlePending() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Calls tick every ms milliseconds from the main loop until tick returns
// false or the Ticker goes out of scope.
class Ticker {
 public:
  Ticker(guint ms, std::function<bool()> tick) : tick_(std::move(tick)) {
    source_ = g_timeout_add(ms, Tick, this);
  }
  ~Ticker() { Stop(); }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  void Stop() {
    if (source_) g_source_remove(std::exchange(source_, 0));
  }
  bool Running() const { return source_ != 0; }

 private:
  static gboolean Tick(gpointer data) {
    auto* self = static_cast<Ticker*>(data);
    if (self->tick_()) return TRUE;
    self->source_ = 0;
    return FALSE;
  }

  std::function<bool()> tick_;
  guint source_ = 0;
};

// Lets the toolkit run until done() holds, for at most ms milliseconds;
// whether it held. The loop sleeps until an event arrives or a short tick
// wakes it to look again (done may wait for something outside the toolkit,
// such as a child process), and handles all that is pending before it looks.
inline bool WaitUntil(const std::function<bool()>& done, int ms = kWaitMs) {
  const gint64 end = g_get_monotonic_time() + gint64{ms} * 1000;
  const Ticker wake(10, [] { return true; });
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    gtk_main_iteration_do(TRUE);
    HandlePending();
  }
  return true;
}

// Sets *flag when the event signal it is connected to is emitted.
inline gboolean RaiseFlag(GtkWidget*, GdkEvent*, gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return FALSE;
}

// One event through the event loop, as any user input would be, handled
// before this returns.
inline void SendEvent() {
  const GdkEventPtr event(gdk_event_new(GDK_NOTHING));
  gdk_event_put(event.get());
  HandlePending();
}

// The toplevel windows that exist now.
inline std::vector<GtkWidget*> Toplevels() {
  const GListPtr windows(gtk_window_list_toplevels());
  std::vector<GtkWidget*> widgets;
  for (GList* item = windows.get(); item; item = item->next) {
    widgets.push_back(GTK_WIDGET(item->data));
  }
  return widgets;
}

template <typename Test>
inline GtkWidget* FindChild(GtkWidget* widget, Test test) {
  if (test(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  const GListPtr children(gtk_container_get_children(GTK_CONTAINER(widget)));
  GtkWidget* found = nullptr;
  for (GList* item = children.get(); item && !found; item = item->next) {
    found = FindChild(GTK_WIDGET(item->data), test);
  }
  return found;
}

inline std::string StringProperty(gpointer object, const char* name) {
  gchar* raw = nullptr;
  g_object_get(object, name, &raw, nullptr);
  const GCharPtr value(raw);
  return value ? value.get() : "";
}

// The text in a string column of a tree model row.
inline std::string ModelText(GtkTreeModel* model, GtkTreeIter* iter, int column) {
  gchar* raw = nullptr;
  gtk_tree_model_get(model, iter, column, &raw, -1);
  const GCharPtr text(raw);
  return text ? text.get() : "";
}

inline TreePathPtr RowPath(int index) {
  return TreePathPtr(gtk_tree_path_new_from_indices(index, -1));
}

// Whether row index of view lies wholly inside the visible rows.
inline bool RowInView(GtkTreeView* view, int index) {
  GdkWindow* rows = gtk_tree_view_get_bin_window(view);
  if (!rows || !gtk_widget_get_mapped(GTK_WIDGET(view))) return false;
  GdkRectangle cell{};
  gtk_tree_view_get_cell_area(view, RowPath(index).get(), nullptr, &cell);
  int width = 0;
  int height = 0;
  gdk_drawable_get_size(rows, &width, &height);
  return cell.height > 0 && cell.y >= 0 && cell.y + cell.height <= height;
}

// Answers modal dialogs from a timer, as a user would. A dialog that is not
// answered in time fails the test and is destroyed, so nothing can hang.
class DialogScript {
 public:
  using Match = std::function<bool(GtkWidget*)>;
  // Returns true once it has answered the dialog (it may need a few ticks).
  using Answer = std::function<bool(GtkWidget*)>;

  DialogScript(Match match, Answer answer, int expected = 1)
      : match_(std::move(match)),
        answer_(std::move(answer)),
        expected_(expected),
        started_(g_get_monotonic_time()),
        ticker_(20, [this] { return Tick(); }) {}
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  int Answered() const { return answered_; }

 private:
  bool Tick() {
    std::vector<GtkWidget*> dialogs;
    for (GtkWidget* widget : Toplevels()) {
      if (GTK_IS_DIALOG(widget) && gtk_widget_get_visible(widget) &&
          !g_object_get_data(G_OBJECT(widget), "pbz-answered") && match_(widget)) {
        dialogs.push_back(widget);
      }
    }
    for (GtkWidget* dialog : dialogs) {
      g_object_set_data(G_OBJECT(dialog), "pbz-answered", nullptr);
      if (answer_(dialog)) {
        g_object_set_data(G_OBJECT(dialog), "pbz-answered", dialog);
        ++answered_;
        started_ = g_get_monotonic_time();
      }
    }
    if (expected_ > 0 && answered_ >= expected_) return false;
    if (g_get_monotonic_time() - started_ > gint64{kWaitMs} * 1000) {
      if (expected_ > 0) {
        ADD_FAILURE() << "dialog not answered in time (" << answered_ << " of " << expected_ << ")";
      }
      for (GtkWidget* dialog : dialogs) gtk_widget_destroy(dialog);
      return false;
    }
    return true;
  }

  Match match_;
  Answer answer_;
  int expected_;
  int answered_ = 0;
  gint64 started_;
  Ticker ticker_;  // last: it calls Tick, which uses the members above
};

inline bool IsMessageBox(GtkWidget* widget) {
  return GTK_IS_MESSAGE_DIALOG(widget);
}
inline bool IsFileChooser(GtkWidget* widget) {
  return GTK_IS_FILE_CHOOSER_DIALOG(widget);
}
inline bool IsAboutBox(GtkWidget* widget) {
  return GTK_IS_ABOUT_DIALOG(widget);
}
inline bool IsInputBox(GtkWidget* widget) {
  return !IsMessageBox(widget) && !IsFileChooser(widget) && !IsAboutBox(widget);
}

inline bool MessageBoxOpen() {
  for (GtkWidget* widget : Toplevels()) {
    if (IsMessageBox(widget) && gtk_widget_get_visible(widget)) return true;
  }
  return false;
}

// Types text into the input box and confirms it; records the text it offered.
inline DialogScript::Answer TypeIntoInputBox(std::string text, std::vector<std::string>* offered) {
  return [text, offered](GtkWidget* dialog) {
    GtkWidget* entry = FindChild(dialog, [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
    if (!entry) return false;
    if (offered) offered->push_back(gtk_entry_get_text(GTK_ENTRY(entry)));
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_widget_activate(entry);  // Return confirms
    return true;
  };
}

// Records a message box's title and text and presses OK.
inline DialogScript::Answer ConfirmMessage(std::vector<std::string>* texts) {
  return [texts](GtkWidget* dialog) {
    if (texts) {
      texts->push_back(std::string(gtk_window_get_title(GTK_WINDOW(dialog))) + "|" +
                       StringProperty(dialog, "text"));
    }
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return true;
  };
}

// Picks path in the file chooser and presses Open once the chooser reports
// it. The pick is made again every 25th tick while the chooser reports
// another file: under load the folder the chooser opened in can finish
// loading after the pick and take it back.
inline DialogScript::Answer ChooseFile(std::string path) {
  return [path, ticks = 0](GtkWidget* dialog) mutable {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    const GCharPtr chosen(gtk_file_chooser_get_filename(chooser));
    if (chosen && path == chosen.get()) {
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      return true;
    }
    if (ticks++ % 25 == 0) gtk_file_chooser_set_filename(chooser, path.c_str());
    return false;
  };
}

// Clicks Stop once from inside the running listing's own event poll (a
// timer fires only there while a listing runs), as soon as the listing is
// running, Stop is enabled and ready() holds: a row count reached, say.
class StopWhen {
 public:
  StopWhen(MainWindow& window, std::function<bool()> ready)
      : window_(window), ready_(std::move(ready)), ticker_(5, [this] { return Tick(); }) {}

  bool Clicked() const { return clicked_; }

 private:
  bool Tick() {
    GtkWidget* stop = window_.Button(ButtonId::kStop);
    if (!window_.ListingRunning() || !gtk_widget_get_sensitive(stop) || !ready_()) return true;
    gtk_button_clicked(GTK_BUTTON(stop));
    clicked_ = true;
    return false;
  }

  MainWindow& window_;
  std::function<bool()> ready_;
  bool clicked_ = false;
  Ticker ticker_;  // last: it calls Tick, which uses the members above
};

// Reads CLIPBOARD through another X client while this process serves it
// (the window keeps handling events meanwhile, as it has to answer xclip).
inline std::string ReadClipboardThroughXclip() {
  const gchar* argv[] = {"xclip", "-selection", "clipboard", "-o", nullptr};
  GPid pid = 0;
  gint out = -1;
  GErrorPtr error;
  if (!g_spawn_async_with_pipes(
          nullptr, const_cast<gchar**>(argv), nullptr,
          GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
          nullptr, nullptr, &pid, nullptr, &out, nullptr, Out(error))) {
    ADD_FAILURE() << "xclip: " << (error ? error->message : "cannot start");
    return {};
  }
  ::fcntl(out, F_SETFL, O_NONBLOCK);
  std::string text;
  bool exited = false;
  bool drained = false;
  WaitUntil([&] {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(out, buffer, sizeof buffer)) > 0) text.append(buffer, got);
    drained = got == 0;
    if (!exited && ::waitpid(pid, nullptr, WNOHANG) == pid) exited = true;
    return exited && drained;
  });
  if (!exited) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "xclip did not end";
  }
  ::close(out);
  g_spawn_close_pid(pid);
  return text;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// --- the lists' right-click menu and real clicks ---------------------------

// A real double click with the left button on the middle of a row, once
// the row has been scrolled into view.
inline void DoubleClickRow(const ResultPage& page, int index) {
  GtkTreeView* view = GTK_TREE_VIEW(page.TreeView);
  const TreePathPtr path = RowPath(index);
  gtk_tree_view_scroll_to_cell(view, path.get(), nullptr, FALSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return RowInView(view, index); })) << "row " << index;
  GdkRectangle cell{};
  gtk_tree_view_get_cell_area(view, path.get(), gtk_tree_view_get_column(view, 1), &cell);
  GdkWindow* bin = gtk_tree_view_get_bin_window(view);
  const int x = cell.x + cell.width / 2;
  const int y = cell.y + cell.height / 2;
  for (int click = 0; click < 2; ++click) {
    gdk_test_simulate_button(bin, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(bin, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
  }
  HandlePending();
}

// The middle of row index of a list, in the coordinates of its row window.
inline GdkPoint RowMiddle(const ResultPage& page, int index) {
  GtkTreeView* view = GTK_TREE_VIEW(page.TreeView);
  GdkRectangle cell{};
  gtk_tree_view_get_cell_area(view, RowPath(index).get(), gtk_tree_view_get_column(view, 1), &cell);
  return {cell.x + cell.width / 2, cell.y + cell.height / 2};
}

// A real click (press and release) of button at x, y of the list's rows.
inline void ClickList(const ResultPage& page, GdkPoint at, guint button, int clicks = 1) {
  GdkWindow* rows = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(page.TreeView));
  for (int click = 0; click < clicks; ++click) {
    gdk_test_simulate_button(rows, at.x, at.y, button, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(rows, at.x, at.y, button, GdkModifierType(0), GDK_BUTTON_RELEASE);
  }
  HandlePending();
}

// A key pressed and released with modifiers, sent to the main window (and
// from there to the focused list, or to the menu while it is up).
inline void PressKey(MainWindow& window, guint keyval,
                     GdkModifierType modifiers = GdkModifierType(0)) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window.Window()));
  gdk_test_simulate_key(target, -1, -1, keyval, modifiers, GDK_KEY_PRESS);
  gdk_test_simulate_key(target, -1, -1, keyval, modifiers, GDK_KEY_RELEASE);
  HandlePending();
}

inline bool MenuUp(const MainWindow& window) {
  GtkWidget* menu = window.ListMenu();
  return gtk_widget_get_mapped(menu) && gtk_widget_get_mapped(gtk_widget_get_toplevel(menu));
}

// The entries the menu shows, in order (hidden ones left out).
inline std::vector<std::string> MenuLabels(const MainWindow& window) {
  std::vector<std::string> labels;
  const GListPtr items(gtk_container_get_children(GTK_CONTAINER(window.ListMenu())));
  for (GList* item = items.get(); item; item = item->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
    labels.push_back(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item->data)))));
  }
  return labels;
}

inline GtkWidget* MenuItem(const MainWindow& window, const std::string& label) {
  GtkWidget* found = nullptr;
  const GListPtr items(gtk_container_get_children(GTK_CONTAINER(window.ListMenu())));
  for (GList* item = items.get(); item && !found; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child && label == gtk_label_get_text(GTK_LABEL(child))) found = GTK_WIDGET(item->data);
  }
  return found;
}

// Runs xdotool with args; false when it did not end well in time.
inline bool RunXdotool(const std::vector<std::string>& args) {
  std::vector<gchar*> argv{const_cast<gchar*>("xdotool")};
  for (const auto& arg : args) argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  GPid pid = 0;
  GErrorPtr error;
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                     &pid, Out(error))) {
    ADD_FAILURE() << "xdotool: " << (error ? error->message : "cannot start");
    return false;
  }
  int status = -1;
  // The window keeps handling events meanwhile, as it would for a user.
  const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  g_spawn_close_pid(pid);
  if (!ended) ADD_FAILURE() << "xdotool did not end";
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A real click on a menu entry, through the X server's input: the pointer
// moves onto the entry (which selects it), the left button goes down and
// up. The menu takes a release as a choice only when it comes well after
// the press that opened the menu; synthetic events carry no time, input
// made by the server does.
inline void ClickMenuItem(GtkWidget* item) {
  GdkWindow* window = GTK_MENU_ITEM(item)->event_window;
  GtkAllocation size{};
  gtk_widget_get_allocation(item, &size);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(window, &x, &y);
  EXPECT_TRUE(RunXdotool({"mousemove", std::to_string(x + size.width / 2),
                          std::to_string(y + size.height / 2), "click", "1"}));
}

// Saves what the screen shows of a window, for a look at it; a failure only
// loses the picture.
inline void SaveWindowShot(GtkWindow* window, const std::string& file) {
  GdkWindow* frame = gtk_widget_get_window(GTK_WIDGET(window));
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gdk_window_get_origin(frame, &x, &y);
  gdk_drawable_get_size(frame, &width, &height);
  const auto shot = RefPtr<GdkPixbuf>::Adopt(gdk_pixbuf_get_from_drawable(
      nullptr, gdk_get_default_root_window(), nullptr, x, y, 0, 0, width, height));
  if (!shot) return;
  gdk_pixbuf_save(shot.get(), file.c_str(), "png", nullptr, nullptr);
}

inline void SaveWindowShot(const MainWindow& window, const std::string& file) {
  SaveWindowShot(window.Window(), file);
}

// Where a test's pictures go: the test's working folder (build/tests under
// CTest), or PBZ_GUI_SHOTS.
inline std::string ShotPath(const std::string& name) {
  const char* shots = g_getenv("PBZ_GUI_SHOTS");
  return std::string(shots ? shots : ".") + "/" + name;
}

// ---------------------------------------------------------------------------

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "pbz_gui_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    state_.Config.PureBasicHome = "/nonexistent/";
    state_.Config.IdeProgramPath = (folder_ / "fake-ide").string();
    std::ofstream(folder_ / "fake-ide") << "#!/bin/sh\n"
                                           "out=\"$(dirname \"$0\")/ide-args\"\n"
                                           "printf '%s\\n' \"$@\" > \"$out.tmp\"\n"
                                           "mv \"$out.tmp\" \"$out\"\n";
    std::filesystem::permissions(folder_ / "fake-ide", std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    window_.reset();
    HandlePending();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Builds the window with services (every program start recorded in
  // started_) and waits until the X server has mapped it and its list has
  // been drawn: the window has seen its first events.
  void Build(ShellServices services = DefaultShellServices()) {
    services.StartProgram =
        [this, start = std::move(services.StartProgram)](const std::vector<std::string>& argv) {
          started_.push_back(argv);
          start(argv);
        };
    window_ = std::make_unique<MainWindow>(state_, std::move(services));
    ASSERT_TRUE(window_->Build());
    // Build only asks for the window to be shown: the X server's answers
    // arrive as events, which nothing has handled yet.
    bool mapped = false;
    bool drawn = false;
    GtkWidget* window = GTK_WIDGET(window_->Window());
    GtkWidget* list = Current().TreeView;
    const gulong onMap = g_signal_connect(window, "map-event", G_CALLBACK(RaiseFlag), &mapped);
    const gulong onExpose = g_signal_connect(list, "expose-event", G_CALLBACK(RaiseFlag), &drawn);
    const bool shown = WaitUntil([&] { return mapped && drawn; });
    g_signal_handler_disconnect(window, onMap);
    g_signal_handler_disconnect(list, onExpose);
    ASSERT_TRUE(shown) << "window not shown";
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // The IDE arguments the fake IDE recorded, once it has recorded them.
  std::vector<std::string> IdeArguments() {
    const std::filesystem::path file = folder_ / "ide-args";
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); })) << "no IDE started";
    std::vector<std::string> args;
    std::istringstream lines(ReadFile(file));
    for (std::string line; std::getline(lines, line);) args.push_back(line);
    std::filesystem::remove(file);
    return args;
  }

  // Right-click at a point of the current list's rows and wait for the menu.
  void OpenMenuAt(GdkPoint at) {
    ClickList(Current(), at, 3);
    ASSERT_TRUE(WaitUntil([&] { return MenuUp(*window_); })) << "no menu";
  }

  // Right-click at the middle of row index (or below the last row when
  // index < 0) and wait for the menu.
  void OpenMenuOn(int index) {
    if (index >= 0) {
      ASSERT_TRUE(WaitUntil([&] { return RowInView(GTK_TREE_VIEW(Current().TreeView), index); }))
          << "row " << index << " not in view";
    }
    GdkPoint at = RowMiddle(Current(), index >= 0 ? index : 0);
    if (index < 0) {
      // Below the last row, once the list has been laid out on its page.
      GdkWindow* rows = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(Current().TreeView));
      const int count = static_cast<int>(Current().List->RowCount());
      const int lastRowEnd = count > 0 ? RowMiddle(Current(), count - 1).y + 20 : 0;
      int width = 0;
      int height = 0;
      ASSERT_TRUE(WaitUntil([&] {
        gdk_drawable_get_size(rows, &width, &height);
        return height - 5 > lastRowEnd;
      })) << "list not laid out";
      at.y = height - 5;
    }
    OpenMenuAt(at);
  }

  void Choose(const std::string& label) {
    GtkWidget* item = MenuItem(*window_, label);
    ASSERT_NE(item, nullptr) << label;
    ClickMenuItem(item);
    ASSERT_TRUE(WaitUntil([&] { return !MenuUp(*window_); })) << label << ": menu still up";
  }

  GtkWidget* Button(ButtonId id) { return window_->Button(id); }
  PageStack& Pages() { return window_->Pages(); }
  ResultPage& Current() { return *window_->Pages().CurrentPage(); }
  std::size_t CurrentIndex() { return window_->Pages().Current().value_or(999); }

  std::filesystem::path folder_;
  AppState state_;
  std::unique_ptr<MainWindow> window_;
  // The argument lists of every program the window started, in order.
  std::vector<std::vector<std::string>> started_;
};

inline std::string ExampleMain() {
  return std::string(PBZ_EXAMPLES) + "/main.pb";
}

// The text above a page's list, as shown.
inline std::string HeaderText(const ResultPage& page) {
  return gtk_label_get_text(GTK_LABEL(page.HeaderLabel));
}

// The page selector's entries, as shown.
inline std::vector<std::string> SelectorEntries(GtkWidget* selector) {
  std::vector<std::string> entries;
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(selector));
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    entries.push_back(ModelText(model, &iter, 0));
  }
  return entries;
}

}  // namespace pbz
