// The source set collected as plainly as its rules read, for holding the
// program's collection against it.
#pragma once

#include <string>

#include "scan/source_set.h"

namespace pbz::reference {

SourceCollection CollectSources(const std::string& mainFile, const std::string& pureBasicHome);

}  // namespace pbz::reference
