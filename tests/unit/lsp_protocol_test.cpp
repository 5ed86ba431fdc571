// The language server's own pieces: JSON read and written, the framing of
// messages over any split of the bytes, client positions against byte
// columns, file URIs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lsp/json.h"
#include "lsp/message_reader.h"
#include "lsp/text_position.h"
#include "lsp/uri.h"
#include "scratch_folder.h"

namespace pbz::lsp {
namespace {

TEST(LspJson, ReadsAndWritesBack) {
  const struct {
    const char* In;
    const char* Out;
  } kCases[] = {
      {R"({"a":1,"b":[true,false,null],"c":"x"})", R"({"a":1,"b":[true,false,null],"c":"x"})"},
      {" { \"id\" : 9007199254740993 } ", R"({"id":9007199254740993})"},  // exact beyond 2^53
      {R"([-0.5,1e3,-12])", R"([-0.5,1000,-12])"},
      {R"("\u00e9\ud83d\ude00\n\"\\\/")", "\"\xC3\xA9\xF0\x9F\x98\x80\\n\\\"\\\\/\""},
      {R"("\ud800")", "\"\xEF\xBF\xBD\""},  // a lone surrogate
      {R"({})", R"({})"},
      {R"([])", R"([])"},
  };
  for (const auto& c : kCases) {
    std::string error;
    const auto value = ParseJson(c.In, &error);
    ASSERT_TRUE(value) << c.In << ": " << error;
    EXPECT_EQ(value->Dump(), c.Out) << c.In;
  }
}

TEST(LspJson, RefusesWhatIsNotOneValue) {
  const std::vector<std::string> kBad = {
      "",      "{",         "[1,]",    "{\"a\" 1}", "01",       "1.",       "-",
      "tru",   "\"a",       "\"\\x\"", "[1] [2]",   "{\"a\":}", "\"\x01\"", "nul",
      "{1:2}", "\"\\u12\"", "1e",      "[",         "]",
  };
  for (const std::string& text : kBad) EXPECT_FALSE(ParseJson(text)) << text;
  // Nesting beyond the bound is refused, not a stack overflow.
  EXPECT_FALSE(ParseJson(std::string(100000, '[') + std::string(100000, ']')));
  EXPECT_TRUE(ParseJson(std::string(200, '[') + std::string(200, ']')));
}

TEST(LspJson, WritesValidUtf8AndEscapesControls) {
  Json j = Json::Object();
  j.Set("t", std::string("caf\xE9\x01\x7F"));  // ISO-8859-15 bytes
  EXPECT_EQ(j.Dump(), "{\"t\":\"caf\xC3\xA9\\u0001\\u007f\"}");
  EXPECT_EQ(j["missing"].AsString(), "");
  EXPECT_TRUE(j["t"]["deeper"].IsNull());
}

// Feeds the bytes in pieces of the given size; collects what comes out.
std::vector<FramedMessage> ReadAll(const std::string& bytes, std::size_t piece) {
  MessageReader reader;
  std::vector<FramedMessage> out;
  for (std::size_t k = 0; k < bytes.size(); k += piece) {
    reader.Feed(std::string_view(bytes).substr(k, piece));
    while (auto m = reader.Next()) out.push_back(*m);
  }
  return out;
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int k = 0; k < times; ++k) all += text;
  return all;
}

std::string Frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(LspFraming, AnySplitGivesTheSameMessages) {
  const std::string bytes = Frame("{\"a\":1}") +
                            "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n"
                            "content-length:  5\r\n\r\n[1,2]" +
                            Frame("\"\xC3\xA9\"");
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, bytes.size()}) {
    const auto out = ReadAll(bytes, piece);
    ASSERT_EQ(out.size(), 3u) << piece;
    EXPECT_EQ(out[0].Text, "{\"a\":1}");
    EXPECT_EQ(out[1].Text, "[1,2]");
    EXPECT_EQ(out[2].Text, "\"\xC3\xA9\"");
    for (const auto& m : out) EXPECT_FALSE(m.Fault);
  }
}

TEST(LspFraming, BadHeadersCostOneMessage) {
  const struct {
    const char* What;
    std::string Bytes;
  } kCases[] = {
      {"no Content-Length", "Content-Type: x\r\n\r\n{\"lost\":1}" + Frame("{}")},
      {"not a number", "Content-Length: 12a\r\n\r\n{\"lost\":1}" + Frame("{}")},
      {"no colon", "Content-Length 5\r\n\r\n[1,2]" + Frame("{}")},
      {"over 64 MiB",
       "Content-Length: 67108865\r\n\r\n" + std::string(67108865, ' ') + Frame("{}")},
      {"a number too long", "Content-Length: 99999999999999999999999\r\n\r\n{}" + Frame("{}")},
      {"a length given twice", "Content-Length: 5\r\nContent-Length: 5\r\n\r\n[1,2]" + Frame("{}")},
      // One fault for the header, not one per line; nothing of it read as
      // the next message's header.
      {"a length repeated past 64 KiB",
       Repeated("Content-Length: 5\r\n", 100000) + "\r\n[1,2]" + Frame("{}")},
      {"a length repeated past 64 KiB, LF only",
       Repeated("Content-Length: 5\n", 100000) + "\n[1,2]" + Frame("{}")},
      {"lines without colon past 64 KiB", Repeated("x\r\n", 100000) + "\r\n" + Frame("{}")},
  };
  for (const auto& c : kCases) {
    const auto out = ReadAll(c.Bytes, 1 << 16);
    ASSERT_EQ(out.size(), 2u) << c.What;
    EXPECT_TRUE(out[0].Fault) << c.What;
    EXPECT_FALSE(out[1].Fault) << c.What;
    EXPECT_EQ(out[1].Text, "{}") << c.What;
  }
  // The same for a long header that comes a byte or a few at a time.
  const std::string repeated =
      Repeated("Content-Length: 5\r\n", 100000) + "\r\n[1,2]" + Frame("{}");
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
    const auto out = ReadAll(repeated, piece);
    ASSERT_EQ(out.size(), 2u) << piece;
    EXPECT_TRUE(out[0].Fault) << piece;
    EXPECT_EQ(out[1].Text, "{}") << piece;
  }
}

TEST(LspFraming, HoldsNoMoreThanItMust) {
  MessageReader reader;
  reader.Feed("Content-Length: 67108865\r\n\r\n");
  ASSERT_TRUE(reader.Next()->Fault);
  reader.Feed(std::string(1 << 20, 'x'));  // skipped as it comes, never held
  EXPECT_FALSE(reader.Next());
  EXPECT_EQ(reader.Pending(), 0u);
  // A header that never ends is refused at 64 KiB.
  MessageReader endless;
  endless.Feed(std::string(kMaxHeaderBytes + 10, 'a'));
  const auto m = endless.Next();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->Fault);
  EXPECT_LE(endless.Pending(), 32u);
}

TEST(LspPositions, ColumnsInEachEncoding) {
  // "é" 2 bytes, "€" 3 bytes, "😀" 4 bytes (two UTF-16 units).
  const std::string line = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  const struct {
    std::size_t Byte;
    std::int64_t Utf16;
  } kCases[] = {{0, 0}, {1, 1}, {3, 2}, {6, 3}, {10, 5}, {11, 6}};
  for (const auto& c : kCases) {
    EXPECT_EQ(ClientColumn(line, c.Byte, PositionEncoding::kUtf16), c.Utf16) << c.Byte;
    EXPECT_EQ(ByteColumn(line, c.Utf16, PositionEncoding::kUtf16), c.Byte) << c.Byte;
    EXPECT_EQ(ClientColumn(line, c.Byte, PositionEncoding::kUtf8),
              static_cast<std::int64_t>(c.Byte));
    EXPECT_EQ(ByteColumn(line, static_cast<std::int64_t>(c.Byte), PositionEncoding::kUtf8), c.Byte);
  }
  // Inside the surrogate pair: the character's start; past the end: the end.
  EXPECT_EQ(ByteColumn(line, 4, PositionEncoding::kUtf16), 6u);
  EXPECT_EQ(ByteColumn(line, 99, PositionEncoding::kUtf16), line.size());
  EXPECT_EQ(ByteColumn(line, -3, PositionEncoding::kUtf16), 0u);
  // A line that is not UTF-8 is ISO-8859-15: one unit per byte in UTF-16,
  // the converted character's bytes in UTF-8 (the euro sign three).
  const std::string latin = "\xE9\xA4x";
  EXPECT_EQ(ClientColumn(latin, 2, PositionEncoding::kUtf16), 2);
  EXPECT_EQ(ClientColumn(latin, 2, PositionEncoding::kUtf8), 5);
  EXPECT_EQ(ByteColumn(latin, 5, PositionEncoding::kUtf8), 2u);
}

// The counter that remembers its line answers as ClientColumn does, for
// columns asked in any order, on lines of every kind, one after another.
TEST(LspPositions, RememberedColumnsAgreeWithCountedOnes) {
  const std::string texts[] = {"Foo():Foo():Foo()", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z",
                               "\xE9\xA4x\xE9", ""};
  const std::size_t columns[] = {0, 3, 7, 1, 11, 2, 99, 6, 5, 0, 10, 4};
  for (const PositionEncoding encoding : {PositionEncoding::kUtf16, PositionEncoding::kUtf8}) {
    ClientColumns remembered;
    for (const std::string& line : texts) {
      for (const std::size_t column : columns) {
        EXPECT_EQ(remembered.Of(line, column, encoding), ClientColumn(line, column, encoding))
            << line << " " << column;
      }
    }
  }
}

TEST(LspPositions, LinesAndByteOrderMark) {
  const std::string text = "\xEF\xBB\xBFone\r\ntwo\rthree\n";
  const LineIndex protocol(text, false);
  ASSERT_EQ(protocol.LineCount(), 4u);  // a last, empty line
  EXPECT_EQ(protocol.Line(0), "one");
  EXPECT_EQ(protocol.Line(1), "two");
  EXPECT_EQ(protocol.Line(2), "three");
  EXPECT_EQ(protocol.Line(3), "");
  EXPECT_EQ(TextOffset(text, 0, 0, PositionEncoding::kUtf16), 3u);  // after the mark
  EXPECT_EQ(TextOffset(text, 1, 2, PositionEncoding::kUtf16), 10u);
  EXPECT_EQ(TextOffset(text, 9, 0, PositionEncoding::kUtf16), text.size());
  // The index points into its text, which must outlive it.
  const std::string withNul("a\0b\n", 4);
  const LineIndex analysis(withNul, true);
  ASSERT_EQ(analysis.LineCount(), 2u);  // NUL ends a line for the scan
  EXPECT_EQ(analysis.Line(1), "b");
}

TEST(LspUri, PathsBothWays) {
  EXPECT_EQ(PathOfUri("file:///home/a%20b/c%C3%A9.pb"), "/home/a b/c\xC3\xA9.pb");
  EXPECT_EQ(PathOfUri("file://localhost/x.pb"), "/x.pb");
  EXPECT_FALSE(PathOfUri("http://host/x.pb"));
  EXPECT_FALSE(PathOfUri("file://otherhost/x.pb"));
  EXPECT_FALSE(PathOfUri("file:///a%00b"));
  EXPECT_EQ(UriOfPath("/a b/c\xC3\xA9#.pb"), "file:///a%20b/c%C3%A9%23.pb");
  EXPECT_EQ(*PathOfUri(UriOfPath("/x/%y")), "/x/%y");
  EXPECT_EQ(CanonicalPath("/no/such/../place/./x.pb"), "/no/place/x.pb");
}

// The folder-by-folder resolution gives what resolving each path does,
// through linked folders and files, dots, missing files and the root.
TEST(LspUri, CanonicalPathsAgreeWithCanonicalPath) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.Path("real/sub"));
  scratch.Write("real/a.pb", "");
  scratch.Write("real/sub/b.pbi", "");
  std::filesystem::create_directory_symlink(scratch.Path("real"), scratch.Path("linked"));
  std::filesystem::create_symlink(scratch.Path("real/sub/b.pbi"), scratch.Path("real/c.pbi"));
  const std::vector<std::string> paths{scratch.Path("real/a.pb"),
                                       scratch.Path("linked/a.pb"),
                                       scratch.Path("linked/sub/b.pbi"),
                                       scratch.Path("real/c.pbi"),
                                       scratch.Path("linked/c.pbi"),
                                       scratch.Path("real/sub/../a.pb"),
                                       scratch.Path("real/./a.pb"),
                                       scratch.Path("real/sub/.."),
                                       scratch.Path("real/missing.pb"),
                                       scratch.Path("nowhere/x.pb"),
                                       scratch.Path("real/sub/"),
                                       "/",
                                       "/etc",
                                       "relative.pb"};
  CanonicalPaths canonical;
  for (int round = 0; round < 2; ++round) {  // the second round from the folders kept
    for (const std::string& path : paths) {
      EXPECT_EQ(canonical.Of(path), CanonicalPath(path)) << path;
    }
  }
}

}  // namespace
}  // namespace pbz::lsp
