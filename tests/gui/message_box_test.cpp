// A message box keeps to what the screen can show, whatever the text.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/gtk_main_window.h"
#include "pages/glib_ptr.h"
#include "pages/gtk_page_stack.h"
#include "window_fixture.h"

namespace pbz {
namespace {

// A start word of 5,000 characters that names no procedure: the message
// box says so in 200 characters and fits the screen; the page header's
// tooltip keeps the whole word.
TEST_F(WindowTest, AMessageBoxFitsTheScreenWhateverTheWord) {
  state_.MainFile = Write("main.pb", "Procedure Main()\nEndProcedure\nMain()\n");
  Build();
  const std::string word(5000, 'W');
  std::string text;
  GdkRectangle box{};
  int screenWidth = 0;
  DialogScript answer(IsMessageBox, [&](GtkWidget* dialog) {
    GdkWindow* frame = gtk_widget_get_window(dialog);
    if (!frame || !gtk_widget_get_mapped(dialog)) return false;
    gdk_window_get_origin(frame, &box.x, &box.y);
    gdk_drawable_get_size(frame, &box.width, &box.height);
    screenWidth = gdk_screen_get_width(gtk_widget_get_screen(dialog));
    text = StringProperty(dialog, "text");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return true;
  });
  ASSERT_TRUE(window_->StartUp(word + "("));
  ASSERT_EQ(answer.Answered(), 1);
  EXPECT_GT(box.width, 0);
  EXPECT_LE(box.width, screenWidth);
  EXPECT_GE(box.x, 0);
  EXPECT_LE(box.x + box.width, screenWidth);
  EXPECT_EQ(text.size(), 199u + 3u);  // 199 ASCII characters and the three bytes of "…"
  EXPECT_EQ(text.rfind("Procedure 'WWW", 0), 0u) << text;
  const std::string ending = "' not found!\nSearch for terms...";
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
  EXPECT_NE(text.find("\xE2\x80\xA6"), std::string::npos);
  // The term search ran for the word: its header holds it whole.
  const GCharPtr tooltip(gtk_widget_get_tooltip_text(Current().HeaderLabel));
  ASSERT_TRUE(tooltip);
  EXPECT_EQ(std::string(tooltip.get()), "Terms: " + word + "...");
}

}  // namespace
}  // namespace pbz
