// A result row as a value, and the sink that listings write rows into.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pbz {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb x, Rgb y) { return x.r == y.r && x.g == y.g && x.b == y.b; }
  friend bool operator!=(Rgb x, Rgb y) { return !(x == y); }
};

enum Column : std::size_t { kLine = 0, kCalls = 1, kCount = 2, kFunction = 3, kFile = 4 };
inline constexpr std::size_t kColumnCount = 5;

// The two backgrounds that tell the files of the procedure and calls
// listings apart, turning with every file that has rows.
inline constexpr Rgb kFileBandYellow{255, 255, 230};
inline constexpr Rgb kFileBandCyan{185, 255, 255};

// Text colour of the "Calls" cell of a hit whose letter case differs from
// the term, in every listing.
inline constexpr Rgb kCaseDiffersRed{220, 0, 0};

// A row that names no file of the source set.
inline constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// Five cells ("Line", "Calls", "Count", "(in) Function", "in File"), a row
// background and optional per-cell text and background colours.
struct Row {
  std::array<std::string, kColumnCount> Cells;
  std::optional<Rgb> Background;
  std::array<std::optional<Rgb>, kColumnCount> TextColour;
  std::array<std::optional<Rgb>, kColumnCount> CellBackground;
  // The display name of the procedure a row of a listing built on the
  // program model is about ("Module::Name"); empty for other rows. The
  // window does not show it; machine-readable output carries it.
  std::string Symbol;
  // The source set entry of the file the row stands for, when the listing
  // knows it: the window names that file in the row's tooltip and jumps to
  // it, where the "in File" cell (a name) may stand for two files. Where a
  // row came from is not what it shows, so rows compare without it.
  std::size_t Entry = kNoEntry;

  friend bool operator==(const Row& a, const Row& b) {
    return a.Cells == b.Cells && a.Background == b.Background && a.TextColour == b.TextColour &&
           a.CellBackground == b.CellBackground && a.Symbol == b.Symbol;
  }
};

// A row from one text whose cells are separated by LF; missing cells are empty
// and anything after a fifth LF stays in the last cell.
Row RowFromText(std::string_view text);

// "#rrggbb" for a colour, as GTK and Graphviz take it.
std::string ColourText(Rgb colour);

// Where a listing puts its rows: the window's list, the batch printer or a test.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // Appends the row; the window selects it and brings it into view.
  virtual void AddRow(const Row& row) = 0;
  // Appends the row; the selection stays where it was.
  virtual void AppendRow(const Row& row) = 0;
  // Rows from index on (index >= RowCount()) may still be replaced: a
  // printer keeps them until the next UpdateRow.
  virtual void HoldRowsFrom(std::size_t index) { (void)index; }
  // Replaces an earlier row (a count written in later, a colour changed).
  virtual void UpdateRow(std::size_t index, const Row& row) = 0;
  virtual std::size_t RowCount() const = 0;
};

// Rows kept in memory: the model behind the batch command line and the tests.
class MemoryList : public ResultSink {
 public:
  void AddRow(const Row& row) override;
  void AppendRow(const Row& row) override;
  void UpdateRow(std::size_t index, const Row& row) override;
  std::size_t RowCount() const override { return rows_.size(); }

  const std::vector<Row>& Rows() const { return rows_; }
  std::optional<std::size_t> Selected() const { return selected_; }
  void Select(std::optional<std::size_t> index) { selected_ = index; }

 private:
  std::vector<Row> rows_;
  std::optional<std::size_t> selected_;
};

// Rows nobody sees: a listing run only for what it fills besides its rows
// (the procedure index, the declaration list).
class DiscardRows : public ResultSink {
 public:
  void AddRow(const Row&) override { ++count_; }
  void AppendRow(const Row&) override { ++count_; }
  void UpdateRow(std::size_t, const Row&) override {}
  std::size_t RowCount() const override { return count_; }

 private:
  std::size_t count_ = 0;
};

}  // namespace pbz
