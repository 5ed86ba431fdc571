// The three output formats of the batch command line.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/row.h"
#include "scan/source_set.h"

namespace pbz {

enum class Format { kTsv, kJsonl, kGrep };

// "tsv", "jsonl" or "grep"; nothing for any other name.
std::optional<Format> ParseFormat(std::string_view name);

class PathByFileName;

// Prints rows as a listing writes them, in the given format, texts converted
// for display: memory stays flat however many rows there are. Rows that the
// listing holds for a later update wait, with the rows after them, until
// that update. set is needed by the grep format only: it turns the "in File"
// name into a path. Output goes out in large blocks; Finish (or the
// destructor) writes the rest; the caller checks the stream's state.
class RowPrinter : public ResultSink {
 public:
  RowPrinter(Format format, const SourceSet& set, std::ostream& out);
  ~RowPrinter() override;
  RowPrinter(const RowPrinter&) = delete;
  RowPrinter& operator=(const RowPrinter&) = delete;

  void AddRow(const Row& row) override;
  void AppendRow(const Row& row) override { AddRow(row); }
  void HoldRowsFrom(std::size_t index) override;
  void UpdateRow(std::size_t index, const Row& row) override;
  std::size_t RowCount() const override { return count_; }
  // Prints the held rows and hands everything to the stream.
  void Finish();

 private:
  // The row in the output format, appended to s.
  void Append(std::string& s, const Row& row) const;
  void WriteIfFull();
  void ReleaseHeld();

  Format format_;
  std::ostream& out_;
  std::unique_ptr<PathByFileName> paths_;
  std::string buffer_;
  std::size_t count_ = 0;
  std::size_t heldFrom_ = 0;
  // Held rows are formatted as they come: one may still be replaced.
  std::string held_;
  std::vector<std::size_t> heldStarts_;
  bool holding_ = false;
};

// Prints rows all at once, as RowPrinter does.
void PrintRows(const std::vector<Row>& rows, Format format, const SourceSet& set,
               std::ostream& out);

}  // namespace pbz
