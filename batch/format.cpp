#include "batch/format.h"

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/json_text.h"
#include "core/printed_text.h"
#include "core/text.h"

namespace pbz {

namespace {

// Output is handed to the stream in blocks of this size: one write per
// block instead of one per row keeps big listings fast.
constexpr std::size_t kBlock = 64 * 1024;

const char kHexDigits[] = "0123456789abcdef";

void AppendColour(std::string& s, Rgb colour) {
  s += "\"#";
  for (const std::uint8_t part : {colour.r, colour.g, colour.b}) {
    s += kHexDigits[part >> 4];
    s += kHexDigits[part & 0x0F];
  }
  s += '"';
}

// The backslash escapes of a TSV cell, the ones JSON writes too; nothing
// for any other character.
const char* TsvEscape(char ch) {
  switch (ch) {
    case '\\':
      return "\\\\";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      return nullptr;
  }
}

// A JSON object from column index to colour for the cells that have one;
// nothing at all when none has. skip leaves out colours equal to it.
void AppendColourMap(std::string& s, const char* key,
                     const std::array<std::optional<Rgb>, kColumnCount>& colours,
                     const std::optional<Rgb>& skip) {
  bool any = false;
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    if (!colours[k] || colours[k] == skip) continue;
    s += any ? "," : ",\"";
    if (!any) {
      s += key;
      s += "\":{";
    }
    any = true;
    s += '"';
    s += static_cast<char>('0' + k);
    s += "\":";
    AppendColour(s, *colours[k]);
  }
  if (any) s += '}';
}

void AppendJsonRow(std::string& s, const Row& row) {
  s += "{\"cells\":[";
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    if (k > 0) s += ',';
    AppendJsonString(s, ToDisplay(row.Cells[k]));
  }
  s += ']';
  if (row.Background) {
    s += ",\"background\":";
    AppendColour(s, *row.Background);
  }
  AppendColourMap(s, "text", row.TextColour, std::nullopt);
  AppendColourMap(s, "cell_background", row.CellBackground, row.Background);
  if (!row.Symbol.empty()) {
    s += ",\"symbol\":";
    AppendJsonString(s, ToDisplay(row.Symbol));
  }
  s += "}\n";
}

// One row per line: a TAB or a line end inside a cell must not split it,
// and no other control character reaches the terminal (\ooo, as in C).
// Runs without an escape are appended whole: a listing prints many rows.
void AppendTsvCell(std::string& s, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto byte = static_cast<unsigned char>(text[k]);
    if (byte >= 0x20 && byte != 0x7F && byte != '\\') continue;
    s.append(text.data() + run, k - run);
    run = k + 1;
    if (const char* escape = TsvEscape(text[k])) {
      s += escape;
    } else {
      s += '\\';
      s += static_cast<char>('0' + (byte >> 6));
      s += static_cast<char>('0' + ((byte >> 3) & 7));
      s += static_cast<char>('0' + (byte & 7));
    }
  }
  s.append(text.data() + run, text.size() - run);
}

void AppendTsvRow(std::string& s, const Row& row) {
  for (std::size_t k = 0; k < kColumnCount; ++k) {
    if (k > 0) s += '\t';
    // Valid UTF-8 (nearly every cell) is shown as it is, without a copy.
    const std::string& cell = row.Cells[k];
    if (IsValidUtf8(cell)) {
      AppendTsvCell(s, cell);
    } else {
      AppendTsvCell(s, ToDisplay(cell));
    }
  }
  s += '\n';
}

}  // namespace

// The lookup of Jump to Line (first entry whose file-name part equals the
// name, A-Z without case), built once: asking the set row by row would cost
// rows times files on a program with many files.
class PathByFileName {
 public:
  explicit PathByFileName(const SourceSet& set) {
    for (const SourceFileEntry& entry : set)
      paths_.try_emplace(Folded(FileNamePart(entry.Path)), entry.Path);
  }
  const std::string* Find(std::string_view name) const {
    const auto found = paths_.find(Folded(name));
    return found == paths_.end() ? nullptr : &found->second;
  }

 private:
  static std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& ch : folded) ch = FoldAscii(ch);
    return folded;
  }
  std::unordered_map<std::string, std::string> paths_;  // try_emplace keeps the first
};

namespace {

// PATH:LINE:TEXT. The path stays as the bytes on disk so that an editor can
// open it; only the text is converted for display. Either is quoted when it
// holds a control character (PrintedPath, PrintedText): one row, one line.
void AppendGrepRow(std::string& s, const Row& row, const PathByFileName& paths) {
  const std::int64_t line = TextToInteger(row.Cells[kLine]);
  const std::string& fileName = row.Cells[kFile];
  if (line <= 0 || fileName.empty()) return;
  const std::string* found = paths.Find(fileName);
  const std::string& path = found ? *found : fileName;
  // Nearly every path and text is printed as it is, without a copy.
  if (HasControl(path, true) || StartsWith(path, "::")) {
    s += GuardedPath(PrintedPath(path));
  } else {
    s += path;
  }
  s += ':';
  s += std::to_string(line);
  s += ':';
  const std::string& text = row.Cells[kCalls].empty() ? row.Cells[kFunction] : row.Cells[kCalls];
  if (IsValidUtf8(text) && !HasControl(text, false)) {
    s += text;
  } else {
    s += PrintedText(ToDisplay(text));
  }
  s += '\n';
}

}  // namespace

std::optional<Format> ParseFormat(std::string_view name) {
  if (name == "tsv") return Format::kTsv;
  if (name == "jsonl") return Format::kJsonl;
  if (name == "grep") return Format::kGrep;
  return std::nullopt;
}

RowPrinter::RowPrinter(Format format, const SourceSet& set, std::ostream& out)
    : format_(format), out_(out) {
  if (format == Format::kGrep) paths_ = std::make_unique<PathByFileName>(set);
  buffer_.reserve(kBlock + 4096);
}

RowPrinter::~RowPrinter() {
  Finish();
}

void RowPrinter::Append(std::string& s, const Row& row) const {
  switch (format_) {
    case Format::kTsv:
      AppendTsvRow(s, row);
      break;
    case Format::kJsonl:
      AppendJsonRow(s, row);
      break;
    case Format::kGrep:
      AppendGrepRow(s, row, *paths_);
      break;
  }
}

void RowPrinter::WriteIfFull() {
  if (buffer_.size() >= kBlock) {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }
}

void RowPrinter::AddRow(const Row& row) {
  ++count_;
  if (holding_) {
    heldStarts_.push_back(held_.size());
    Append(held_, row);
    return;
  }
  Append(buffer_, row);
  WriteIfFull();
}

void RowPrinter::HoldRowsFrom(std::size_t index) {
  if (holding_ || index < count_) return;  // rows already printed stay as they are
  holding_ = true;
  heldFrom_ = index;
}

void RowPrinter::UpdateRow(std::size_t index, const Row& row) {
  if (!holding_ || index < heldFrom_ || index - heldFrom_ >= heldStarts_.size()) return;
  const std::size_t k = index - heldFrom_;
  const std::size_t begin = heldStarts_[k];
  const std::size_t end = k + 1 < heldStarts_.size() ? heldStarts_[k + 1] : held_.size();
  buffer_.append(held_, 0, begin);
  Append(buffer_, row);
  buffer_.append(held_, end, std::string::npos);
  ReleaseHeld();
  WriteIfFull();
}

void RowPrinter::ReleaseHeld() {
  holding_ = false;
  held_.clear();
  heldStarts_.clear();
}

void RowPrinter::Finish() {
  buffer_ += held_;
  ReleaseHeld();
  if (!buffer_.empty()) {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }
}

void PrintRows(const std::vector<Row>& rows, Format format, const SourceSet& set,
               std::ostream& out) {
  RowPrinter printer(format, set, out);
  for (const Row& row : rows) printer.AddRow(row);
}

}  // namespace pbz
