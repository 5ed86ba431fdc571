/*
 * Reads project files (.pbp). A small XML reader turns the text into a flat, document-ordered list
 * of elements with parent indices. ParseProject takes the default or first target's settings from
 * that list. ReadProject resolves the target's input file against the project's folder through
 * PathLookup. The public callers map a file to its project's main source, either through a named
 * project or by climbing folders, comparing device and inode numbers rather than path text; each
 * call shares one PathLookup, so every folder is listed once.
 */
#include "scan/project_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/paths.h"
#include "core/text.h"
#include "scan/file_identity.h"
#include "scan/path_lookup.h"
#include "scan/source_file.h"

namespace pbz {

namespace {

// The only xmlns value ParseProject accepts on the root "project" element.
constexpr std::string_view kProjectNamespace = "http://www.purebasic.com/namespace";
// The largest size_t, never a real index: it marks the root's parent and targets not found.
constexpr std::size_t kNoElement = static_cast<std::size_t>(-1);

struct XmlAttribute {
  std::string Name;
  std::string Value;
};

struct XmlElement {
  std::string Name;
  std::vector<XmlAttribute> Attributes;
  std::size_t Parent = kNoElement;  // index in the document; kNoElement for the root

  // Linear search returns the first match; HasRepeatedAttribute guarantees there is at most one.
  const std::string* Attribute(std::string_view name) const {
    for (const XmlAttribute& attribute : Attributes) {
      if (attribute.Name == name) return &attribute.Value;
    }
    return nullptr;
  }
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameStart(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Bytes from 0x80 up are accepted whole, so UTF-8 names pass without being decoded.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || byte >= 0x80;
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Returns -1 for anything that is not a digit of the base, which ends the digit loop in
// ReadReference.
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters XML allows at all; a reference to any other is an error.
bool IsXmlChar(std::uint32_t c) {
  // Surrogates D800 to DFFF and FFFE and FFFF are excluded, as is the saturated value 0x110000.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The caller passes only values IsXmlChar accepts, so c is at most 0x10FFFF. Example: 0xE9 becomes
// 0xC3 0xA9.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads a whole document into its elements in document order. It keeps what
// a project needs (names and attributes) and checks the rest only for being
// well-formed: text is skipped, as are comments, processing instructions,
// the document type and CDATA. Every step moves forward through the text, so
// any input takes linear time.
class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : text_(text) {}

  // Text between markup is checked only while no element is open, which covers both before the
  // root and after it; text inside elements is skipped unread.
  std::optional<std::vector<XmlElement>> Read() {
    Skip("\xEF\xBB\xBF");
    while (!AtEnd()) {
      const std::size_t markup = std::min(text_.find('<', pos_), text_.size());
      if (open_.empty() && !std::all_of(text_.begin() + pos_, text_.begin() + markup, IsBlank)) {
        return std::nullopt;  // text outside the root
      }
      pos_ = markup;
      if (AtEnd()) break;
      if (!ReadMarkup()) return std::nullopt;
    }
    // An empty document or one with unclosed elements is rejected, so a successful result always
    // has its root at front().
    if (elements_.empty() || !open_.empty()) return std::nullopt;
    return std::move(elements_);
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }

  // Consumes prefix when the text continues with it.
  bool Skip(std::string_view prefix) {
    if (text_.compare(pos_, prefix.size(), prefix) != 0) return false;
    pos_ += prefix.size();
    return true;
  }

  // Moves past the next terminator; false when there is none.
  bool SkipPast(std::string_view terminator) {
    const std::size_t found = text_.find(terminator, pos_);
    if (found == std::string_view::npos) return false;
    pos_ = found + terminator.size();
    return true;
  }

  // Whether any blank was skipped.
  bool SkipBlanks() {
    const std::size_t start = pos_;
    while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
    return pos_ != start;
  }

  bool RootDone() const { return !elements_.empty() && open_.empty(); }

  // The tests run longest prefix first, so "<!--" is not mistaken for a start tag. CDATA is
  // allowed only inside an element, and DOCTYPE only once and before any element. Any other "<"
  // must open a start tag, which is refused once the root has closed, so a second root fails.
  bool ReadMarkup() {
    if (Skip("<!--")) return SkipPast("-->");
    if (Skip("<?")) return SkipPast("?>");
    if (Skip("<![CDATA[")) return !open_.empty() && SkipPast("]]>");
    if (Skip("<!DOCTYPE")) return !doctype_ && elements_.empty() && ReadDoctype();
    if (Skip("</")) return ReadEndTag();
    ++pos_;
    return !RootDone() && ReadStartTag();
  }

  // Up to the ">" that ends the declaration: the ones in quoted literals,
  // in comments and in the internal subset between "[" and "]" do not.
  bool ReadDoctype() {
    doctype_ = true;
    bool inSubset = false;
    while (!AtEnd()) {
      if (inSubset && Skip("<!--")) {
        if (!SkipPast("-->")) return false;
        continue;
      }
      const char c = text_[pos_++];
      if (c == '"' || c == '\'') {
        const std::size_t close = text_.find(c, pos_);
        if (close == std::string_view::npos) return false;
        pos_ = close + 1;
      } else if (c == '[') {
        inSubset = true;
      } else if (c == ']') {
        inSubset = false;
      } else if (c == '>' && !inSubset) {
        return true;
      }
    }
    return false;
  }

  // The name runs to the first byte that is not a name byte; nothing past pos_ is checked here.
  bool ReadName(std::string& name) {
    if (AtEnd() || !IsNameStart(text_[pos_])) return false;
    const std::size_t start = pos_;
    while (!AtEnd() && IsNameChar(text_[pos_])) ++pos_;
    name.assign(text_.substr(start, pos_ - start));
    return true;
  }

  // After the "<".
  bool ReadStartTag() {
    // This caps open_ and so the depth of nesting.
    if (open_.size() >= kMaxProjectNesting) return false;
    XmlElement element;
    if (!ReadName(element.Name)) return false;
    // Parent is the index in elements_ of the innermost open element.
    element.Parent = open_.empty() ? kNoElement : open_.back();
    for (;;) {
      const bool blank = SkipBlanks();
      const bool empty = Skip("/>");
      if (empty || Skip(">")) {
        if (HasRepeatedAttribute(element)) return false;
        // Only a non-empty element stays open; its index is elements_.size() before the push,
        // since elements are appended when their start tag closes.
        if (!empty) open_.push_back(elements_.size());
        elements_.push_back(std::move(element));
        return true;
      }
      // With no blank before it, text such as c="2" directly after a value fails here.
      if (!blank) return false;  // attributes need blanks between them
      XmlAttribute attribute;
      if (!ReadName(attribute.Name)) return false;
      SkipBlanks();
      if (!Skip("=")) return false;
      SkipBlanks();
      if (!ReadAttributeValue(attribute.Value)) return false;
      element.Attributes.push_back(std::move(attribute));
    }
  }

  // Sorted rather than compared pairwise: an element may carry any number.
  static bool HasRepeatedAttribute(const XmlElement& element) {
    // The views point into element's names, which stay in place because element is moved only
    // after this check.
    std::vector<std::string_view> names;
    names.reserve(element.Attributes.size());
    for (const XmlAttribute& attribute : element.Attributes) names.push_back(attribute.Name);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
  }

  // After the "</".
  bool ReadEndTag() {
    std::string name;
    if (!ReadName(name)) return false;
    SkipBlanks();
    if (!Skip(">")) return false;
    // The end tag must name the innermost open element, so crossed tags such as <a><b></a> fail.
    if (open_.empty() || elements_[open_.back()].Name != name) return false;
    open_.pop_back();
    return true;
  }

  bool ReadAttributeValue(std::string& value) {
    if (AtEnd() || (text_[pos_] != '"' && text_[pos_] != '\'')) return false;
    const char quote = text_[pos_++];
    while (!AtEnd()) {
      const char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        return true;
      }
      // A raw "<" inside a value is an error; other bytes, line ends included, are copied
      // unchanged.
      if (c == '<') return false;
      if (c == '&') {
        if (!ReadReference(value)) return false;
      } else {
        value += c;
        ++pos_;
      }
    }
    return false;
  }

  // At the "&": appends the character referred to.
  bool ReadReference(std::string& out) {
    // Example: "&#65;" appends "A" and "&#x41;" does the same; only a lowercase "x" selects hex.
    ++pos_;
    if (Skip("#")) {
      const bool hex = Skip("x");
      const unsigned base = hex ? 16 : 10;
      std::uint32_t code = 0;
      std::size_t digits = 0;
      for (; !AtEnd(); ++pos_, ++digits) {
        const int digit = DigitValue(text_[pos_], hex);
        if (digit < 0) break;
        // Saturates just above the last code point, so that any number of
        // digits neither overflows nor ends up valid by wrapping.
        code = std::min<std::uint32_t>(code * base + static_cast<std::uint32_t>(digit), 0x110000);
      }
      // At least one digit and a closing ";" are required, so "&#;" and "&#x;" both fail.
      if (digits == 0 || !Skip(";") || !IsXmlChar(code)) return false;
      AppendUtf8(out, code);
      return true;
    }
    static constexpr struct {
      std::string_view Name;
      char Value;
    } kNamed[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& entity : kNamed) {
      if (Skip(entity.Name)) {
        out += entity.Value;
        return true;
      }
    }
    // Only these five named entities are known; any other name fails the whole document.
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<XmlElement> elements_;
  std::vector<std::size_t> open_;  // indices of the elements not closed yet, outermost first
  bool doctype_ = false;
};

// folder is expected to be empty or to end with "/"; an absolute name replaces it entirely.
std::string JoinToFolder(std::string_view folder, const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  return std::string(folder) + name;
}

// Device and inode identify the file itself, so two paths reaching it (links, "..", case matches)
// compare equal. A missing file gives nothing, which never equals an identity that was found.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

struct ReadProjectResult {
  Project Content;
  std::string MainSource;
};

// The project at path with its main source resolved, whatever path's name;
// nothing when it is no project with an input file.
std::optional<ReadProjectResult> ReadProject(const std::string& path, PathLookup& lookup) {
  const std::optional<std::string> xml = ReadSourceFile(path);
  if (!xml) return std::nullopt;
  std::optional<Project> project = ParseProject(*xml);
  if (!project || project->InputFile.empty()) return std::nullopt;
  std::string joined = JoinToFolder(FolderPart(path), project->InputFile);
  // When Find resolves nothing, the joined path is kept as written, so MainSource may name a file
  // that does not exist.
  std::string mainSource = NormalPath(lookup.Find(joined).value_or(std::move(joined)));
  return ReadProjectResult{std::move(*project), std::move(mainSource)};
}

}  // namespace

std::optional<Project> ParseProject(std::string_view xml) {
  const std::optional<std::vector<XmlElement>> elements = XmlReader(xml).Read();
  if (!elements) return std::nullopt;
  // This is the root, since Read allows only one top-level element and returns elements in
  // document order.
  const XmlElement& root = elements->front();
  const std::string* xmlns = root.Attribute("xmlns");
  if (root.Name != "project" || xmlns == nullptr || *xmlns != kProjectNamespace) {
    return std::nullopt;
  }
  Project project;
  std::size_t firstTarget = kNoElement;
  std::size_t defaultTarget = kNoElement;
  for (std::size_t i = 0; i < elements->size(); ++i) {
    const XmlElement& element = (*elements)[i];
    if (element.Name == "file") {
      if (const std::string* name = element.Attribute("name")) project.Files.push_back(*name);
    } else if (element.Name == "target") {
      if (firstTarget == kNoElement) firstTarget = i;
      const std::string* isDefault = element.Attribute("default");
      // The first target marked default="1" wins; without one, the first target is used.
      if (defaultTarget == kNoElement && isDefault != nullptr && *isDefault == "1") {
        defaultTarget = i;
      }
    }
  }
  const std::size_t target = defaultTarget != kNoElement ? defaultTarget : firstTarget;
  if (target != kNoElement) {
    project.HasTarget = true;
    bool inputFound = false;
    // Descendants follow their ancestor in document order, so starting just after target reaches
    // all of them. The Parent tests keep direct children only, apart from constants.
    for (std::size_t i = target + 1; i < elements->size(); ++i) {
      const XmlElement& element = (*elements)[i];
      // The first inputfile child sets the value, even when it carries no value attribute. Later
      // format or options children overwrite earlier ones.
      if (element.Parent == target && element.Name == "inputfile" && !inputFound) {
        if (const std::string* value = element.Attribute("value")) project.InputFile = *value;
        inputFound = true;
      } else if (element.Parent == target && element.Name == "format") {
        if (const std::string* exe = element.Attribute("exe")) project.Format = *exe;
      } else if (element.Parent == target && element.Name == "options") {
        const std::string* debug = element.Attribute("debug");
        const std::string* thread = element.Attribute("thread");
        project.Debugger = debug != nullptr && *debug == "1";
        project.Thread = thread != nullptr && *thread == "1";
      } else if (element.Name == "constant" && element.Parent < elements->size() &&
                 (*elements)[element.Parent].Name == "constants" &&
                 (*elements)[element.Parent].Parent == target) {
        const std::string* value = element.Attribute("value");
        const std::string* enable = element.Attribute("enable");
        if (value != nullptr && enable != nullptr && *enable == "1") {
          project.Constants.push_back(*value);
        }
      }
    }
  }
  return project;
}

// Unlike ProjectMainSource, no extension is checked here.
std::optional<Project> ReadProjectFile(const std::string& path) {
  const std::optional<std::string> xml = ReadSourceFile(path);
  if (!xml) return std::nullopt;
  return ParseProject(*xml);
}

bool IsProjectFileName(std::string_view path) {
  constexpr std::string_view kExtension = ".pbp";
  return path.size() >= kExtension.size() &&
         EqualsIgnoreAsciiCase(path.substr(path.size() - kExtension.size()), kExtension);
}

std::optional<std::string> ProjectMainSource(const std::string& projectPath) {
  // A file that is not named .pbp is never read as a project here, whatever it holds.
  if (!IsProjectFileName(projectPath)) return std::nullopt;
  PathLookup lookup;
  std::optional<ReadProjectResult> project = ReadProject(projectPath, lookup);
  if (!project) return std::nullopt;
  return std::move(project->MainSource);
}

std::vector<std::string> ProjectListedFiles(const std::string& projectPath) {
  std::vector<std::string> found;
  const std::optional<Project> project = ReadProjectFile(projectPath);
  if (!project) return found;
  PathLookup lookup;
  const std::string_view folder = FolderPart(projectPath);
  // Listed names that Find cannot resolve are left out of the result.
  for (const std::string& name : project->Files) {
    if (auto path = lookup.Find(JoinToFolder(folder, name))) found.push_back(NormalPath(*path));
  }
  return found;
}

std::string MainFileForTool(const std::string& passedFile, const std::string& projectEnv) {
  if (std::optional<std::string> mainSource = ProjectMainSource(passedFile)) return *mainSource;
  if (projectEnv.empty()) return passedFile;
  // The IDE names the open project here whatever its file is called, so the
  // content alone decides.
  PathLookup lookup;
  const std::optional<ReadProjectResult> project = ReadProject(projectEnv, lookup);
  if (!project) return passedFile;
  const std::optional<FileIdentity> passed = IdentityOf(passedFile);
  if (!passed) return passedFile;
  // The main source is also accepted when it is not among the listed files.
  if (IdentityOf(project->MainSource) == passed) return project->MainSource;
  const std::string_view folder = FolderPart(projectEnv);
  for (const std::string& name : project->Content.Files) {
    const std::optional<std::string> found = lookup.Find(JoinToFolder(folder, name));
    if (found && IdentityOf(*found) == passed) return project->MainSource;
  }
  return passedFile;
}

namespace {

// The .pbp files of a folder ("" for the working folder), sorted by name.
std::vector<std::string> ProjectFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  // folder is empty or ends with "/", so folder + d_name is a usable path.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsProjectFileName(entry->d_name)) continue;
    // Only regular files of a project's size are read: the IDE writes a few
    // kilobytes, and a stray huge or special file must not stall the start.
    std::string path = folder + entry->d_name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kMaxProjectFileBytes) {
      continue;
    }
    names.push_back(std::move(path));
  }
  std::sort(names.begin(), names.end());
  // Because the cut comes after sorting, the projects kept are those first in byte order.
  if (names.size() > kMaxProjectsPerFolder) names.resize(kMaxProjectsPerFolder);
  return names;
}

// The folder above folder ("a/b/" -> "a/", "/a/" -> "/"); nothing at the top.
std::optional<std::string> FolderAbove(const std::string& folder) {
  // A folder whose last part is "." or ".." stops the climb, since dropping it as text would not
  // reach the real parent. A relative top such as "a/" also gives nothing.
  if (folder.empty() || folder == "/") return std::nullopt;
  const std::string trimmed = folder.substr(0, folder.size() - 1);
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string above = trimmed.substr(0, slash + 1);
  const std::string_view last = std::string_view(trimmed).substr(slash + 1);
  if (last == "." || last == "..") return std::nullopt;
  return above;
}

}  // namespace

std::optional<ProjectOfFile> FindProjectOfFile(const std::string& file) {
  const std::optional<FileIdentity> wanted = IdentityOf(file);
  if (!wanted) return std::nullopt;
  // Absolute, so that the folders above are known.
  std::string folder(FolderPart(file));
  // An empty folder part becomes the working folder followed by "/"; getcwd allocates the buffer,
  // which holder frees.
  if (file.empty() || file.front() != '/') {
    char* here = ::getcwd(nullptr, 0);
    if (!here) return std::nullopt;
    const std::unique_ptr<char, void (*)(void*)> holder(here, std::free);
    folder = std::string(here) + "/" + folder;
  }
  PathLookup lookup;
  std::optional<std::string> at = folder;
  // Up to kProjectFolderLevels + 1 folders are searched, starting with the file's own. The nearest
  // folder's first project, in name order, that names the file as main source or listed file wins.
  for (int level = 0; level <= kProjectFolderLevels && at; ++level, at = FolderAbove(*at)) {
    for (const std::string& projectPath : ProjectFilesIn(*at)) {
      const std::optional<ReadProjectResult> project = ReadProject(projectPath, lookup);
      if (!project) continue;
      bool lists = IdentityOf(project->MainSource) == wanted;
      const std::string_view projectFolder = FolderPart(projectPath);
      for (std::size_t k = 0; !lists && k < project->Content.Files.size(); ++k) {
        const std::optional<std::string> found =
            lookup.Find(JoinToFolder(projectFolder, project->Content.Files[k]));
        lists = found && IdentityOf(*found) == wanted;
      }
      if (lists) return ProjectOfFile{NormalPath(projectPath), project->MainSource};
    }
  }
  return std::nullopt;
}

}  // namespace pbz
