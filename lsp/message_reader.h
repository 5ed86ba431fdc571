// The base protocol's framing: header lines, an empty line, then
// Content-Length bytes of JSON. Bytes come in as the pipe delivers them
// (several messages in one read, one message over many); whole message
// bodies and framing faults come out in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pbz::lsp {

// Bodies longer than this are refused (and skipped, unread).
inline constexpr std::uint64_t kMaxMessageBytes = 64ull * 1024 * 1024;
// A header longer than this is refused: nothing honest sends one.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

struct FramedMessage {
  bool Fault = false;  // a framing fault: Text says what; no body
  std::string Text;    // the body, or the fault
};

class MessageReader {
 public:
  void Feed(std::string_view bytes);
  // The next body or fault, when the bytes fed so far hold one.
  std::optional<FramedMessage> Next();
  // Bytes held for a message not yet complete.
  std::size_t Pending() const { return buffer_.size() - start_; }

 private:
  // Drops the held bytes up to the end of a refused header (its empty
  // line), then looks for the next header; true when that end was found.
  // A refused header thus costs one fault and one message, not the rest.
  bool DiscardHeader();
  void Consume(std::size_t n);

  std::string buffer_;
  std::size_t start_ = 0;
  std::uint64_t skipping_ = 0;             // body bytes of a refused message still to drop
  std::optional<std::size_t> bodyLength_;  // header read, body awaited
  bool resynchronising_ = false;           // dropping bytes up to the next "Content-Length:"
  bool discardingHeader_ = false;          // dropping the rest of a header too long to read
  std::size_t headerScanned_ = 0;          // of the bytes held, looked through for the header's end
};

}  // namespace pbz::lsp
