// Project reading on arbitrary bytes, both as a whole document and as a file
// name inside a well-formed project, where the attribute and reference
// decoding is reached at once. A name with no quote, "<" or "&" reads back
// as it is; a document that reads stops reading with a second root after it.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "scan/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (pbz::ParseProject(bytes) && pbz::ParseProject(bytes + "<project/>")) std::abort();

  const std::optional<pbz::Project> named = pbz::ParseProject(
      "<project xmlns=\"http://www.purebasic.com/namespace\"><file name=\"" + bytes +
      "\"/><target><inputfile value='" + bytes + "'/></target></project>");
  const bool plain = bytes.find_first_of("\"'<&") == std::string::npos;
  if (plain && (!named || named->Files.size() != 1 || named->Files[0] != bytes ||
                named->InputFile != bytes)) {
    std::abort();
  }
  return 0;
}
