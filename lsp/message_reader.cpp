#include "lsp/message_reader.h"

#include <algorithm>

#include "core/text.h"

namespace pbz::lsp {

namespace {

constexpr std::string_view kLengthHeader = "content-length:";

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Where "Content-Length:" stands in text (letters compared without case),
// from `from` on; npos when nowhere. Not only at a line start: a body ends
// without a line end, right before the next header.
std::size_t FindLengthHeader(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at + kLengthHeader.size() <= text.size(); ++at) {
    if (EqualsIgnoreAsciiCase(text.substr(at, kLengthHeader.size()), kLengthHeader)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

void MessageReader::Feed(std::string_view bytes) {
  if (skipping_ > 0) {
    const std::size_t dropped =
        static_cast<std::size_t>(std::min<std::uint64_t>(skipping_, bytes.size()));
    skipping_ -= dropped;
    bytes.remove_prefix(dropped);
  }
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes.data(), bytes.size());
}

void MessageReader::Consume(std::size_t n) {
  start_ += n;
  headerScanned_ = 0;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
}

bool MessageReader::DiscardHeader() {
  const std::string_view held = std::string_view(buffer_).substr(start_);
  for (std::size_t at = held.find('\n'); at != std::string_view::npos;
       at = held.find('\n', at + 1)) {
    std::size_t next = at + 1;
    if (next < held.size() && held[next] == '\r') ++next;
    if (next < held.size() && held[next] == '\n') {
      Consume(next + 1);
      discardingHeader_ = false;
      // Its body, if any, is unknown: dropped up to the next header.
      resynchronising_ = true;
      return true;
    }
  }
  // Keep what may be the start of the empty line, cut by the read.
  Consume(held.size() - std::min<std::size_t>(held.size(), 2));
  return false;
}

std::optional<FramedMessage> MessageReader::Next() {
  for (;;) {
    if (skipping_ > 0) {
      const std::size_t dropped =
          static_cast<std::size_t>(std::min<std::uint64_t>(skipping_, Pending()));
      skipping_ -= dropped;
      Consume(dropped);
      if (skipping_ > 0) return std::nullopt;
    }
    if (discardingHeader_ && !DiscardHeader()) return std::nullopt;
    std::string_view held = std::string_view(buffer_).substr(start_);
    if (bodyLength_) {
      if (held.size() < *bodyLength_) return std::nullopt;
      FramedMessage message{false, std::string(held.substr(0, *bodyLength_))};
      Consume(*bodyLength_);
      bodyLength_.reset();
      return message;
    }
    if (resynchronising_) {
      const std::size_t at = FindLengthHeader(held, 0);
      if (at == std::string_view::npos) {
        const std::size_t keep = std::min(held.size(), kLengthHeader.size());
        Consume(held.size() - keep);
        return std::nullopt;
      }
      Consume(at);
      resynchronising_ = false;
      held = std::string_view(buffer_).substr(start_);
    }
    // Blank lines between messages are tolerated.
    std::size_t lead = 0;
    while (lead < held.size() && (held[lead] == '\r' || held[lead] == '\n')) ++lead;
    if (lead > 0) {
      Consume(lead);
      held.remove_prefix(lead);
    }
    if (held.empty()) return std::nullopt;
    // The header ends at the first empty line (CR LF CR LF; a bare LF is
    // taken for CR LF).
    std::size_t end = std::string_view::npos;
    std::size_t bodyStart = 0;
    for (std::size_t at = held.find('\n', headerScanned_); at != std::string_view::npos;
         at = held.find('\n', at + 1)) {
      const std::size_t next = at + 1;
      if (next < held.size() && held[next] == '\n') {
        end = at;
        bodyStart = next + 1;
        break;
      }
      if (next + 1 < held.size() && held[next] == '\r' && held[next + 1] == '\n') {
        end = at;
        bodyStart = next + 2;
        break;
      }
      if (next >= kMaxHeaderBytes) break;
    }
    if (end == std::string_view::npos) {
      if (held.size() <= kMaxHeaderBytes) {
        // A header that comes a few bytes at a time is looked through once:
        // the next look starts where an empty line may still end.
        headerScanned_ = held.size() - std::min<std::size_t>(held.size(), 2);
        return std::nullopt;
      }
      // The rest of this header is dropped as it comes, with no word more:
      // one fault for the message, however many lines it has.
      discardingHeader_ = true;
      DiscardHeader();
      return FramedMessage{true, "header longer than 64 KiB"};
    }
    // Read the header lines.
    std::optional<std::uint64_t> length;
    std::string fault;
    std::string_view lines = held.substr(0, end);
    while (!lines.empty()) {
      const std::size_t nl = lines.find('\n');
      const std::string_view line = Trimmed(lines.substr(0, nl));
      lines = nl == std::string_view::npos ? std::string_view() : lines.substr(nl + 1);
      if (line.empty()) continue;
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) {
        fault = "header line without ':'";
        break;
      }
      if (!EqualsIgnoreAsciiCase(Trimmed(line.substr(0, colon)), "content-length")) continue;
      const std::string_view value = Trimmed(line.substr(colon + 1));
      const bool digits =
          !value.empty() && value.size() <= 18 &&
          std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) {
        fault = "Content-Length is not a number of bytes";
        break;
      }
      if (length) {
        fault = "Content-Length given more than once";
        break;
      }
      length = static_cast<std::uint64_t>(TextToInteger(value));
    }
    if (fault.empty() && !length) fault = "header without Content-Length";
    if (!fault.empty()) {
      Consume(bodyStart);
      // Whatever body followed is unknown: drop bytes up to the next header.
      resynchronising_ = true;
      return FramedMessage{true, fault};
    }
    Consume(bodyStart);
    if (*length > kMaxMessageBytes) {
      skipping_ = *length;
      return FramedMessage{true, "Content-Length " + std::to_string(*length) +
                                     " is over the limit of 64 MiB; message skipped"};
    }
    bodyLength_ = static_cast<std::size_t>(*length);
  }
}

}  // namespace pbz::lsp
