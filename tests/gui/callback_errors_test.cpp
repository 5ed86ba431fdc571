// An exception thrown behind a button, a menu entry or a key of the real
// window is reported on standard error, and the window carries on.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/gtk_main_window.h"
#include "window_fixture.h"

namespace pbz {
namespace {

// Standard error goes to a file while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    Restore();
    std::fclose(file_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // What was written so far; standard error is back in place afterwards.
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
      text.append(buffer, got);
    }
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

TEST_F(WindowTest, ExceptionsInHandlersAreReportedAndTheWindowCarriesOn) {
  state_.MainFile = ExampleMain();
  ShellServices services = DefaultShellServices();
  services.ShowAbout = [](GtkWindow*) { throw std::runtime_error("no About box today"); };
  services.AskSearchTerm = [](GtkWindow*, const std::string&) -> std::string { throw 42; };
  services.SetClipboard = [](const std::string&) { throw std::runtime_error("clipboard gone"); };
  services.CopyText = [](const std::string&) { throw std::runtime_error("no copy"); };
  Build(services);
  ASSERT_TRUE(window_->StartUp("("));
  const std::size_t rows = Current().List->RowCount();
  ASSERT_GT(rows, 0u);

  StderrCapture errors;
  gtk_button_clicked(GTK_BUTTON(window_->LogoButton()));
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kSearch)));
  // Thrown in the middle of a listing: its page stays, the window is no
  // longer busy.
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kAllCalls)));
  // Ctrl+C on the list reaches the window through the page's key handler.
  gtk_widget_grab_focus(Current().TreeView);
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window_->Window()));
  gdk_test_simulate_key(target, -1, -1, GDK_KEY_c, GDK_CONTROL_MASK, GDK_KEY_PRESS);
  gdk_test_simulate_key(target, -1, -1, GDK_KEY_c, GDK_CONTROL_MASK, GDK_KEY_RELEASE);
  HandlePending();
  EXPECT_EQ(errors.Text(),
            "pbzetrolin: internal error in OnLogoClicked: no About box today\n"
            "pbzetrolin: internal error in OnSearchClicked: unknown exception\n"
            "pbzetrolin: internal error in OnAllCallsClicked: clipboard gone\n"
            "pbzetrolin: internal error in CopyRowAction: no copy\n");

  EXPECT_FALSE(window_->ListingRunning());
  ASSERT_EQ(Pages().PageCount(), 2u);
  EXPECT_EQ(Current().Title, "All Procedure-Calls...");
  EXPECT_FALSE(Current().List->Rows().empty());
  gtk_button_clicked(GTK_BUTTON(Button(ButtonId::kBack)));
  EXPECT_EQ(Pages().PageCount(), 1u);
  EXPECT_EQ(Current().List->RowCount(), rows);
}

}  // namespace
}  // namespace pbz
