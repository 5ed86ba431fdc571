// The main window: the button row, the page selector, the result pages, the
// actions behind them, and the abort poll that every listing calls.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gtk_dialogs.h"
#include "app/gtk_graph_window.h"
#include "app/tool_arguments.h"
#include "calls/all_calls.h"
#include "core/scan_control.h"
#include "model/program_model.h"
#include "model/target.h"
#include "pages/gtk_page_stack.h"
#include "pages/gtk_ref.h"
#include "pages/page_actions.h"
#include "pages/row_tooltip.h"
#include "scan/procedures.h"
#include "scan/project_file.h"
#include "scan/source_file.h"
#include "scan/source_set.h"

namespace pbz {

// Everything the program keeps for the whole run.
struct AppState {
  Settings Config;
  std::string MainFile;  // as the user named it: a source file or a .pbp project
  // The project the IDE started the tool in (PB_TOOL_Project) when MainFile
  // is its main source: the listings take its default target. Empty else.
  std::string TargetProject;
  // The folder the program was started in; the file chooser starts there
  // while there is no main file.
  std::string StartFolder;
  SourceSet Sources;
  // What became of every include statement, for the "Source files" page, and
  // how many include files could not be read (the page headers say so).
  std::vector<IncludeRecord> Includes;
  std::size_t MissingIncludes = 0;
  ProcedureIndex Procedures;
  DeclareList Declares;
  std::string LastSearchTerm;
  // The IDE's unsaved text (%TEMPFILE) and the file it stands for (%FILE):
  // every listing reads it in place of that file's text on disk.
  std::string UnsavedFile;
  SharedText UnsavedText;
};

// The window's ways out to dialogs, the clipboard and other programs.
struct ShellServices {
  // The chosen main file, empty when cancelled; the chooser starts in folder.
  std::function<std::string(GtkWindow* parent, const std::string& folder)> ChooseMainFile;
  // The search input box: the typed term, empty when closed.
  std::function<std::string(GtkWindow* parent, const std::string& current)> AskSearchTerm;
  // A message box titled "PB Zetrolin".
  std::function<void(GtkWindow* parent, const std::string& text)> ShowMessage;
  // Receives the declaration block (8-bit text).
  std::function<void(const std::string& text)> SetClipboard;
  // Receives a copied row, already converted for display (UTF-8).
  std::function<void(const std::string& text)> CopyText;
  // Starts a program (argv[0]) detached; failure ignored.
  std::function<void(const std::vector<std::string>& argv)> StartProgram;
  std::function<void(GtkWindow* parent)> ShowAbout;
  // The call graph window's save dialog, starting in folder; an empty path
  // when cancelled.
  std::function<PictureFileChoice(GtkWindow* parent, const std::string& folder,
                                  const std::string& suggestedName)>
      ChoosePictureFile;
};

// The real dialogs, clipboard and process start.
ShellServices DefaultShellServices();

enum class ButtonId : std::size_t { kOpen, kBack, kJumpToLine, kAllCalls, kSearch, kStop };
inline constexpr std::size_t kButtonCount = 6;

class MainWindow : public ScanControl {
 public:
  MainWindow(AppState& state, ShellServices services);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Builds and shows the window with its first page "Procedures"; false when
  // the window cannot be created.
  bool Build();

  // Start-up after the window is built: the selector, the main file (asking
  // when state.MainFile is empty), the procedure listing and the first lookup
  // of cursorWord. False when the user cancelled the file chooser.
  bool StartUp(const std::string& cursorWord);

  // Runs until the window is closed.
  void RunEventLoop();

  // The actions, as the widgets trigger them. Each does nothing while a
  // listing runs.
  void OpenAction();
  void BackAction();
  void JumpToLineAction();
  void AllProcedureCallsAction();
  void SearchAction();
  void RowDoubleClickAction();
  void AboutAction();
  // The result lists' right-click menu: a page of every include statement,
  // and the selected row's cells joined by TAB on the clipboard (also Ctrl+C).
  void SourceFilesAction();
  void CopyRowAction();
  // The call graph of the selected row's procedure (the one a double click
  // follows): a "Callees: " page, its callers tree on the clipboard, and the
  // picture of its neighbourhood in the call graph window.
  void CalleesAction();
  void CopyCallTreeAction();
  void CallGraphAction();
  // Dead code: the procedures no root reaches, and the chain of calls that
  // keeps the selected row's procedure alive.
  void UnreachableAction();
  void WhyAction();
  // The lines that call or take the address of the selected row's procedure,
  // as the program model resolves them: a "Refs: Module::Name" page.
  void ReferencesAction();
  // The same four for the procedure the current page is about ("Proc: X"),
  // offered beside the row's when they differ.
  void PageCalleesAction();
  void PageCopyCallTreeAction();
  void PageCallGraphAction();
  void PageWhyAction();
  void PageReferencesAction();
  // The "Compile for" submenu: the OS the pages built on the program model
  // are listed for, until the window closes. The current page is listed
  // again when it is one of them, and a shown picture drawn again.
  void CompileForAction(TargetOs os);
  // An include file started without its project: the project's main file
  // opened in its place, as Open would open it.
  void OpenProjectAction();
  // The page selector's choice: entry k is page k.
  void PageSelectorAction(int entry);

  // Runs a listing as the actions do: every other action is dropped until it
  // returns, and the list shows its newest row afterwards.
  void RunListing(const std::function<void()>& listing);

  // ScanControl: the Stop button and the poll of the running listing.
  void ScanStarted() override;
  void ScanEnded() override;
  bool AbortCheck() override;
  void KeepAlive() override;

  GtkWindow* Window() const { return GTK_WINDOW(window_); }
  GtkWidget* Button(ButtonId id) const { return buttons_[static_cast<std::size_t>(id)]; }
  GtkWidget* Selector() const { return selector_; }
  GtkWidget* LogoButton() const { return logoButton_; }
  GtkWidget* ListLabel() const { return listLabel_; }
  // The right-click menu of the result lists.
  GtkWidget* ListMenu() const { return listMenu_.get(); }
  PageStack& Pages() { return *pages_; }
  // The call graph window; null until "Call graph..." first opened it, and
  // again after Open.
  GraphWindow* CallGraphWindow() const { return graphWindow_.get(); }
  // The "Compile for" submenu's entry for os (a radio item).
  GtkWidget* CompileForItem(TargetOs os) const;
  // What the pages built on the program model are listed for.
  const Target& WindowTarget() const { return target_; }
  bool QuitRequested() const { return quitRequested_; }
  bool ListingRunning() const { return busy_; }

 private:
  // Lets the toolkit draw and take clicks, at most every few tens of
  // milliseconds; true when it ran.
  bool RunPendingEvents();
  class BusyScope;

  // One entry of the lists' right-click menu; add a line to the table in the
  // .cpp file for a new one.
  using MenuHandler = void (*)(GtkMenuItem* item, gpointer self) noexcept;
  struct ListMenuEntry {
    const char* label;
    MenuHandler activate;
    bool (MainWindow::*enabled)() const;  // nullptr: always enabled
    // With "%s" for the name of the row's procedure, when it acts on one;
    // label is shown while the row names none.
    const char* named;
  };
  static const ListMenuEntry kListMenuEntries[];
  // The entries for the page's procedure: a label with "%s" for its name.
  struct PageMenuEntry {
    const char* label;
    MenuHandler activate;
    std::size_t after;  // the entry of kListMenuEntries it goes below
  };
  static const PageMenuEntry kPageMenuEntries[];

  // CollectSources (from the project's main source for a .pbp file), the
  // header notice, ListProcedures into the current page, RefreshPageSelector.
  void LoadMainFile();
  // Puts the unsaved text in place of its file's text in the source set,
  // for the next listing to take.
  void ApplyUnsavedText();
  // Every page closed, path loaded as the main file.
  void OpenMainFile(const std::string& path);
  void FirstLookup(const std::string& cursorWord);
  std::pair<int, int> InnerSize() const;
  // Where the file choosers start: the main file's folder, else the folder
  // the program was started in.
  std::string ChooserFolder() const;
  // Back is enabled when the current page is not page 0.
  void UpdateBackButton();
  void BuildListMenu();
  // Every signal of the window's own widgets, and the event hook.
  void ConnectSignals();
  // Pops the menu up under the pointer for a click (event), or below the
  // list's cursor row for the keyboard (event null).
  void PopUpListMenu(GtkTreeView* list, const GdkEventButton* event);
  bool HasSelectedRow() const;
  // The selected row names a procedure or lies inside one.
  bool HasRowProcedure() const;
  // The call graph window on procedureText's first definition.
  void ShowCallGraph(const std::string& procedureText);
  // Runs a choice of the lists' menu, unless a listing runs: then it is
  // dropped, as a button click is.
  void MenuChoice(void (MainWindow::*action)());
  // The program model's options for the window's target and include records.
  ModelOptions ModelFor() const;
  // The references page of word, or of the selected row's procedure for an
  // empty word; a message when the model holds no such procedure.
  void ShowReferencesOf(const std::string& word);
  // The radio items show the window's target.
  void SyncCompileFor();
  // Per include record, the note for a statement in code not compiled for
  // the target (empty when the scan was stopped).
  std::vector<std::string> NotCompiledIncludeNotes();
  void SetSourceFileTooltips();
  // "lib/Misc.pb:173" for a row's tooltip (UTF-8); empty when the row
  // names no file of the program, or a name two files share.
  std::string RowFileText(const Row& row) const;

  // The C callbacks: each catches what its action throws (guarded_call.h).
  static void OnGdkEvent(GdkEvent* event, gpointer self) noexcept;
  static void OnWindowDestroy(GtkWidget*, gpointer self) noexcept;
  static gboolean OnWindowDelete(GtkWidget*, GdkEvent*, gpointer self) noexcept;
  static gboolean OnWindowConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) noexcept;
  static gboolean OnWindowKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) noexcept;
  static void OnOpenClicked(GtkButton*, gpointer self) noexcept;
  static void OnBackClicked(GtkButton*, gpointer self) noexcept;
  static void OnJumpToLineClicked(GtkButton*, gpointer self) noexcept;
  static void OnAllCallsClicked(GtkButton*, gpointer self) noexcept;
  static void OnSearchClicked(GtkButton*, gpointer self) noexcept;
  static void OnStopClicked(GtkButton*, gpointer self) noexcept;
  static void OnLogoClicked(GtkButton*, gpointer self) noexcept;
  static void OnSelectorChanged(GtkComboBox* combo, gpointer self) noexcept;
  // One handler per menu entry, each running its action as a menu choice.
  template <void (MainWindow::*Action)()>
  static void OnMenuActivate(GtkMenuItem*, gpointer self) noexcept;
  static void OnCompileForToggled(GtkCheckMenuItem* item, gpointer self) noexcept;
  static void PlaceListMenu(GtkMenu* menu, gint* x, gint* y, gboolean* pushIn,
                            gpointer self) noexcept;

  AppState& state_;
  ShellServices services_;
  GtkWidget* window_ = nullptr;
  // References of our own on every widget we point to, so none dangles even
  // when the window is destroyed from outside.
  std::vector<RefPtr<GtkWidget>> held_;
  bool windowGone_ = false;  // destroyed from outside (its X window killed)
  GtkWidget* area_ = nullptr;
  std::array<GtkWidget*, kButtonCount> buttons_{};
  GtkWidget* listLabel_ = nullptr;
  GtkWidget* selector_ = nullptr;
  GtkWidget* logoButton_ = nullptr;
  std::unique_ptr<PageStack> pages_;
  RefPtr<GtkWidget> listMenu_;
  std::vector<GtkWidget*> listMenuItems_;  // in the order of the entry table
  std::vector<GtkWidget*> pageMenuItems_;  // in the order of kPageMenuEntries
  GtkWidget* projectMenuItem_ = nullptr;   // shown while project_ is known
  // The "Compile for" radio items: Linux, Windows, macOS.
  std::array<GtkWidget*, 3> compileForItems_{};
  bool syncingCompileFor_ = false;  // the items are set from target_, no choice
  Target target_;
  // The OS chosen in "Compile for"; it outlasts Open, as the window does.
  std::optional<TargetOs> chosenOs_;
  // The project the main file belongs to, when it was started without it.
  std::optional<ProjectOfFile> project_;
  // The set entries of state_.UnsavedFile.
  std::vector<std::size_t> unsavedEntries_;
  std::pair<int, int> listMenuAt_{0, 0};  // screen position for a keyboard popup
  std::pair<int, int> fittedSize_{0, 0};
  std::unique_ptr<GraphWindow> graphWindow_;
  // The program's files as tooltips and picture labels name them.
  ProgramFiles files_;
  // Jump to Line without an IDE has said so in a message box: once is enough.
  bool toldIdeMissing_ = false;

  bool quitRequested_ = false;
  bool busy_ = false;           // a listing action runs: every other action is dropped
  bool stopRequested_ = false;  // Stop was clicked during the running listing
  std::uint32_t pollCounter_ = 0;
  std::int64_t lastPoll_ = 0;  // monotonic microseconds
};

}  // namespace pbz
