// Small programs written for a test and read into the program model, and
// the model described one reference per line.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/scan_control.h"
#include "model/program_model.h"
#include "scan/source_set.h"
#include "scratch_folder.h"

namespace pbz {

using Files = std::vector<std::pair<std::string, std::string>>;

// One line per call or address: "LINE FROM call|address WRITTEN -> TARGETS",
// targets by display name, "unresolved" or "ambiguous: A, B"; " via macro"
// for what came out of a macro's expansion.
inline std::vector<std::string> Describe(const ProgramModel& model) {
  std::vector<std::string> lines;
  for (const ModelReference& r : model.References()) {
    if (r.Kind == ReferenceKind::kDeclare) continue;
    std::string line = std::to_string(r.Line) + " ";
    line += r.From == kNoSymbol ? "main" : model.Symbols()[r.From].DisplayName();
    line += r.Kind == ReferenceKind::kCall ? " call " : " address ";
    line += r.Written() + " -> ";
    const auto [first, last] = model.Targets(r);
    if (r.Outcome == Resolution::kUnresolved) line += "unresolved";
    if (r.Outcome == Resolution::kAmbiguous) line += "ambiguous: ";
    for (const SymbolId* t = first; t != last; ++t) {
      if (t != first) line += ", ";
      line += model.Symbols()[*t].DisplayName();
    }
    if (r.ViaMacro) line += " via macro";
    lines.push_back(line);
  }
  return lines;
}

// keepTexts: whether the collection keeps the texts for the model, as the
// window's does; a batch listing's does not, and the model reads each file.
inline ProgramModel ModelOf(const ScratchFolder& scratch, const Files& files,
                            const ModelOptions& options = {}, bool keepTexts = true) {
  std::string main;
  for (const auto& [name, text] : files) {
    const std::string path = scratch.Write(name, text);
    if (main.empty()) main = path;
  }
  RunToEnd control;
  std::optional<ProgramModel> model =
      BuildProgramModel(CollectSources(main, "/pb/", keepTexts).Set, control, options);
  EXPECT_TRUE(model.has_value());
  return model ? std::move(*model) : ProgramModel();
}

}  // namespace pbz
