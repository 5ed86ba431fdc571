// What the program and its window module agree on: the module's one entry,
// which runs the window with the program's arguments and returns the exit
// status.
#pragma once

extern "C" {
using PbzWindowMain = int (*)(int argc, char** argv);
int pbz_window_main(int argc, char** argv);
}

namespace pbz {

inline constexpr const char* kWindowMainSymbol = "pbz_window_main";
// The module's file name, beside the program in the build folder and in its
// own folder below the library folder once installed.
inline constexpr const char* kWindowModuleName = "pbzetrolin-window.so";

}  // namespace pbz
