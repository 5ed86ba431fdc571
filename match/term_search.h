// The term search listing.
#pragma once

#include <string>

#include "core/row.h"
#include "core/scan_control.h"
#include "scan/source_set.h"

namespace pbz {

inline constexpr Rgb kTermBandYellow{255, 255, 240};
inline constexpr Rgb kTermBandYellowDeclaration{255, 255, 190};
inline constexpr Rgb kTermBandCyan{195, 255, 255};
inline constexpr Rgb kTermBandCyanDeclaration{145, 255, 255};

// Writes a row for every line in which term occurs as a whole word, with its
// usage mark and its enclosing procedure; declaration lines are shaded
// darker. An empty row goes before each file's first row.
void TermSearchListing(const std::string& term, const SourceSet& set, ResultSink& list,
                       ScanControl& control);

}  // namespace pbz
