/*
 * Runs the program's modal dialogs and two window-less services. Each dialog function creates a
 * GTK dialog, holds it through HoldDialog, runs it with gtk_dialog_run, reads the answer and
 * destroys it before returning, so no dialog outlives its call. The file choosers return a path,
 * and the picture chooser also returns a format tag stored on each filter. AskTextDialog returns
 * the entry's text, and ShowMessageDialog shortens and wraps a message before showing it.
 * SetClipboardText and StartDetached work without any window.
 */
#include "app/gtk_dialogs.h"

#include <algorithm>

#include "app/dialog_text.h"
#include "pages/glib_ptr.h"
#include "pages/gtk_ref.h"

namespace pbz {

namespace {

// Keeps a dialog alive until we destroy it, even if something else already did.
RefPtr<GtkWidget> HoldDialog(GtkWidget* dialog) {
  return RefPtr<GtkWidget>::Share(dialog);
}

}  // namespace

std::string ChooseMainFileDialog(GtkWindow* parent, const std::string& folder) {
  // The buttons come as label and response-id pairs, and the variadic list must end with nullptr.
  const RefPtr<GtkWidget> dialog = HoldDialog(gtk_file_chooser_dialog_new(
      "Datei w\xC3\xA4hlen", parent, GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL,
      GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  // Makes Enter, or activating a file, answer with Open.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // An empty folder leaves the chooser at its own starting folder.
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "PureBasic ");
  gtk_file_filter_add_pattern(filter, "*.pb");
  gtk_file_filter_add_pattern(filter, "*.pbp");  // a project stands for its main source
  gtk_file_chooser_add_filter(chooser, filter);  // the chooser owns it now

  std::string result;
  // Cancel, Escape or closing the window give another response and leave the result empty. So does
  // a filename the chooser cannot give.
  if (gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
    if (const GCharPtr name{gtk_file_chooser_get_filename(chooser)}) result = name.get();
  }
  gtk_widget_destroy(dialog.get());
  return result;
}

PictureFileChoice ChoosePictureFileDialog(GtkWindow* parent, const std::string& folder,
                                          const std::string& suggestedName) {
  const RefPtr<GtkWidget> dialog = HoldDialog(gtk_file_chooser_dialog_new(
      "Save call graph", parent, GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_CANCEL,
      GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE, GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // With this set, ACCEPT comes back only after the user has agreed to replace an existing file.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  // Fills only the name field; the folder stays the one chosen above.
  gtk_file_chooser_set_current_name(chooser, suggestedName.c_str());
  // The filter tells the format when the name has no known extension.
  GtkFileFilter* png = gtk_file_filter_new();
  gtk_file_filter_set_name(png, "PNG image (*.png)");
  gtk_file_filter_add_pattern(png, "*.png");
  // The tag points to a string literal, which lives as long as the program, so no destroy function
  // is needed. The cast is there because g_object_set_data takes a non-const pointer; the tag is
  // only read back.
  g_object_set_data(G_OBJECT(png), "pbz-format", const_cast<char*>("png"));
  gtk_file_chooser_add_filter(chooser, png);  // the chooser owns it now
  GtkFileFilter* svg = gtk_file_filter_new();
  gtk_file_filter_set_name(svg, "SVG image (*.svg)");
  gtk_file_filter_add_pattern(svg, "*.svg");
  g_object_set_data(G_OBJECT(svg), "pbz-format", const_cast<char*>("svg"));
  gtk_file_chooser_add_filter(chooser, svg);

  PictureFileChoice result;
  if (gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
    if (const GCharPtr name{gtk_file_chooser_get_filename(chooser)}) result.Path = name.get();
    // Format comes from the filter active when the user accepted, not from the name. For example,
    // "graph.png" saved under the SVG filter gives Format "svg", and the path is not changed. A
    // missing filter or tag falls back to "png".
    GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
    const auto* format =
        chosen ? static_cast<const char*>(g_object_get_data(G_OBJECT(chosen), "pbz-format"))
               : nullptr;
    result.Format = format ? format : "png";
  }
  gtk_widget_destroy(dialog.get());
  return result;
}

std::string AskTextDialog(GtkWindow* parent, const std::string& title, const std::string& prompt,
                          const std::string& current) {
  const RefPtr<GtkWidget> dialog = HoldDialog(gtk_dialog_new_with_buttons(
      title.c_str(), parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_STOCK_OK, GTK_RESPONSE_OK, nullptr));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
  GtkWidget* box = gtk_hbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 8);
  GtkWidget* label = gtk_label_new(prompt.c_str());
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), current.c_str());
  // Enter in the field gives the default OK response, so the text is confirmed without a click.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 30);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), entry, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog.get()))), box, TRUE,
                     TRUE, 0);
  // Only the added box needs showing; gtk_dialog_run shows the dialog itself.
  gtk_widget_show_all(box);
  gtk_widget_grab_focus(entry);

  std::string result;
  // An empty result means either that the box was closed or that an empty text was confirmed; the
  // caller cannot tell which.
  if (gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_OK) {
    result = gtk_entry_get_text(GTK_ENTRY(entry));
  }
  gtk_widget_destroy(dialog.get());
  return result;
}

void ShowMessageDialog(GtkWindow* parent, const std::string& title, const std::string& text) {
  // Shortened first, to at most kMessageCharacters characters, so the label and the width measured
  // below use the same text.
  const std::string shown = ShortenedMessage(text);
  const RefPtr<GtkWidget> dialog = HoldDialog(gtk_message_dialog_new(
      parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", shown.c_str()));
  gtk_window_set_title(GTK_WINDOW(dialog.get()), title.c_str());
  // A word without spaces would make the box as wide as the word: the text
  // breaks anywhere, and wraps at a width the screen can show.
  GtkWidget* label = nullptr;
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog.get()));
  const GListPtr children(gtk_container_get_children(GTK_CONTAINER(area)));
  // Takes the first label in the message area as the message text. Without one, the box keeps
  // GTK's own layout.
  for (GList* child = children.get(); child && !label; child = child->next) {
    if (GTK_IS_LABEL(child->data)) label = GTK_WIDGET(child->data);
  }
  if (label) {
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    GdkScreen* screen = gtk_widget_get_screen(dialog.get());
    // Half the screen width, but never below 200 pixels; for example, a 1920-pixel screen gives
    // 960.
    const int widest = std::max(200, gdk_screen_get_width(screen) / 2);
    const RefPtr<PangoLayout> layout =
        RefPtr<PangoLayout>::Adopt(gtk_widget_create_pango_layout(label, shown.c_str()));
    int width = 0;
    pango_layout_get_pixel_size(layout.get(), &width, nullptr);
    // The width is limited only when the unwrapped text would be wider, so short messages keep
    // their natural size, and -1 leaves the height to GTK.
    if (width > widest) gtk_widget_set_size_request(label, widest, -1);
  }
  gtk_dialog_run(GTK_DIALOG(dialog.get()));
  gtk_widget_destroy(dialog.get());
}

void SetClipboardText(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Offering the text with no target list lets the clipboard manager keep every target. Storing
  // hands the text over so it outlasts the program when a manager runs.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  gtk_clipboard_store(clipboard);
}

void StartDetached(const std::vector<std::string>& argv) {
  // An empty argv or an empty program name starts nothing.
  if (argv.empty() || argv[0].empty()) return;
  std::vector<gchar*> arguments;
  arguments.reserve(argv.size() + 1);
  // These pointers point into argv's strings, which stay unchanged during the call. The nullptr
  // ends the array, as g_spawn_async requires.
  for (const auto& argument : argv) arguments.push_back(const_cast<gchar*>(argument.c_str()));
  arguments.push_back(nullptr);
  // Without DO_NOT_REAP_CHILD GLib forks twice, so the IDE is no child of ours.
  GErrorPtr error;  // failure ignored
  // Without G_SPAWN_SEARCH_PATH, argv[0] is not looked up in PATH, so it must be a path. The
  // working folder and the environment are inherited.
  g_spawn_async(nullptr, arguments.data(), nullptr, GSpawnFlags(0), nullptr, nullptr, nullptr,
                Out(error));
}

}  // namespace pbz
