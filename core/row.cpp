/*
 * Builds rows from LF-separated text and keeps rows in memory. MemoryList::AddRow moves the
 * selection to the new row, while AppendRow leaves it where it was.
 */
#include "core/row.h"

#include <cstdio>

namespace pbz {

Row RowFromText(std::string_view text) {
  Row row;
  std::size_t cell = 0;
  std::size_t start = 0;
  // Stops one cell short so the last cell takes the rest: "a\nb\nc\nd\ne\nf" leaves "e\nf" in the
  // fifth.
  while (cell + 1 < kColumnCount) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) break;
    row.Cells[cell++] = std::string(text.substr(start, lf - start));
    start = lf + 1;
  }
  row.Cells[cell] = std::string(text.substr(start));
  return row;
}

void MemoryList::AddRow(const Row& row) {
  rows_.push_back(row);
  selected_ = rows_.size() - 1;
}

void MemoryList::AppendRow(const Row& row) {
  rows_.push_back(row);
}

void MemoryList::UpdateRow(std::size_t index, const Row& row) {
  if (index < rows_.size()) rows_[index] = row;
}

std::string ColourText(Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return text;
}

}  // namespace pbz
