// The About box opened by the logo button.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace pbz {

inline constexpr const char* kLogoFileName = "LinuxZetrolinLogo.png";

// Where the About box looks for its logo, in order: the working folder (the
// program's own folder), then the installed data folder.
std::vector<std::string> DefaultLogoFiles();

// Where the About box looks for the README it links to, in order: the
// installed documentation folder beside the program's, the data folder's
// sibling, and the source tree above a build folder.
std::vector<std::string> DefaultReadmeFiles();

// Runs the about dialog modally over parent; the logo is read anew from the
// first readable file of logoFiles, none when no file can be read. Its link
// points to the first of readmeFiles that is this program's README; there
// is no link when none is.
void ShowAboutBox(GtkWindow* parent, const std::vector<std::string>& logoFiles,
                  const std::vector<std::string>& readmeFiles = DefaultReadmeFiles());

}  // namespace pbz
