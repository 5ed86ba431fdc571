/*
 * Runs the main window: a GtkFixed holding six toolbar buttons, a page selector, an optional logo
 * and a PageStack of result lists, with a context menu built from two tables plus a "Compile for"
 * radio submenu. Each user action checks busy_ and windowGone_; listings run inside a BusyScope
 * and call back ScanStarted, AbortCheck and KeepAlive, which pump GTK events in throttled, bounded
 * polls so Stop and other clicks are handled while a scan runs. LoadMainFile rebuilds the sources,
 * includes, procedure list and target in AppState and target_, and ModelFor hands the target and
 * includes to the model-based listings. The call graph window is created on first use and redrawn
 * when the target changes. Destroy and delete only set flags that RunEventLoop and running
 * listings read.
 */
#include "app/gtk_main_window.h"

#include <gdk/gdkkeysyms.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "app/gtk_about.h"
#include "app/gtk_dialogs.h"
#include "app/gtk_logo.h"
#include "core/printed_text.h"
#include "core/text.h"
#include "model/model_listings.h"
#include "pages/glib_ptr.h"
#include "pages/guarded_call.h"
#include "pages/page_actions.h"
#include "scan/project_file.h"
#include "scan/source_files.h"

namespace pbz {

namespace {

// The title of the window and of the dialogs DefaultShellServices opens.
constexpr const char* kTitle = "PB Zetrolin";
// The window's default size, and the size InnerSize reports before a window exists.
constexpr int kInitialWidth = 1000;
constexpr int kInitialHeight = 610;
// How often a running listing lets the toolkit draw and take clicks.
constexpr std::int64_t kPollMicroseconds = 30000;
// Lines between two clock reads in AbortCheck.
constexpr std::uint32_t kLinesPerClockRead = 16;
// Bound on the events handled in one poll, so a flood cannot stall a scan.
constexpr int kMaxEventsPerPoll = 1000;

// Where each toolbar button sits in the GtkFixed, in pixels, with its stock image and tooltip.
struct ButtonLayout {
  const char* label;
  int x, y, width, height;
  const char* stock;
  const char* tooltip;  // UTF-8; nullptr for none
};

// Indexed by k alongside buttons_ in Build.
const ButtonLayout kButtons[kButtonCount] = {
    {"Open", 5, 2, 80, 28, GTK_STOCK_OPEN,
     "L\xC3\xB6scht vorherige Liste und \xC3\xB6"
     "ffnet neue Hauptdatei..."},
    {"Back", 90, 2, 80, 28, GTK_STOCK_GO_BACK,
     "Zeigt vorherige und schlie\xC3\x9Ft aktuelle Liste"},
    {"Jump to Line", 175, 2, 110, 28, GTK_STOCK_JUMP_TO,
     "\xC3\x96"
     "ffnet bei Bedarf den PureBasic-Editor und setzt Cursor auf Zeile der akt. "
     "Selektion..."},
    {"All Proc-Calls", 290, 2, 110, 28, GTK_STOCK_INDEX,
     "Listet aus aktueller Hauptdatei und Includes alle Proceduren und deren Aufrufe"},
    {"Search...", 405, 2, 80, 28, GTK_STOCK_FIND,
     "Sucht und listet aus aktueller Datei alle Proceduren bzw. Variablen"},
    {"Stop", 490, 2, 80, 28, GTK_STOCK_STOP, nullptr},
};

std::string WorkingFolder() {
  const GCharPtr folder(g_get_current_dir());
  // An empty string when GLib gives no folder.
  return folder ? folder.get() : "";
}

// A GtkFixed asks for the union of its children; the window must still be
// able to shrink below the pages' current size, so the area asks for nothing.
void OnAreaSizeRequest(GtkWidget*, GtkRequisition* requisition, gpointer) noexcept {
  // Connected after the default handler, so these zeros replace the union the GtkFixed computed.
  Guarded(__func__, [requisition] {
    requisition->width = 0;
    requisition->height = 0;
  });
}

// The frame offers move, resize and close only.
void OnWindowRealize(GtkWidget* window, gpointer) noexcept {
  Guarded(__func__, [window] {
    // The frame exists only once the window is realized; minimize and maximize are left out of
    // both sets.
    GdkWindow* frame = gtk_widget_get_window(window);
    if (!frame) return;
    gdk_window_set_functions(frame,
                             GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_CLOSE));
    gdk_window_set_decorations(frame, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_RESIZEH |
                                                      GDK_DECOR_TITLE | GDK_DECOR_MENU));
  });
}

// GTK's own dispatch, put back when the window goes.
void ForwardToGtk(GdkEvent* event, gpointer) noexcept {
  // Restored in the destructor so that no event reaches OnGdkEvent with a pointer to a destroyed
  // MainWindow.
  Guarded(__func__, [event] { gtk_main_do_event(event); });
}

std::string StripTrailingParens(std::string text) {
  while (!text.empty() && text.back() == '(') text.pop_back();
  return text;
}

// The allocator keeps freed memory for the next request; what closed pages
// held goes back to the system, so that the process shrinks as they go.
void GiveMemoryBack() {
  // glibc's malloc_trim releases free heap memory; 0 keeps no padding.
  malloc_trim(0);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // Compared by device and inode, so two spellings of one path, or links to it, count as the same
  // file; either stat failing gives false.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A file the IDE can be started from.
bool IsProgram(const std::string& path) {
  struct stat info {};
  // A regular file this process may execute; an empty path is refused before stat.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The "Compile for" submenu's entries, in order.
struct CompileForEntry {
  TargetOs os;
  const char* label;
};
// Its order is the order of compileForItems_: index k of one is index k of the other.
constexpr CompileForEntry kCompileFor[] = {
    {TargetOs::kLinux, "Linux"}, {TargetOs::kWindows, "Windows"}, {TargetOs::kMacOs, "macOS"}};

bool IsSourceFilesPage(const ResultPage& page) {
  // Recognised by an empty Kind and the files page's title.
  return page.Kind.empty() && page.Title == kSourceFilesTitle;
}

}  // namespace

ShellServices DefaultShellServices() {
  ShellServices services;
  services.ChooseMainFile = [](GtkWindow* parent, const std::string& folder) {
    return ChooseMainFileDialog(parent, folder);
  };
  services.AskSearchTerm = [](GtkWindow* parent, const std::string& current) {
    // The current term is converted with ToDisplay before the dialog shows it.
    return AskTextDialog(parent, kTitle, "Suche Term: ", ToDisplay(current));
  };
  services.ShowMessage = [](GtkWindow* parent, const std::string& text) {
    ShowMessageDialog(parent, kTitle, ToDisplay(text));
  };
  // The tree text goes through ToDisplayByLine, while CopyText passes its text as it is, since
  // CopyRowAction already converts each cell.
  services.SetClipboard = [](const std::string& text) { SetClipboardText(ToDisplayByLine(text)); };
  services.CopyText = [](const std::string& text) { SetClipboardText(text); };
  services.StartProgram = [](const std::vector<std::string>& argv) { StartDetached(argv); };
  services.ShowAbout = [](GtkWindow* parent) { ShowAboutBox(parent, DefaultLogoFiles()); };
  services.ChoosePictureFile = [](GtkWindow* parent, const std::string& folder,
                                  const std::string& suggestedName) {
    return ChoosePictureFileDialog(parent, folder, suggestedName);
  };
  return services;
}

// Marks a listing action: other actions are dropped meanwhile, and the list
// shows its newest row when the action ends.
class MainWindow::BusyScope {
 public:
  explicit BusyScope(MainWindow& window) : window_(window) {
    window_.busy_ = true;
    window_.pages_->BeginAction();
    window_.ApplyUnsavedText();
  }
  // busy_ and a leftover Stop are cleared even when the window is gone, so a Stop clicked late
  // does not stop the next listing.
  ~BusyScope() {
    window_.busy_ = false;
    window_.stopRequested_ = false;
    // The pages are not touched once the window has been destroyed.
    if (window_.windowGone_) return;
    window_.pages_->FlushSelection();
    // A stopped page counts the rows it kept once the listing has ended.
    window_.pages_->RefreshCurrentHeader();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  MainWindow& window_;
};

MainWindow::MainWindow(AppState& state, ShellServices services)
    : state_(state), services_(std::move(services)) {}

// The order fixes the indexes kPageMenuEntries refers to; a null predicate means always enabled,
// and a non-null format names the row's procedure through its one %s.
const MainWindow::ListMenuEntry MainWindow::kListMenuEntries[] = {
    {"Source files", &MainWindow::OnMenuActivate<&MainWindow::SourceFilesAction>, nullptr, nullptr},
    {"Copy", &MainWindow::OnMenuActivate<&MainWindow::CopyRowAction>, &MainWindow::HasSelectedRow,
     nullptr},
    {"Callees of this procedure", &MainWindow::OnMenuActivate<&MainWindow::CalleesAction>,
     &MainWindow::HasRowProcedure, "Callees of %s"},
    {"Copy call tree", &MainWindow::OnMenuActivate<&MainWindow::CopyCallTreeAction>,
     &MainWindow::HasRowProcedure, "Copy call tree of %s"},
    {"Call graph...", &MainWindow::OnMenuActivate<&MainWindow::CallGraphAction>,
     &MainWindow::HasRowProcedure, "Call graph of %s..."},
    {"Unreachable procedures", &MainWindow::OnMenuActivate<&MainWindow::UnreachableAction>, nullptr,
     nullptr},
    {"Why is this procedure used?", &MainWindow::OnMenuActivate<&MainWindow::WhyAction>,
     &MainWindow::HasRowProcedure, "Why is %s used?"},
    {"References of this procedure", &MainWindow::OnMenuActivate<&MainWindow::ReferencesAction>,
     &MainWindow::HasRowProcedure, "References of %s"},
};

// The number is the index of the row entry each sits after: 2 is "Callees of this procedure", 3
// "Copy call tree", 4 "Call graph...", 6 "Why is this procedure used?" and 7 "References of this
// procedure".
const MainWindow::PageMenuEntry MainWindow::kPageMenuEntries[] = {
    {"Callees of %s", &MainWindow::OnMenuActivate<&MainWindow::PageCalleesAction>, 2},
    {"Copy call tree of %s", &MainWindow::OnMenuActivate<&MainWindow::PageCopyCallTreeAction>, 3},
    {"Call graph of %s...", &MainWindow::OnMenuActivate<&MainWindow::PageCallGraphAction>, 4},
    {"Why is %s used?", &MainWindow::OnMenuActivate<&MainWindow::PageWhyAction>, 6},
    {"References of %s", &MainWindow::OnMenuActivate<&MainWindow::PageReferencesAction>, 7},
};

MainWindow::~MainWindow() {
  // The graph window goes first; the default dispatch is restored before any widget is destroyed,
  // and the pages before the window whose area they were given.
  graphWindow_.reset();
  if (window_) gdk_event_handler_set(ForwardToGtk, nullptr, nullptr);
  // The menu is attached to no widget, so the window's destruction would not take it along.
  if (listMenu_) gtk_widget_destroy(listMenu_.get());
  pages_.reset();
  if (window_) gtk_widget_destroy(window_);
}

bool MainWindow::Build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return false;
  held_.push_back(RefPtr<GtkWidget>::Share(window_));
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, kTitle);
  gtk_window_set_default_size(window, kInitialWidth, kInitialHeight);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, TRUE);
  GdkGeometry hints{};
  hints.min_width = 800;
  hints.min_height = 300;
  // The window cannot be made smaller than 800x300.
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // Stock images on buttons even where a desktop setting would hide them.
  g_object_set(gtk_settings_get_default(), "gtk-button-images", TRUE, nullptr);

  area_ = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window_), area_);

  selector_ = gtk_combo_box_new_text();
  // The pages read the window's size through InnerSize when they fit themselves to it.
  pages_ = std::make_unique<PageStack>(GTK_FIXED(area_), GTK_COMBO_BOX(selector_),
                                       [this] { return InnerSize(); });
  // The pages call these from their own signal handlers.
  pages_->SetRowDoubleClickHandler(
      [this] { Guarded("RowDoubleClickAction", [this] { RowDoubleClickAction(); }); });
  pages_->SetListMenuHandler([this](GtkTreeView* list, const GdkEventButton* event) {
    Guarded("PopUpListMenu", [&] { PopUpListMenu(list, event); });
  });
  pages_->SetCopyKeyHandler([this] { Guarded("CopyRowAction", [this] { CopyRowAction(); }); });
  pages_->SetRowFileHandler([this](const Row& row) { return RowFileText(row); });
  BuildListMenu();
  // The first page, which LoadMainFile fills with the procedure list.
  pages_->OpenResultPage("", "Procedures");

  for (std::size_t k = 0; k < kButtonCount; ++k) {
    const ButtonLayout& layout = kButtons[k];
    GtkWidget* button = gtk_button_new_with_label(layout.label);
    gtk_widget_set_size_request(button, layout.width, layout.height);
    gtk_fixed_put(GTK_FIXED(area_), button, layout.x, layout.y);
    buttons_[k] = button;
  }
  listLabel_ = gtk_label_new("List:");
  gtk_misc_set_alignment(GTK_MISC(listLabel_), 1.0f, 0.5f);
  gtk_widget_set_size_request(listLabel_, 30, 24);
  gtk_fixed_put(GTK_FIXED(area_), listLabel_, 572, 8);
  gtk_widget_set_size_request(selector_, 150, 28);
  gtk_fixed_put(GTK_FIXED(area_), selector_, 605, 2);

  // Without a logo image there is no logo button, and logoButton_ stays null; later code checks
  // it.
  if (const RefPtr<GdkPixbuf> logo = DrawLogo(16)) {
    logoButton_ = gtk_button_new();
    gtk_button_set_image(GTK_BUTTON(logoButton_), gtk_image_new_from_pixbuf(logo.get()));
    gtk_widget_set_size_request(logoButton_, 26, 26);
    gtk_fixed_put(GTK_FIXED(area_), logoButton_, 765, 2);
  }

  for (std::size_t k = 0; k < kButtonCount; ++k) {
    GtkButton* button = GTK_BUTTON(buttons_[k]);
    gtk_button_set_image(button, gtk_image_new_from_stock(kButtons[k].stock, GTK_ICON_SIZE_MENU));
    gtk_button_set_image_position(button, GTK_POS_LEFT);
  }
  for (std::size_t k = 0; k < kButtonCount; ++k) {
    if (kButtons[k].tooltip) {
      gtk_widget_set_tooltip_text(buttons_[k], kButtons[k].tooltip);
    }
  }
  // Enabled only while a scan runs, by ScanStarted and ScanEnded.
  gtk_widget_set_sensitive(Button(ButtonId::kStop), FALSE);
  for (GtkWidget* widget : {area_, listLabel_, selector_, logoButton_}) {
    if (widget) held_.push_back(RefPtr<GtkWidget>::Share(widget));
  }
  for (GtkWidget* widget : buttons_) held_.push_back(RefPtr<GtkWidget>::Share(widget));

  ConnectSignals();
  gtk_widget_show_all(window_);
  // Recorded so that a configure-event reporting this same size does not refit the pages.
  fittedSize_ = InnerSize();
  return true;
}

void MainWindow::BuildListMenu() {
  listMenu_ = RefPtr<GtkWidget>::Share(gtk_menu_new());
  for (const ListMenuEntry& entry : kListMenuEntries) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.label);
    gtk_menu_shell_append(GTK_MENU_SHELL(listMenu_.get()), item);
    listMenuItems_.push_back(item);
    held_.push_back(RefPtr<GtkWidget>::Share(item));
  }
  // The page entries and project item added below are not shown here; PopUpListMenu shows them
  // when they apply.
  gtk_widget_show_all(listMenu_.get());
  // Shown only on a page about a procedure other than the row's, each
  // below the row's entry of its kind.
  for (std::size_t k = 0; k < std::size(kPageMenuEntries); ++k) {
    GtkWidget* item = gtk_menu_item_new_with_label("");
    const GListPtr shown(gtk_container_get_children(GTK_CONTAINER(listMenu_.get())));
    // Searched among the current children, which include page entries already inserted: the first
    // goes after row entry 2 to position 3, and the second after row entry 3, which now sits at 4,
    // to position 5.
    const gint rowEntry = g_list_index(shown.get(), listMenuItems_[kPageMenuEntries[k].after]);
    gtk_menu_shell_insert(GTK_MENU_SHELL(listMenu_.get()), item, rowEntry + 1);
    pageMenuItems_.push_back(item);
    held_.push_back(RefPtr<GtkWidget>::Share(item));
  }
  // The target the pages built on the program model are listed for.
  GtkWidget* compileFor = gtk_menu_item_new_with_label("Compile for");
  GtkWidget* targets = gtk_menu_new();
  GSList* group = nullptr;
  for (std::size_t k = 0; k < std::size(kCompileFor); ++k) {
    GtkWidget* item = gtk_radio_menu_item_new_with_label(group, kCompileFor[k].label);
    // Each new radio item joins the group of the one before, so exactly one target is active.
    group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
    gtk_menu_shell_append(GTK_MENU_SHELL(targets), item);
    compileForItems_[k] = item;
    held_.push_back(RefPtr<GtkWidget>::Share(item));
  }
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(compileFor), targets);
  gtk_menu_shell_append(GTK_MENU_SHELL(listMenu_.get()), compileFor);
  gtk_widget_show_all(compileFor);
  held_.push_back(RefPtr<GtkWidget>::Share(compileFor));
  // Marks the item of the default target until LoadMainFile sets the real one.
  SyncCompileFor();
  projectMenuItem_ = gtk_menu_item_new_with_label("Open the project's main file");
  gtk_menu_shell_append(GTK_MENU_SHELL(listMenu_.get()), projectMenuItem_);
  held_.push_back(RefPtr<GtkWidget>::Share(projectMenuItem_));
}

void MainWindow::ConnectSignals() {
  g_signal_connect(window_, "realize", G_CALLBACK(OnWindowRealize), nullptr);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnWindowDelete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnWindowDestroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnWindowConfigure), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnWindowKeyPress), this);
  g_signal_connect_after(area_, "size-request", G_CALLBACK(OnAreaSizeRequest), nullptr);

  g_signal_connect(Button(ButtonId::kOpen), "clicked", G_CALLBACK(OnOpenClicked), this);
  g_signal_connect(Button(ButtonId::kBack), "clicked", G_CALLBACK(OnBackClicked), this);
  g_signal_connect(Button(ButtonId::kJumpToLine), "clicked", G_CALLBACK(OnJumpToLineClicked), this);
  g_signal_connect(Button(ButtonId::kAllCalls), "clicked", G_CALLBACK(OnAllCallsClicked), this);
  g_signal_connect(Button(ButtonId::kSearch), "clicked", G_CALLBACK(OnSearchClicked), this);
  g_signal_connect(Button(ButtonId::kStop), "clicked", G_CALLBACK(OnStopClicked), this);
  if (logoButton_) g_signal_connect(logoButton_, "clicked", G_CALLBACK(OnLogoClicked), this);
  // The pages block it while they refill the selector.
  pages_->SetSelectorHandler(
      g_signal_connect(selector_, "changed", G_CALLBACK(OnSelectorChanged), this));
  for (std::size_t k = 0; k < std::size(kListMenuEntries); ++k) {
    g_signal_connect(listMenuItems_[k], "activate", G_CALLBACK(kListMenuEntries[k].activate), this);
  }
  for (std::size_t k = 0; k < std::size(kPageMenuEntries); ++k) {
    g_signal_connect(pageMenuItems_[k], "activate", G_CALLBACK(kPageMenuEntries[k].activate), this);
  }
  for (GtkWidget* item : compileForItems_) {
    g_signal_connect(item, "toggled", G_CALLBACK(OnCompileForToggled), this);
  }
  g_signal_connect(projectMenuItem_, "activate",
                   G_CALLBACK(OnMenuActivate<&MainWindow::OpenProjectAction>), this);

  // Every event passes here first, so Back shows the state the previous
  // action left.
  gdk_event_handler_set(OnGdkEvent, this, nullptr);
}

void MainWindow::PopUpListMenu(GtkTreeView* list, const GdkEventButton* event) {
  if (windowGone_) return;
  // The page's procedure and the selected row's are read fresh on each popup.
  const std::optional<std::string> page = PageProcedure(*pages_);
  const std::optional<std::string> row = SelectedRowProcedure(*pages_);
  // The entries about one procedure name it: the row's may be another than
  // the page's ("_Exception" on the page of "Exception").
  const auto named = [](const char* format, const std::string& procedure) {
    const std::string text = format;
    // Each format that reaches this lambda contains one %s, which is replaced by the procedure's
    // visible name.
    const std::size_t at = text.find("%s");
    return text.substr(0, at) + VisibleText(ProcedureName(procedure)) + text.substr(at + 2);
  };
  std::size_t k = 0;
  for (const ListMenuEntry& entry : kListMenuEntries) {
    GtkWidget* item = listMenuItems_[k++];
    // Entries whose predicate fails are greyed out, not hidden.
    gtk_widget_set_sensitive(item, !entry.enabled || (this->*entry.enabled)());
    if (!entry.named) continue;
    // Without a row procedure, an entry shows its generic label again.
    const std::string label = row ? named(entry.named, *row) : std::string(entry.label);
    gtk_menu_item_set_label(GTK_MENU_ITEM(item), label.c_str());
  }
  gtk_widget_set_visible(projectMenuItem_, project_.has_value());
  SyncCompileFor();
  // The page entries appear only when the page names a procedure and the row names none, or one
  // whose name differs ignoring ASCII case.
  const bool offerPage =
      page && (!row || !EqualsIgnoreAsciiCase(ProcedureName(*page), ProcedureName(*row)));
  for (std::size_t e = 0; e < pageMenuItems_.size(); ++e) {
    GtkWidget* item = pageMenuItems_[e];
    if (!offerPage) {
      gtk_widget_hide(item);
      continue;
    }
    gtk_menu_item_set_label(GTK_MENU_ITEM(item), named(kPageMenuEntries[e].label, *page).c_str());
    gtk_widget_show(item);
  }
  GtkMenu* menu = GTK_MENU(listMenu_.get());
  if (event) {
    gtk_menu_popup(menu, nullptr, nullptr, nullptr, nullptr, event->button, event->time);
    return;
  }
  // From the keyboard: below the cursor row, or at the list's top left.
  GdkWindow* rows = gtk_tree_view_get_bin_window(list);
  if (!rows) return;
  int x = 0;
  int y = 0;
  gdk_window_get_origin(rows, &x, &y);
  TreePathPtr path;
  gtk_tree_view_get_cursor(list, Out(path), nullptr);
  if (path) {
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(list, path.get(), gtk_tree_view_get_column(list, 1), &cell);
    GtkAllocation visible{};
    gtk_widget_get_allocation(GTK_WIDGET(list), &visible);
    // Only while the row is in view; cell.y is relative to the visible rows.
    if (cell.height > 0 && cell.y >= 0 && cell.y + cell.height <= visible.height) {
      x += cell.x;
      y += cell.y + cell.height;
    }
  }
  listMenuAt_ = {x, y};
  gtk_menu_popup(menu, nullptr, nullptr, PlaceListMenu, this, 0, gtk_get_current_event_time());
}

bool MainWindow::HasSelectedRow() const {
  const ResultPage* page = pages_->CurrentPage();
  return page && page->List->SelectedIndex().has_value();
}

bool MainWindow::HasRowProcedure() const {
  return SelectedRowProcedure(*pages_).has_value();
}

GtkWidget* MainWindow::CompileForItem(TargetOs os) const {
  for (std::size_t k = 0; k < std::size(kCompileFor); ++k) {
    if (kCompileFor[k].os == os) return compileForItems_[k];
  }
  // Null for an OS that has no menu item.
  return nullptr;
}

void MainWindow::SyncCompileFor() {
  GtkWidget* item = CompileForItem(target_.Os);
  // An item already active is left as it is, so no toggled signal is emitted.
  if (!item || gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) return;
  // While set, OnCompileForToggled ignores the toggles this change emits, so no listing starts.
  syncingCompileFor_ = true;
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
  syncingCompileFor_ = false;
}

ModelOptions MainWindow::ModelFor() const {
  ModelOptions options;
  options.TargetSettings = target_;
  // Passed by pointer into state_, and only when there are includes.
  if (!state_.Includes.empty()) options.Includes = &state_.Includes;
  return options;
}

void MainWindow::MenuChoice(void (MainWindow::*action)()) {
  // Each menu action is dropped while a listing runs or after the window is gone.
  if (busy_ || windowGone_) return;
  (this->*action)();
}

std::pair<int, int> MainWindow::InnerSize() const {
  int width = kInitialWidth;
  int height = kInitialHeight;
  // Without a window, the initial size stands.
  if (window_) gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return {width, height};
}

std::string MainWindow::ChooserFolder() const {
  // The main file's folder first, then the start folder, then the process's working folder.
  if (!state_.MainFile.empty()) {
    const std::string folder(FolderPart(state_.MainFile));
    if (!folder.empty()) return folder;
  }
  return state_.StartFolder.empty() ? WorkingFolder() : state_.StartFolder;
}

bool MainWindow::StartUp(const std::string& cursorWord) {
  // The selector lists the pages before anything is loaded.
  pages_->RefreshPageSelector();
  if (state_.MainFile.empty()) {
    state_.MainFile = services_.ChooseMainFile(Window(), ChooserFolder());
    // False when the user cancels the first file choice or the window goes during the dialog.
    if (state_.MainFile.empty() || windowGone_) return false;
  }
  LoadMainFile();
  FirstLookup(cursorWord);
  return !windowGone_;
}

void MainWindow::LoadMainFile() {
  // Loading counts as a listing: other actions are dropped until it ends.
  BusyScope busy(*this);
  // The target: the project's default target when the main file comes from
  // one, the OS chosen in "Compile for" over it.
  target_ = Target();
  // The main file itself when it is a project file; otherwise the project it was started for, if
  // any.
  const std::string& targetProject =
      IsProjectFileName(state_.MainFile) ? state_.MainFile : state_.TargetProject;
  if (!targetProject.empty()) ApplyProjectTarget(targetProject, target_);
  // An OS chosen in "Compile for" stays chosen across files opened later.
  if (chosenOs_) target_.Os = *chosenOs_;
  SyncCompileFor();
  // A project file, chosen with Open, stands for the project's main source.
  const std::string mainSource = ProjectMainSource(state_.MainFile).value_or(state_.MainFile);
  // The procedure listing takes the texts the collection read: one read per
  // file. Later listings read the files again, so that they see edits.
  SourceCollection collected =
      CollectSources(mainSource, state_.Config.PureBasicHome, /*keepTexts=*/true);
  state_.Sources = std::move(collected.Set);
  state_.Includes = std::move(collected.Includes);
  state_.MissingIncludes = collected.MissingIncludes;
  // Built from the new sources; JumpToLineAction and RowFileText use it to find a row's file.
  files_ = ProgramFiles(state_.Sources);
  unsavedEntries_.clear();
  // The indexes are computed again for the new sources, so the unsaved text reaches every entry
  // that is the same file as UnsavedFile, then again in each BusyScope.
  if (state_.UnsavedText) {
    for (std::size_t k = 0; k < state_.Sources.size(); ++k) {
      if (SameFile(state_.Sources[k].Path, state_.UnsavedFile)) unsavedEntries_.push_back(k);
    }
    ApplyUnsavedText();
  }
  // An include file started on its own: say which project it belongs to.
  project_.reset();
  if (!IsProjectFileName(state_.MainFile)) {
    std::optional<ProjectOfFile> project = FindProjectOfFile(mainSource);
    // Noted only when the file is not itself the project's main source.
    if (project && !SameFile(project->MainSource, mainSource)) project_ = std::move(project);
  }
  std::string notice = MissingIncludesNotice(state_.MissingIncludes);
  if (project_) {
    notice += " \xE2\x80\x94 this file belongs to the project " +
              ToDisplay(FileNamePart(project_->ProjectPath)) +
              " (right-click > Open the project's main file)";
  }
  pages_->SetHeaderNotice(notice);
  // The procedure list goes into the current page, with this window as the scan's control for
  // stops and polls.
  ListProcedures(state_.Sources, pages_->CurrentList(), *this, state_.Procedures);
  pages_->RefreshPageSelector();
}

void MainWindow::FirstLookup(const std::string& cursorWord) {
  // No lookup for an empty word or a lone "(".
  if (cursorWord == "(" || cursorWord.empty()) return;
  {
    BusyScope busy(*this);
    // A nonzero count means the procedure was found and listed; the first scope ends before the
    // message box below.
    if (ShowProcedureCalls(cursorWord, state_.Sources, *pages_, *this) != 0) return;
  }
  if (windowGone_) return;
  services_.ShowMessage(Window(), "Procedure '" + cursorWord + "' not found!\nSearch for terms...");
  const std::string term = StripTrailingParens(cursorWord);
  // A word of parentheses only leaves nothing to search for.
  if (term.empty()) return;
  BusyScope busy(*this);
  ShowTermSearch(term, state_.Sources, *pages_, *this);
}

void MainWindow::RunEventLoop() {
  while (!quitRequested_) gtk_main_iteration_do(TRUE);
}

// --- actions ---------------------------------------------------------------

void MainWindow::OpenAction() {
  if (busy_) return;
  const std::string chosen = services_.ChooseMainFile(Window(), ChooserFolder());
  if (chosen.empty()) return;
  // The dialog handles events while it is open, so the window may be gone when it returns.
  if (windowGone_) return;
  OpenMainFile(chosen);
}

void MainWindow::ApplyUnsavedText() {
  for (const std::size_t k : unsavedEntries_) {
    // Indexes past the end of the sources are skipped.
    if (k < state_.Sources.size()) state_.Sources[k].Text = state_.UnsavedText;
  }
}

void MainWindow::OpenMainFile(const std::string& path) {
  state_.MainFile = path;
  // The new file's target comes from itself, or from no project.
  state_.TargetProject.clear();
  // Its picture belongs to the program that was open.
  graphWindow_.reset();
  pages_->CloseAllPages();
  // After the pages are closed, so the memory they held can go back to the system.
  GiveMemoryBack();
  pages_->OpenResultPage("", "Procedures");
  LoadMainFile();
}

void MainWindow::OpenProjectAction() {
  if (busy_ || windowGone_ || !project_) return;
  // Copied first: LoadMainFile resets project_, which would otherwise leave the reference
  // dangling.
  const std::string project = project_->ProjectPath;
  OpenMainFile(project);
}

void MainWindow::BackAction() {
  if (busy_) return;
  // Nothing more happens when there is no earlier page.
  if (!pages_->Back()) return;
  GiveMemoryBack();
  // The page shown may have been hidden while the window changed its size.
  const auto [width, height] = InnerSize();
  pages_->FitCurrentPage(width, height);
  pages_->FocusCurrentPage();
}

void MainWindow::JumpToLineAction() {
  if (busy_) return;
  ResultPage* page = pages_->CurrentPage();
  if (!page) return;
  const auto index = page->List->SelectedIndex();
  if (!index) return;
  const Row& row = page->List->Rows()[*index];
  const std::string name(FileNamePart(row.Cells[kFile]));
  if (name.empty()) return;
  // The line cell as a number, passed to the IDE after "-l".
  const std::int64_t line = TextToInteger(row.Cells[kLine]);
  // The row's own file where the listing named it: two files may share the
  // name in the cell, and the first of them is not always the row's.
  std::optional<std::string> path = files_.PathOfRow(state_.Sources, row);
  if (!path) path = FindSourceByFileName(state_.Sources, name);
  if (!path) return;
  // Said where the user looks, and once in a box that cannot be missed:
  // the jump did not happen.
  if (!IsProgram(state_.Config.IdeProgramPath)) {
    pages_->SetCurrentPageNote(
        " \xE2\x80\x94 the PureBasic IDE was not found: set PB_TOOL_IDE or PUREBASIC_HOME");
    // The box appears once per window; the page note appears on each failed jump.
    if (!std::exchange(toldIdeMissing_, true)) {
      services_.ShowMessage(Window(),
                            "The PureBasic IDE was not found: set PB_TOOL_IDE or PUREBASIC_HOME");
    }
    return;
  }
  // A successful jump clears the note a failed one left.
  pages_->SetCurrentPageNote("");
  services_.StartProgram({state_.Config.IdeProgramPath, *path, "-l", std::to_string(line)});
}

void MainWindow::AllProcedureCallsAction() {
  RunListing([this] {
    // The options live inside the lambda, which ShowAllProcedureCalls receives by pointer.
    const ModelOptions model = ModelFor();
    ShowAllProcedureCalls(state_.Procedures, state_.Sources, *pages_, *this, state_.Declares,
                          services_.SetClipboard, &model);
  });
}

void MainWindow::SearchAction() {
  if (busy_ || windowGone_) return;
  state_.LastSearchTerm = services_.AskSearchTerm(Window(), state_.LastSearchTerm);
  // A cancelled or empty term, or a window gone during the dialog, lists nothing.
  if (state_.LastSearchTerm.empty() || windowGone_) return;
  BusyScope busy(*this);
  if (ShowProcedureCalls(state_.LastSearchTerm, state_.Sources, *pages_, *this) != 0) return;
  // The stripped term is stored, so the next dialog offers it.
  state_.LastSearchTerm = StripTrailingParens(state_.LastSearchTerm);
  if (windowGone_) return;
  ShowTermSearch(state_.LastSearchTerm, state_.Sources, *pages_, *this);
}

void MainWindow::RowDoubleClickAction() {
  // The files page lists include statements, not procedures: nothing to follow.
  const ResultPage* page = pages_->CurrentPage();
  if (page && IsSourceFilesPage(*page)) return;
  // Each double click runs as a listing, and is dropped while another runs.
  RunListing([this] { FollowSelectedRow(state_.Sources, *pages_, *this, ModelFor()); });
}

void MainWindow::AboutAction() {
  if (busy_) return;
  services_.ShowAbout(Window());
}

void MainWindow::SourceFilesAction() {
  RunListing([this] {
    // Computed before the page is filled; a window gone during that build lists nothing.
    const std::vector<std::string> notes = NotCompiledIncludeNotes();
    if (windowGone_) return;
    // Null instead of an empty list when no include statement has a note.
    ShowSourceFiles(state_.Includes, *pages_, notes.empty() ? nullptr : &notes);
    SetSourceFileTooltips();
  });
}

std::vector<std::string> MainWindow::NotCompiledIncludeNotes() {
  // Include statements in code not compiled for the target say so.
  if (const std::optional<ProgramModel> model =
          BuildModelWithStop(state_.Sources, *this, ModelFor())) {
    return NotCompiledNotes(*model, state_.Includes);
  }
  return {};
}

void MainWindow::SetSourceFileTooltips() {
  // The cells show paths relative to the main file's folder; the tooltips,
  // the whole path.
  std::vector<std::string> paths;
  paths.reserve(state_.Includes.size());
  for (const IncludeRecord& record : state_.Includes) paths.push_back(ToDisplay(record.Path));
  // One tooltip per include record, in the order of state_.Includes.
  pages_->SetCurrentPageRowTooltips(std::move(paths));
}

std::string MainWindow::RowFileText(const Row& row) const {
  const std::optional<std::string> path = files_.PathOfRow(state_.Sources, row);
  // Empty when the row's file is not known.
  return path ? VisibleText(FileAndLine(files_.Relative(*path), row)) : std::string();
}

void MainWindow::CopyRowAction() {
  if (busy_) return;
  const ResultPage* page = pages_->CurrentPage();
  if (!page) return;
  const auto index = page->List->SelectedIndex();
  if (!index) return;
  // Cell by cell, as the list shows them: the cells may come from files
  // written in different encodings.
  const Row& row = page->List->Rows()[*index];
  std::string text;
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    // Cells are separated by tabs, all kColumnCount of them, empty ones included.
    if (k > 0) text += '\t';
    text += ToDisplay(row.Cells[k]);
  }
  services_.CopyText(text);
}

void MainWindow::CalleesAction() {
  RunListing([this] { ShowProcedureCallees("", state_.Sources, *pages_, *this, ModelFor()); });
}

void MainWindow::CopyCallTreeAction() {
  RunListing([this] {
    const std::optional<std::string> tree =
        SelectedRowCallersTree(state_.Sources, *pages_, *this, ModelFor());
    // The clipboard is set only for a tree that was built while the window still exists.
    if (tree && !windowGone_) services_.SetClipboard(*tree);
  });
}

void MainWindow::CallGraphAction() {
  RunListing([this] {
    if (const std::optional<std::string> procedure = SelectedRowProcedure(*pages_)) {
      // Nothing happens when the selected row names no procedure.
      ShowCallGraph(*procedure);
    }
  });
}

void MainWindow::PageCalleesAction() {
  const std::optional<std::string> page = PageProcedure(*pages_);
  if (!page) return;
  // RunListing calls the lambda before returning, so the reference to the local page stays valid.
  RunListing(
      [this, &page] { ShowProcedureCallees(*page, state_.Sources, *pages_, *this, ModelFor()); });
}

void MainWindow::PageCopyCallTreeAction() {
  const std::optional<std::string> page = PageProcedure(*pages_);
  if (!page) return;
  RunListing([this, &page] {
    const std::optional<std::string> tree = CallersTree(*page, state_.Sources, *this, ModelFor());
    if (tree && !windowGone_) services_.SetClipboard(*tree);
  });
}

void MainWindow::PageCallGraphAction() {
  const std::optional<std::string> page = PageProcedure(*pages_);
  if (!page) return;
  RunListing([this, &page] { ShowCallGraph(*page); });
}

void MainWindow::PageWhyAction() {
  const std::optional<std::string> page = PageProcedure(*pages_);
  if (!page) return;
  RunListing([this, &page] { ShowWhyUsed(*page, state_.Sources, *pages_, *this, ModelFor()); });
}

void MainWindow::PageReferencesAction() {
  const std::optional<std::string> page = PageProcedure(*pages_);
  if (!page) return;
  // ShowReferencesOf runs its own listing.
  ShowReferencesOf(*page);
}

void MainWindow::ReferencesAction() {
  ShowReferencesOf("");
}

void MainWindow::ShowReferencesOf(const std::string& word) {
  RunListing([this, &word] {
    // Read before the scan: the user may select another row meanwhile.
    const std::string named = word.empty() ? SelectedRowProcedure(*pages_).value_or("") : word;
    // Any result other than kNoSuchProcedure, or a window gone meanwhile, ends here without a
    // message.
    if (ShowReferences(word, state_.Sources, *pages_, *this, ModelFor()) != kNoSuchProcedure ||
        windowGone_) {
      return;
    }
    // Defined only in code that is not compiled for the target.
    services_.ShowMessage(Window(), "Procedure '" + ProcedureName(named) + "' not found for " +
                                        TargetDescription(target_) + "!");
  });
}

void MainWindow::CompileForAction(TargetOs os) {
  if (busy_ || windowGone_) {
    // Dropped, as every choice is while a listing runs: the items go back.
    SyncCompileFor();
    return;
  }
  // Stored even when it matches the current OS, so LoadMainFile keeps it for files opened later.
  chosenOs_ = os;
  if (target_.Os == os) return;
  target_.Os = os;
  SyncCompileFor();
  RunListing([this] {
    // The current page is listed again if it was built on the program model.
    RelistModelPage(state_.Sources, *pages_, *this, ModelFor());
    // The files page names the target in its notes: listed again as well.
    const ResultPage* page = pages_->CurrentPage();
    if (page && IsSourceFilesPage(*page)) {
      const std::vector<std::string> notes = NotCompiledIncludeNotes();
      if (windowGone_) return;
      // The files page is refilled in place, so its notes name the new target.
      pages_->ClearCurrentList();
      ListSourceFiles(state_.Includes, pages_->CurrentList(), notes.empty() ? nullptr : &notes);
      SetSourceFileTooltips();
    }
    // Only a visible graph window is redrawn; a hidden one stays with its old graph until the next
    // Show.
    if (windowGone_ || !graphWindow_ || !graphWindow_->Visible()) return;
    // The picture shown is drawn again around the same definition.
    const GraphNode centre = graphWindow_->Graph().Nodes()[graphWindow_->Centre()];
    std::optional<CallGraph> graph = BuildCallGraph(state_.Sources, *this, ModelFor());
    if (!graph || windowGone_) return;
    // The main code has no symbol and maps to kMainCodeNode; a procedure is found again by its
    // file and line.
    const std::optional<NodeId> node = centre.Symbol == kNoSymbol
                                           ? std::optional<NodeId>(kMainCodeNode)
                                           : graph->NodeAt(centre.Path, centre.Line);
    if (node) {
      graphWindow_->Show(std::move(*graph), *node);
      return;
    }
    // Defined only in code not compiled for this target: no picture of it.
    graphWindow_->CloseAction();
    services_.ShowMessage(Window(), "Procedure '" + centre.DisplayName() + "' not found for " +
                                        TargetDescription(target_) + "!");
  });
}

void MainWindow::ShowCallGraph(const std::string& procedureText) {
  std::optional<CallGraph> graph = BuildCallGraph(state_.Sources, *this, ModelFor());
  if (!graph || windowGone_) return;
  const std::vector<NodeId> nodes = graph->NodesNamed(procedureText);
  if (nodes.empty()) {
    services_.ShowMessage(Window(), "Procedure '" + procedureText + "' not found!");
    return;
  }
  // Created on first use; its services call back into this window, which outlives it, since the
  // destructor and OpenMainFile reset it.
  if (!graphWindow_) {
    GraphWindow::Services services;
    services.ChooseFile = services_.ChoosePictureFile;
    services.ShowMessage = services_.ShowMessage;
    services.Busy = [this] { return busy_; };
    services.StartFolder = [this] { return ChooserFolder(); };
    services.LabelOfFile = [this](std::string_view path) { return files_.Label(path); };
    graphWindow_ = std::make_unique<GraphWindow>(std::move(services));
  }
  // The first definition in compile order, as the calls page takes it.
  graphWindow_->Show(std::move(*graph), nodes.front());
}

void MainWindow::UnreachableAction() {
  RunListing([this] { ShowUnreachable(state_.Sources, *pages_, *this, ModelFor()); });
}

void MainWindow::WhyAction() {
  RunListing([this] { ShowWhyUsed("", state_.Sources, *pages_, *this, ModelFor()); });
}

void MainWindow::PageSelectorAction(int entry) {
  // -1 means no entry is active, as when the selector is emptied.
  if (busy_ || entry < 0) {
    // A choice made while a listing runs is dropped: the selector goes back.
    pages_->SyncSelector();
    return;
  }
  pages_->SwitchTo(static_cast<std::size_t>(entry));
  const auto [width, height] = InnerSize();
  // The page switched to may have missed a change of window size while it was hidden.
  pages_->FitCurrentPage(width, height);
}

void MainWindow::RunListing(const std::function<void()>& listing) {
  // Listings do not nest: a second one started meanwhile is dropped.
  if (busy_) return;
  BusyScope busy(*this);
  listing();
}

// --- scan control ----------------------------------------------------------

void MainWindow::ScanStarted() {
  stopRequested_ = false;
  pollCounter_ = 0;
  // 0 lets the first RunPendingEvents after the start poll at once.
  lastPoll_ = 0;
  gtk_widget_set_sensitive(Button(ButtonId::kStop), TRUE);
}

void MainWindow::ScanEnded() {
  gtk_widget_set_sensitive(Button(ButtonId::kStop), FALSE);
  // The selection the scan left is applied only while the window exists.
  if (!windowGone_) pages_->FlushSelection();
}

bool MainWindow::RunPendingEvents() {
  const std::int64_t now = g_get_monotonic_time();
  // At most one poll per 30 ms, and false when none is due.
  if (now - lastPoll_ < kPollMicroseconds) return false;
  pages_->FlushSelection();
  for (int n = 0; n < kMaxEventsPerPoll && gtk_events_pending(); ++n) {
    // At most kMaxEventsPerPoll events per poll, each without blocking.
    gtk_main_iteration_do(FALSE);
  }
  // Taken after the events were handled, so the time they took does not shorten the next wait.
  lastPoll_ = g_get_monotonic_time();
  return true;
}

void MainWindow::KeepAlive() {
  // No events are handled once the window is gone.
  if (!windowGone_) RunPendingEvents();
}

bool MainWindow::AbortCheck() {
  // A destroyed window stops the scan without a message.
  if (windowGone_) return true;
  // A Stop clicked while KeepAlive let the toolkit run is heard at once: a
  // listing that checks only once per file may not poll again before its end.
  if (!stopRequested_) {
    // The clock is read on every 16th call only: counts 16, 32, 48 and so on.
    if (++pollCounter_ % kLinesPerClockRead != 0) return false;
    if (!RunPendingEvents()) return false;
    if (windowGone_) return true;
    if (!stopRequested_) return false;
  }
  stopRequested_ = false;
  // The page it filled says that it is not whole.
  pages_->MarkCurrentPageStopped();
  // The message box runs before AbortCheck returns true.
  services_.ShowMessage(Window(), "Abbruch!");
  return true;
}

// --- callbacks -------------------------------------------------------------

void MainWindow::UpdateBackButton() {
  if (windowGone_) return;
  const auto current = pages_->Current();
  // Back is enabled unless there is no current page or it is the first one.
  gtk_widget_set_sensitive(Button(ButtonId::kBack), current && *current != 0);
}

void MainWindow::OnGdkEvent(GdkEvent* event, gpointer self) noexcept {
  auto* window = static_cast<MainWindow*>(self);
  Guarded(__func__, [window] {
    // Skipped while a listing runs, when Back stays as the listing found it.
    if (!window->busy_) window->UpdateBackButton();
  });
  // Outside Guarded, so the event is always dispatched.
  gtk_main_do_event(event);
}

void MainWindow::OnWindowDestroy(GtkWidget*, gpointer self) noexcept {
  Guarded(__func__, [self] {
    auto* window = static_cast<MainWindow*>(self);
    // Killed from outside: stop a running listing and end the loop.
    window->windowGone_ = true;
    window->quitRequested_ = true;
    // Stops a running listing too: AbortCheck returns true once windowGone_ is set.
    window->stopRequested_ = true;
  });
}

gboolean MainWindow::OnWindowDelete(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  Guarded(__func__, [self] {
    auto* window = static_cast<MainWindow*>(self);
    // The window stays; the loop ends after this event unless a listing runs.
    if (!window->busy_) window->quitRequested_ = true;
  });
  // TRUE keeps GTK from destroying the window; RunEventLoop then ends.
  return TRUE;
}

gboolean MainWindow::OnWindowConfigure(GtkWidget*, GdkEventConfigure* event,
                                       gpointer self) noexcept {
  auto* window = static_cast<MainWindow*>(self);
  Guarded(__func__, [window, event] {
    const std::pair<int, int> size{event->width, event->height};
    // Only a change of size refits the current page; moving the window changes nothing.
    if (size != window->fittedSize_) {
      window->fittedSize_ = size;
      window->pages_->FitCurrentPage(size.first, size.second);
    }
  });
  // FALSE lets GTK go on handling the configure event.
  return FALSE;
}

gboolean MainWindow::OnWindowKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) noexcept {
  return Guarded(__func__, gboolean{FALSE}, [&]() -> gboolean {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    // The keypad's Left counts as well; Alt must be the only modifier.
    const bool left = event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left;
    if (!left || modifiers != GDK_MOD1_MASK) return FALSE;
    // Alt+Left goes back, as in a browser.
    static_cast<MainWindow*>(self)->BackAction();
    return TRUE;
  });
}

void MainWindow::OnOpenClicked(GtkButton*, gpointer self) noexcept {
  Guarded(__func__, [self] { static_cast<MainWindow*>(self)->OpenAction(); });
}

void MainWindow::OnBackClicked(GtkButton*, gpointer self) noexcept {
  Guarded(__func__, [self] { static_cast<MainWindow*>(self)->BackAction(); });
}

void MainWindow::OnJumpToLineClicked(GtkButton*, gpointer self) noexcept {
  Guarded(__func__, [self] { static_cast<MainWindow*>(self)->JumpToLineAction(); });
}

void MainWindow::OnAllCallsClicked(GtkButton*, gpointer self) noexcept {
  Guarded(__func__, [self] { static_cast<MainWindow*>(self)->AllProcedureCallsAction(); });
}

void MainWindow::OnSearchClicked(GtkButton*, gpointer self) noexcept {
  Guarded(__func__, [self] { static_cast<MainWindow*>(self)->SearchAction(); });
}

void MainWindow::OnStopClicked(GtkButton*, gpointer self) noexcept {
  Guarded(__func__, [self] {
    auto* window = static_cast<MainWindow*>(self);
    // Seen by the running listing at its next poll; outside a listing, nothing.
    if (window->busy_) window->stopRequested_ = true;
  });
}

void MainWindow::OnLogoClicked(GtkButton*, gpointer self) noexcept {
  Guarded(__func__, [self] { static_cast<MainWindow*>(self)->AboutAction(); });
}

void MainWindow::OnSelectorChanged(GtkComboBox* combo, gpointer self) noexcept {
  Guarded(__func__, [combo, self] {
    // gtk_combo_box_get_active gives -1 when no entry is active; PageSelectorAction treats that as
    // a choice to drop.
    static_cast<MainWindow*>(self)->PageSelectorAction(gtk_combo_box_get_active(combo));
  });
}

// One static callback per member action, so a plain GCallback can reach it.
template <void (MainWindow::*Action)()>
void MainWindow::OnMenuActivate(GtkMenuItem*, gpointer self) noexcept {
  // Goes through MenuChoice, which drops the action while busy or after the window is gone.
  Guarded(__func__, [self] { static_cast<MainWindow*>(self)->MenuChoice(Action); });
}

void MainWindow::OnCompileForToggled(GtkCheckMenuItem* item, gpointer self) noexcept {
  Guarded(__func__, [item, self] {
    auto* window = static_cast<MainWindow*>(self);
    // Each choice toggles two items: only the one turned on chooses.
    if (window->syncingCompileFor_ || !gtk_check_menu_item_get_active(item)) return;
    for (std::size_t k = 0; k < std::size(kCompileFor); ++k) {
      if (window->compileForItems_[k] == GTK_WIDGET(item)) {
        window->CompileForAction(kCompileFor[k].os);
      }
    }
  });
}

void MainWindow::PlaceListMenu(GtkMenu*, gint* x, gint* y, gboolean* pushIn,
                               gpointer self) noexcept {
  Guarded(__func__, [=] {
    const auto* window = static_cast<MainWindow*>(self);
    *x = window->listMenuAt_.first;
    *y = window->listMenuAt_.second;
    *pushIn = TRUE;
  });
}

}  // namespace pbz
