/*
 * Shows the program's About dialog with a logo and a link to its README, both found by trying
 * candidate files in order. ReadLogo takes the first candidate that loads as an image. ReadmeUri
 * accepts only a file whose text begins with the program's README heading, and turns its resolved
 * path into a file URI. DefaultLogoFiles and DefaultReadmeFiles build the candidate lists, with
 * relative paths first and, when the build defines PBZ_DATA_DIR, paths under that folder.
 * ShowAboutBox puts these together and blocks until the dialog closes.
 */
#include "app/gtk_about.h"

#include <stdlib.h>

#include <string_view>

#include "pages/glib_ptr.h"
#include "pages/gtk_ref.h"
#include "pbz/version.h"

namespace pbz {

namespace {

// The licence text the dialog shows on its licence page.
constexpr const char* kLicence =
    "MIT License\n"
    "\n"
    "Copyright (c) 2026 The PB Zetrolin developers\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in all\n"
    "copies or substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.\n";

// The first candidate that gdk_pixbuf loads wins. Adopt takes the reference the loader returned,
// so the image is released with the RefPtr, and an empty RefPtr means the dialog shows no logo.
RefPtr<GdkPixbuf> ReadLogo(const std::vector<std::string>& files) {
  for (const auto& file : files) {
    GErrorPtr error;  // an unreadable file only means no logo
    GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), Out(error));
    if (image) return RefPtr<GdkPixbuf>::Adopt(image);
  }
  return {};
}

// The file URI of the first file that is this program's README.
std::string ReadmeUri(const std::vector<std::string>& files) {
  constexpr std::string_view kFirstLine = "# PB Zetrolin";
  for (const auto& file : files) {
    gchar* raw = nullptr;
    gsize length = 0;
    // A file that cannot be read is skipped like one that is not the README.
    if (!g_file_get_contents(file.c_str(), &raw, &length, nullptr)) continue;
    const GCharPtr text(raw);
    // Only the first bytes are compared, so any README starting with the heading matches. A
    // shorter file fails, because substr then yields fewer bytes than the heading has.
    if (std::string_view(text.get(), length).substr(0, kFirstLine.size()) != kFirstLine) continue;
    // g_filename_to_uri needs an absolute path, so a relative candidate such as "../README.md" is
    // resolved first. A file that realpath cannot resolve is skipped.
    const GCharPtr absolute(realpath(file.c_str(), nullptr));
    if (!absolute) continue;
    const GCharPtr uri(g_filename_to_uri(absolute.get(), nullptr, nullptr));
    if (uri) return uri.get();
  }
  return {};
}

}  // namespace

std::vector<std::string> DefaultReadmeFiles() {
  // Relative to the working folder, which is the program's own.
  std::vector<std::string> files{"../share/doc/pbzetrolin/README.md"};
#ifdef PBZ_DATA_DIR
  // The data folder's sibling doc folder is tried second, between the two relative candidates.
  files.push_back(std::string(PBZ_DATA_DIR) + "/../doc/pbzetrolin/README.md");
#endif
  files.push_back("../README.md");
  return files;
}

std::vector<std::string> DefaultLogoFiles() {
  // Beside the program (the working folder), then where a package or
  // `cmake --install` under any prefix puts it relative to bin/.
  std::vector<std::string> files{kLogoFileName,
                                 std::string("../share/pbzetrolin/") + kLogoFileName};
#ifdef PBZ_DATA_DIR
  files.push_back(std::string(PBZ_DATA_DIR) + "/" + kLogoFileName);
#endif
  return files;
}

void ShowAboutBox(GtkWindow* parent, const std::vector<std::string>& logoFiles,
                  const std::vector<std::string>& readmeFiles) {
  // The logo is read anew on every call, before the dialog exists, so a missing file only leaves
  // the logo out.
  const RefPtr<GdkPixbuf> logo = ReadLogo(logoFiles);
  auto dialog = RefPtr<GtkWidget>::Share(gtk_about_dialog_new());
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog.get());
  gtk_window_set_transient_for(GTK_WINDOW(about), parent);
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  gtk_about_dialog_set_program_name(about, "PB Zetrolin");
  gtk_about_dialog_set_version(about, kVersionText);
  gtk_about_dialog_set_copyright(about, "\xC2\xA9 2026 The PB Zetrolin developers");
  gtk_about_dialog_set_comments(about, "Lists PB-Terms recursive & more\nA PureBasic-Linux-Tool");
  gtk_about_dialog_set_license(about, kLicence);
  // The link and its label are set only when some candidate proved to be the README.
  if (const std::string readme = ReadmeUri(readmeFiles); !readme.empty()) {
    gtk_about_dialog_set_website(about, readme.c_str());
    gtk_about_dialog_set_website_label(about, "README");
  }
  if (logo) gtk_about_dialog_set_logo(about, logo.get());
  // Blocks in a nested main loop until any response, closing the window included. The dialog is
  // then destroyed whatever the answer.
  gtk_dialog_run(GTK_DIALOG(about));
  gtk_widget_destroy(dialog.get());
}

}  // namespace pbz
