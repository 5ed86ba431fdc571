// The language server's message reader and JSON reader on arbitrary bytes:
// the bytes are fed in pieces whose sizes the input's first byte chooses,
// and every message that comes out goes through the JSON reader. Whatever
// the split, the same messages come out; a value that reads writes back to
// text that reads to the same text again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/json.h"
#include "lsp/message_reader.h"

namespace {

std::vector<pbz::lsp::FramedMessage> ReadAll(std::string_view bytes, std::size_t piece) {
  pbz::lsp::MessageReader reader;
  std::vector<pbz::lsp::FramedMessage> out;
  for (std::size_t k = 0; k < bytes.size(); k += piece) {
    reader.Feed(bytes.substr(k, piece));
    while (auto m = reader.Next()) out.push_back(std::move(*m));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto whole = ReadAll(bytes, bytes.size() + 1);
  const auto split = ReadAll(bytes, piece);
  if (whole.size() != split.size()) std::abort();
  for (std::size_t k = 0; k < whole.size(); ++k) {
    if (whole[k].Fault != split[k].Fault || whole[k].Text != split[k].Text) std::abort();
  }
  for (const auto& message : whole) {
    if (message.Fault) continue;
    const auto value = pbz::lsp::ParseJson(message.Text);
    if (!value) continue;
    const std::string once = value->Dump();
    const auto again = pbz::lsp::ParseJson(once);
    if (!again || again->Dump() != once) std::abort();
  }
  return 0;
}
