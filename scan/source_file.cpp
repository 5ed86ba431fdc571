#include "scan/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "scan/file_identity.h"
#include "scan/text_arena.h"

namespace pbz {

namespace {

// Closes the descriptor on every path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// How much a buffer grows at least when a file turns out larger than its size.
constexpr std::size_t kGrowth = std::size_t{1} << 20;

bool Fail(ReadError* error, std::string reason) {
  if (error) error->Reason = std::move(reason);
  return false;
}

const char* NotRegularReason(mode_t mode) {
  return S_ISDIR(mode) ? "is a folder" : "not a regular file";
}

// Short reasons for the common cases, as the user reads them beside a file
// name; the system's text for the rest.
std::string ErrnoReason(int number) {
  switch (number) {
    case ENOENT:
    case ENOTDIR:
      return "not found";
    case EACCES:
    case EPERM:
      return "permission denied";
    default:
      return std::strerror(number);
  }
}

// Reads to the end into room sized from the file's size (plus one byte to
// see the end at once), from the arena when there is one. A file that grows
// while it is read goes on in memory of its own, grown in large blocks. A
// file too large for memory is a file that cannot be read.
bool ReadAll(int fd, std::size_t expected, TextArena* arena, const char*& data, std::size_t& size,
             std::shared_ptr<void>& holder, ReadError* error) {
  std::size_t capacity = expected + 1;
  char* room = arena ? arena->Allocate(capacity, holder) : nullptr;
  std::unique_ptr<char, void (*)(void*)> own(nullptr, std::free);
  if (!room) {
    own.reset(static_cast<char*>(std::malloc(capacity)));
    room = own.get();
    if (!room) return Fail(error, "too large to read");
  }
  std::size_t used = 0;
  for (;;) {
    const ssize_t got = ::read(fd, room + used, capacity - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(error, ErrnoReason(errno));
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (used < capacity) continue;
    const std::size_t grown = capacity + std::max<std::size_t>(capacity / 2, 1 << 20);
    char* larger = static_cast<char*>(own ? std::realloc(own.get(), grown) : std::malloc(grown));
    if (!larger) return Fail(error, "too large to read");
    if (own) {
      own.release();
    } else {
      std::memcpy(larger, room, used);
      holder.reset();
    }
    own.reset(larger);
    room = larger;
    capacity = grown;
  }
  if (own) holder = std::shared_ptr<char>(own.release(), std::free);
  data = room;
  size = used;
  return true;
}

}  // namespace

namespace {

// The file opened for reading when it is a regular file; info describes it.
// An invalid descriptor otherwise, with the reason in error.
FileDescriptor OpenRegularFile(const std::string& path, struct stat& info, ReadError* error,
                               bool seenRegular) {
  if (path.empty()) {
    Fail(error, "empty file name");
    return FileDescriptor(-1);
  }
  // Look before opening: opening a device or a FIFO can block or have side
  // effects, so only regular files are opened at all. A caller that has just
  // looked has done so.
  if (!seenRegular && ::stat(path.c_str(), &info) != 0) {
    Fail(error, ErrnoReason(errno));
    return FileDescriptor(-1);
  }
  if (!seenRegular && !S_ISREG(info.st_mode)) {
    Fail(error, NotRegularReason(info.st_mode));
    return FileDescriptor(-1);
  }
  // O_NONBLOCK keeps a FIFO swapped in after the stat from blocking the open;
  // the fstat below then rejects it.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
    Fail(error, ErrnoReason(errno));
    return FileDescriptor(-1);
  }
  if (!S_ISREG(info.st_mode)) {
    Fail(error, NotRegularReason(info.st_mode));
    return FileDescriptor(-1);
  }
  return fd;
}

void NoteIdentity(const struct stat& info, FileIdentity* identity) {
  if (!identity) return;
  identity->Device = static_cast<std::uint64_t>(info.st_dev);
  identity->Inode = static_cast<std::uint64_t>(info.st_ino);
}

}  // namespace

SharedText ReadFileText(const std::string& path, FileIdentity* identity, ReadError* error,
                        TextArena* arena, bool seenRegular) {
  struct stat info {};
  const FileDescriptor fd = OpenRegularFile(path, info, error, seenRegular);
  if (fd.get() < 0) return nullptr;
  auto text = std::make_shared<FileText>();
  if (!ReadAll(fd.get(), static_cast<std::size_t>(info.st_size), arena, text->data_, text->size_,
               text->holder_, error)) {
    return nullptr;
  }
  NoteIdentity(info, identity);
  return text;
}

bool ReadFileInto(const std::string& path, std::string& buffer, std::string_view& text,
                  FileIdentity* identity, ReadError* error, bool seenRegular) {
  struct stat info {};
  const FileDescriptor fd = OpenRegularFile(path, info, error, seenRegular);
  if (fd.get() < 0) return false;
  // One byte more than the size, to see the end at once.
  const auto expected = static_cast<std::size_t>(info.st_size);
  try {
    if (buffer.size() < expected + 1) buffer.resize(expected + 1);
    std::size_t used = 0;
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer.data() + used, buffer.size() - used);
      if (got < 0) {
        if (errno == EINTR) continue;
        return Fail(error, ErrnoReason(errno));
      }
      if (got == 0) break;
      used += static_cast<std::size_t>(got);
      // A file that grows while it is read.
      if (used == buffer.size())
        buffer.resize(buffer.size() + std::max(buffer.size() / 2, kGrowth));
    }
    text = std::string_view(buffer.data(), used);
  } catch (const std::bad_alloc&) {
    return Fail(error, "too large to read");
  } catch (const std::length_error&) {
    return Fail(error, "too large to read");
  }
  NoteIdentity(info, identity);
  return true;
}

SharedText MakeText(std::string bytes) {
  auto text = std::make_shared<FileText>();
  auto owned = std::make_shared<std::string>(std::move(bytes));
  text->data_ = owned->data();
  text->size_ = owned->size();
  text->holder_ = std::move(owned);
  return text;
}

std::optional<std::string> ReadSourceFile(const std::string& path, FileIdentity* identity,
                                          ReadError* error) {
  const SharedText text = ReadFileText(path, identity, error);
  if (!text) return std::nullopt;
  return std::string(text->View());
}

std::optional<std::string> ReadSourceFile(const std::string& path, ReadError* error) {
  return ReadSourceFile(path, nullptr, error);
}

LineSplitter::LineSplitter(std::string_view text) : text_(text) {
  pos_ = FirstLineStart(text_);
}

bool detail::IsProcedureStartSuffix(std::string_view rest) {
  // The calling-convention suffixes, longest first so "CDLL" is not taken as
  // "C". A comment ends the line: the suffix may be all that stands before
  // its ";". No suffix holds a ";", so only the byte after one is looked at
  // (every "ProcedureReturn" line comes here).
  std::size_t length = 0;
  if (!rest.empty() && rest[0] == 'C') {
    length = rest.size() >= 4 && rest[1] == 'D' && rest[2] == 'L' && rest[3] == 'L' ? 4 : 1;
  } else if (rest.size() >= 3 && rest[0] == 'D' && rest[1] == 'L' && rest[2] == 'L') {
    length = 3;
  }
  const auto endsKeyword = [&](std::size_t at) {
    if (at == rest.size()) return true;
    const char next = rest[at];
    return next == ' ' || next == '\t' || next == '.' || next == ';';
  };
  // "CDLLx" is no "CDLL", nor a "C" (its next byte is "D"), nor the bare
  // keyword (its next byte is "C"); likewise for the others.
  return endsKeyword(length) || (length != 0 && endsKeyword(0));
}

}  // namespace pbz
