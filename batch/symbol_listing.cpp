/*
 * Turns a program model's symbols into text listings: one TSV row or one JSON object per symbol in
 * model order, or a ctags file. The ctags path builds one line per symbol, then sorts and dedups
 * them before it adds the pseudo-tag header. It skips symbols whose file path holds a control
 * character and writes a note for each set entry it skips. Names shown in the listings pass
 * through ToDisplay, and tag fields also have TAB and line ends replaced.
 */
#include "batch/symbol_listing.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/json_text.h"
#include "core/printed_text.h"
#include "core/text.h"

namespace pbz {

namespace {

// A tags file field may hold no TAB or line end (names never do).
std::string TagText(std::string_view text) {
  std::string out = ToDisplay(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

std::string Tags(const ProgramModel& model, std::ostream& notes) {
  std::vector<std::string> lines;
  std::set<std::size_t> leftOut;
  for (const ModelSymbol& s : model.Symbols()) {
    const std::string& path = model.Set()[s.Entry].Path;
    // A file name with a TAB or a line end would break the line; with an
    // escape, quoted, the tag would name a file that does not exist.
    if (HasControl(path, true)) {
      // insert().second is true only the first time an entry is seen, so a file's many symbols
      // give a single note.
      if (leftOut.insert(s.Entry).second) {
        notes << "pbzetrolin: note: tags of " << PrintedPath(path)
              << " left out: a tags file cannot hold its name\n";
      }
      continue;
    }
    // The ;" after the line number ends the address, and the extended kind: and module: fields
    // follow it.
    std::string line = TagText(s.Name) + '\t' + path + '\t' + std::to_string(s.Line) +
                       ";\"\tkind:" + std::string(KindName(s.Kind));
    if (!s.Module.empty()) line += "\tmodule:" + TagText(s.Module);
    lines.push_back(std::move(line));
  }
  // The lines are sorted by byte value so the sorted=1 header line holds. unique then drops
  // identical lines, such as two symbols with equal name, path, line, kind and module.
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::string out;
  out += "!_TAG_FILE_FORMAT\t2\t/extended format/\n";
  out += "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n";
  out += "!_TAG_PROGRAM_NAME\tpbzetrolin\t//\n";
  for (const std::string& line : lines) out += line + '\n';
  return out;
}

}  // namespace

std::string SymbolListing(const ProgramModel& model, SymbolListingFormat format,
                          std::ostream& notes) {
  if (format == SymbolListingFormat::kCtags) return Tags(model, notes);
  std::string out;
  for (const ModelSymbol& s : model.Symbols()) {
    const std::string& path = model.Set()[s.Entry].Path;
    if (format == SymbolListingFormat::kTsv) {
      out += PrintedText(ToDisplay(s.DisplayName()));
      out += '\t';
      out += KindName(s.Kind);
      out += '\t';
      out += ScopeName(s.Scope);
      out += '\t';
      out += PrintedPath(path);
      out += '\t';
      out += std::to_string(s.Line);
      out += '\t';
      // A DeclareLine of zero or less leaves this last field empty; the JSON form writes null
      // instead.
      if (s.DeclareLine > 0) out += std::to_string(s.DeclareLine);
      out += '\n';
    } else {
      out += "{\"name\":";
      AppendJsonString(out, ToDisplay(s.DisplayName()));
      out += ",\"kind\":\"";
      out += KindName(s.Kind);
      out += "\",\"scope\":\"";
      out += ScopeName(s.Scope);
      out += "\",\"file\":";
      AppendJsonString(out, ToDisplay(path));
      out += ",\"line\":" + std::to_string(s.Line) + ",\"declare_line\":";
      out += s.DeclareLine > 0 ? std::to_string(s.DeclareLine) : std::string("null");
      out += "}\n";
    }
  }
  return out;
}

}  // namespace pbz
