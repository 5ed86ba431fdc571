/*
 * Turns one file's text into a FileModel, a list of events in text order, for the program pass to
 * resolve. The Lexer hands FileModeller one statement at a time, and FileModeller sorts it by its
 * leading keyword into procedure, declaration, module, block, macro, directive, constant and
 * reference events, copying names and texts into the model's TextStore. An open macro and an open
 * Interface, Structure or Import block are state carried from one statement to the next, so
 * statements must arrive in order. Separate raw-text scans gather the macro names and
 * procedure-name hashes that ModelFile takes as inputs, so those sets are filled before a file is
 * modelled. FoldedHash and LineStarts fold names and count lines the same way for every caller.
 */
#include "model/file_model.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"
#include "model/lexer.h"

namespace pbz {

namespace {

// True when the text opens with the three UTF-8 byte-order-mark bytes; a text shorter than three
// bytes never matches.
bool StartsWithBom(std::string_view text) {
  return text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

// Only a one-character operator token can match, so an operator token of two or more characters is
// never equal to c here.
bool IsOp(const Token& t, char c) {
  return t.Kind == TokenKind::kOperator && t.Text.size() == 1 && t.Text[0] == c;
}

// The statement keywords the model looks at. One look-up per statement
// instead of a comparison per keyword.
enum class Keyword : std::uint8_t {
  // What KeywordOf returns for any token that is not one of kKeywords, including non-name tokens
  // and names whose length no keyword has.
  kNone,
  kProcedure,
  kProcedureC,
  kProcedureDLL,
  kProcedureCDLL,
  kRuntime,
  kEndProcedure,
  kDeclare,
  kDeclareC,
  kDeclareDLL,
  kDeclareCDLL,
  kDeclareModule,
  kModule,
  kUseModule,
  kUnuseModule,
  kEndDeclareModule,
  kEndModule,
  kInterface,
  kEndInterface,
  kStructure,
  kEndStructure,
  kImport,
  kImportC,
  kEndImport,
  kPrototype,
  kPrototypeC,
  kMacro,
  kEndMacro,
  kUndefineMacro,
  kGlobal,
  kDefine,
  kDim,
  kNewList,
  kNewMap,
  kThreaded,
  kProtected,
  kStatic,
  kShared,
  kIncludeFile,
  kXIncludeFile,
  kCompilerIf,
  kCompilerElseIf,
  kCompilerElse,
  kCompilerEndIf,
  kCompilerSelect,
  kCompilerCase,
  kCompilerDefault,
  kCompilerEndSelect,
};

// Folded is the keyword in lower case; KeywordOf lower-cases the token and compares it with this
// text.
struct KeywordText {
  std::string_view Folded;
  Keyword Word;
};

// Each Folded entry must be lower case, start with a letter a-z and be 3 to kLongestKeyword bytes
// long: KeywordStarts indexes by length and shifts by the first letter, and KeywordOf copies the
// token into a buffer of kLongestKeyword bytes.
constexpr KeywordText kKeywords[] = {
    {"procedure", Keyword::kProcedure},
    {"procedurec", Keyword::kProcedureC},
    {"proceduredll", Keyword::kProcedureDLL},
    {"procedurecdll", Keyword::kProcedureCDLL},
    {"runtime", Keyword::kRuntime},
    {"endprocedure", Keyword::kEndProcedure},
    {"declare", Keyword::kDeclare},
    {"declarec", Keyword::kDeclareC},
    {"declaredll", Keyword::kDeclareDLL},
    {"declarecdll", Keyword::kDeclareCDLL},
    {"declaremodule", Keyword::kDeclareModule},
    {"module", Keyword::kModule},
    {"usemodule", Keyword::kUseModule},
    {"unusemodule", Keyword::kUnuseModule},
    {"enddeclaremodule", Keyword::kEndDeclareModule},
    {"endmodule", Keyword::kEndModule},
    {"interface", Keyword::kInterface},
    {"endinterface", Keyword::kEndInterface},
    {"structure", Keyword::kStructure},
    {"endstructure", Keyword::kEndStructure},
    {"import", Keyword::kImport},
    {"importc", Keyword::kImportC},
    {"endimport", Keyword::kEndImport},
    {"prototype", Keyword::kPrototype},
    {"prototypec", Keyword::kPrototypeC},
    {"macro", Keyword::kMacro},
    {"endmacro", Keyword::kEndMacro},
    {"undefinemacro", Keyword::kUndefineMacro},
    {"global", Keyword::kGlobal},
    {"define", Keyword::kDefine},
    {"dim", Keyword::kDim},
    {"newlist", Keyword::kNewList},
    {"newmap", Keyword::kNewMap},
    {"threaded", Keyword::kThreaded},
    {"protected", Keyword::kProtected},
    {"static", Keyword::kStatic},
    {"shared", Keyword::kShared},
    {"includefile", Keyword::kIncludeFile},
    {"xincludefile", Keyword::kXIncludeFile},
    {"compilerif", Keyword::kCompilerIf},
    {"compilerelseif", Keyword::kCompilerElseIf},
    {"compilerelse", Keyword::kCompilerElse},
    {"compilerendif", Keyword::kCompilerEndIf},
    {"compilerselect", Keyword::kCompilerSelect},
    {"compilercase", Keyword::kCompilerCase},
    {"compilerdefault", Keyword::kCompilerDefault},
    {"compilerendselect", Keyword::kCompilerEndSelect},
};

// Must stay equal to the longest Folded entry; it sizes both Letters and the buffer in KeywordOf,
// and longer tokens are rejected before any look-up.
constexpr std::size_t kLongestKeyword = 17;  // "compilerendselect"

// Per length, the first letters of the keywords of that length: most
// statements begin with a word that is no keyword, and leave at this test.
struct KeywordStarts {
  // Indexed by keyword length; bit i is set when some keyword of that length starts with the
  // letter 'a' + i, so 26 letters fit in 32 bits. For length 3 only "dim" exists, so only bit 3 is
  // set.
  std::uint32_t Letters[kLongestKeyword + 1] = {};
  // Runs at compile time over kKeywords, so the filter costs nothing at run time.
  constexpr KeywordStarts() {
    for (const KeywordText& k : kKeywords) Letters[k.Folded.size()] |= 1u << (k.Folded[0] - 'a');
  }
};

constexpr KeywordStarts kKeywordStarts;

// Three steps, cheapest first: kind and length, then the length-and-first-letter bit, then a full
// compare. For "EndProcedure", n is 12 and c0 is 'e'. The bit for 'e' is set at length 12, so the
// text is folded to "endprocedure" and the scan returns kEndProcedure. A name such as "Count" has
// no keyword of length 5 starting with 'c', so it returns kNone at the bit test.
Keyword KeywordOf(const Token& t) {
  const std::size_t n = t.Text.size();
  if (t.Kind != TokenKind::kName || n < 3 || n > kLongestKeyword) return Keyword::kNone;
  // OR-ing in 0x20 maps exactly 'A'-'Z' and 'a'-'z' onto 'a'-'z'. Every other byte, including
  // bytes above 0x7F, then fails the range test below.
  const char c0 = static_cast<char>(t.Text[0] | 0x20);  // keywords start with a letter
  if (c0 < 'a' || c0 > 'z' || ((kKeywordStarts.Letters[n] >> (c0 - 'a')) & 1u) == 0) {
    return Keyword::kNone;
  }
  char folded[kLongestKeyword];
  for (std::size_t i = 0; i < n; ++i) {
    const char c = t.Text[i];
    // Only A-Z are folded; any other byte is copied as it is, so a name holding non-ASCII bytes
    // cannot equal a keyword.
    folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view word(folded, n);
  for (const KeywordText& k : kKeywords) {
    // Size and first letter are compared before the full text to skip most entries cheaply.
    if (k.Folded.size() == n && k.Folded[0] == folded[0] && k.Folded == word) return k.Word;
  }
  return Keyword::kNone;
}

// Used to tell "Runtime Procedure ..." from a Runtime statement that lists names.
bool IsProcedureKeyword(Keyword k) {
  return k == Keyword::kProcedure || k == Keyword::kProcedureC || k == Keyword::kProcedureDLL ||
         k == Keyword::kProcedureCDLL;
}

// Where the blocks whose lines only declare begin and end.
enum class DeclaringBlock : std::uint8_t { kNone, kInterface, kStructure, kImport };

// Built by ModelFile for one text and run once. It appends to out_ in text order and keeps the
// open macro, the open declaring block and the line-text cache as its state between statements.
class FileModeller {
 public:
  // The text, macros and procedures are held by view, reference or pointer and must outlive Run.
  // Token offsets index into text, which the lexer reads too.
  FileModeller(std::string_view text, const MacroNames& macros, const ProcedureNames* procedures,
               bool lineTexts, FileModel& out)
      : text_(text),
        macros_(macros),
        procedures_(procedures),
        lineTexts_(lineTexts),
        out_(out),
        lexer_(text) {}

  // The statement vector is reused for every statement. The lexer's line count is read only after
  // it has consumed the whole text.
  void Run() {
    std::vector<Token> statement;
    while (lexer_.NextStatement(statement)) {
      if (!statement.empty()) Statement(statement.data(), statement.size());
    }
    // A Macro with no EndMacro still yields its kMacro event, its body running to the end of the
    // text.
    if (macro_.Open) CloseMacro(text_.size());
    out_.Lines = lexer_.Lines();
    // Held until the program is walked: no room to spare.
    out_.Events.shrink_to_fit();
    out_.Texts.shrink_to_fit();
  }

 private:
  // The header of a Macro, held from MacroStart to CloseMacro because the kMacro event can be
  // pushed only once the body's end is known. Line, Column and Length locate the macro's name
  // token.
  struct OpenMacro {
    bool Open = false;
    std::string Name;
    std::string Parameters;
    std::size_t BodyStart = 0;
    std::int64_t Line = 0;
    std::uint32_t Column = 0;
    std::uint32_t Length = 0;
  };

  // The returned reference points into Events, so callers fill it before the next Add or
  // push_back, which may reallocate the vector.
  FileEvent& Add(EventKind kind, const Token& at) {
    FileEvent event;
    event.Kind = kind;
    event.Line = at.Line;
    event.Column = at.Column;
    event.Length = static_cast<std::uint32_t>(at.Text.size());
    out_.Events.push_back(std::move(event));
    return out_.Events.back();
  }

  // Views returned by the store stay valid as long as the store lives, because its blocks never
  // move.
  std::string_view Keep(std::string_view text) { return out_.Store->Keep(text); }

  // Returns the index the new entry got in Texts, which is what FileEvent::Text and LineText hold.
  std::uint32_t AddText(std::string_view text) {
    out_.Texts.push_back(Keep(text));
    return static_cast<std::uint32_t>(out_.Texts.size() - 1);
  }

  // The text of the physical line a token stands on, indentation removed:
  // one copy per line however many references it holds.
  std::uint32_t LineTextOf(const Token& t) {
    // With lineTexts off, references carry kNoText and no line is copied.
    if (!lineTexts_) return FileEvent::kNoText;
    // Only the last line is remembered. Since tokens arrive in text order, all references on one
    // line share one copy.
    if (t.Line == lineTextLine_) return lineTextIndex_;
    // Column is the byte offset within the line, so subtracting it gives the line's start: a token
    // at offset 120, column 4, stands on a line that starts at offset 116.
    const std::size_t lineStart = t.Offset - t.Column;
    std::size_t end = lineStart;
    // LF, CR and NUL end a line, as in LineStarts.
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r' && text_[end] != '\0') {
      ++end;
    }
    lineTextLine_ = t.Line;
    lineTextIndex_ = AddText(TrimLeadingBlanks(text_.substr(lineStart, end - lineStart)));
    return lineTextIndex_;
  }

  // From a token to the end of its physical line, cut before the first ";":
  // a definition line as the "Procedures" page shows it.
  std::string_view RestOfLine(const Token& t) const {
    // The text starts at the statement's first token, which may be "Runtime". For "Procedure.s
    // Name(a.s) ; note" the result is "Procedure.s Name(a.s) ", trailing blank kept.
    std::size_t end = t.Offset;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r' && text_[end] != '\0' &&
           text_[end] != ';') {
      ++end;
    }
    return text_.substr(t.Offset, end - t.Offset);
  }

  // Covers everything from the start of first to the end of last, blanks included; last must not
  // stand before first.
  std::string_view Slice(const Token& first, const Token& last) const {
    const std::size_t end = last.Offset + last.Text.size();
    return text_.substr(first.Offset, end - first.Offset);
  }

  // Skips "." and a type after a keyword ("Procedure.s", "Declare.i").
  static std::size_t AfterType(const Token* t, std::size_t n, std::size_t k) {
    // Returns k unchanged when no "." follows. For "Procedure.s Name" with k = 1: the dot moves k
    // to 2, the name "s" moves it to 3, and t[3] is Name. For "Declare.M::T F", k ends at 5, on F.
    if (k < n && t[k].Kind == TokenKind::kDot) {
      ++k;
      if (k < n && t[k].Kind == TokenKind::kName) ++k;
      // A module-qualified type: ".M::T".
      if (k + 1 < n && t[k].Kind == TokenKind::kDoubleColon && t[k + 1].Kind == TokenKind::kName) {
        k += 2;
      }
    }
    return k;
  }

  // The order of the tests matters. An open macro swallows everything, then an open declaring
  // block, then constant definitions, then the keyword switch. Statements the switch does not
  // return from are scanned for references.
  void Statement(const Token* t, std::size_t n) {
    const Token& first = t[0];
    const Keyword kw = KeywordOf(first);
    // Nothing inside a macro body is modelled. EndMacro's own offset ends the body handed to
    // CloseMacro.
    if (macro_.Open) {
      if (kw == Keyword::kEndMacro) CloseMacro(first.Offset);
      return;
    }
    // Only the end keyword matching the open block leaves it; other end keywords are ignored, and
    // no references are gathered inside these blocks.
    if (block_ != DeclaringBlock::kNone) {
      if ((block_ == DeclaringBlock::kInterface && kw == Keyword::kEndInterface) ||
          (block_ == DeclaringBlock::kStructure && kw == Keyword::kEndStructure) ||
          (block_ == DeclaringBlock::kImport && kw == Keyword::kEndImport)) {
        block_ = DeclaringBlock::kNone;
      } else if (block_ == DeclaringBlock::kImport && kw == Keyword::kNone &&
                 first.Kind == TokenKind::kName) {
        // "f(params) As "symbol"" or "v.l": what the block imports.
        FileEvent& item = Add(EventKind::kDefinesItem, first);
        item.Name = Keep(first.Text);
        item.Flags = FileEvent::kItemImport;
      }
      return;
    }
    // n >= 3 requires at least one token after "=". The statement is still scanned for references,
    // so calls in the expression count.
    if (first.Kind == TokenKind::kConstant) {
      // "#Name = expression": a constant for CompilerIf conditions.
      if (n >= 3 && IsOp(t[1], '=')) {
        FileEvent& e = Add(EventKind::kConstant, first);
        // "#Name$" becomes "Name".
        e.Name = Keep(ConstantName(first.Text));
        // The expression runs from the token after "=" to the statement's last token.
        e.Text = AddText((Slice(t[2], t[n - 1])));
      }
      References(t, n);
      return;
    }
    switch (kw) {
      case Keyword::kNone:
        break;
      case Keyword::kProcedure:
      case Keyword::kProcedureC:
      case Keyword::kProcedureDLL:
      case Keyword::kProcedureCDLL:
        // The keyword stands at index 0, and no flag is set yet; ProcedureStart adds kExported for
        // the DLL forms.
        return ProcedureStart(t, n, 0, first, 0);
      case Keyword::kRuntime:
        // "Runtime Procedure F()" defines a procedure flagged kRuntime; any other Runtime
        // statement lists names.
        if (n > 1 && IsProcedureKeyword(KeywordOf(t[1]))) {
          return ProcedureStart(t, n, 1, first, FileEvent::kRuntime);
        }
        return RuntimeNames(t, n);
      case Keyword::kEndProcedure:
        Add(EventKind::kEndProcedure, first);
        return;
      case Keyword::kDeclare:
      case Keyword::kDeclareC:
      case Keyword::kDeclareDLL:
      case Keyword::kDeclareCDLL: {
        // The event stands at the declared name, not at the keyword: "Declare.i F(x)" puts it at
        // F.
        const std::size_t k = AfterType(t, n, 1);
        if (k < n && t[k].Kind == TokenKind::kName) {
          FileEvent& e = Add(EventKind::kDeclare, t[k]);
          e.Name = Keep(t[k].Text);
          e.LineText = LineTextOf(t[k]);
        }
        return;
      }
      case Keyword::kDeclareModule:
      case Keyword::kModule:
      case Keyword::kUseModule:
      case Keyword::kUnuseModule:
        // Without a name token, the statement falls through to the reference scan.
        if (n >= 2 && t[1].Kind == TokenKind::kName) {
          const EventKind kind = kw == Keyword::kDeclareModule ? EventKind::kDeclareModule
                                 : kw == Keyword::kModule      ? EventKind::kModule
                                 : kw == Keyword::kUseModule   ? EventKind::kUseModule
                                                               : EventKind::kUnuseModule;
          FileEvent& e = Add(kind, t[1]);
          e.Name = Keep(t[1].Text);
          out_.HasModules = true;
          // This flag is set here and is not reset by any code in this file, so AddReference keeps
          // bare-name references from then on, whatever procedures_ holds.
          if (kind == EventKind::kDeclareModule) inDeclareModule_ = true;
          // DeclareModule and Module also define an item named after the module; UseModule and
          // UnuseModule do not.
          if (kind == EventKind::kDeclareModule || kind == EventKind::kModule) {
            FileEvent& item = Add(EventKind::kDefinesItem, t[1]);
            item.Name = Keep(t[1].Text);
          }
          return;
        }
        break;
      case Keyword::kEndDeclareModule:
        Add(EventKind::kEndDeclareModule, first);
        return;
      case Keyword::kEndModule:
        Add(EventKind::kEndModule, first);
        return;
      case Keyword::kInterface:
      case Keyword::kStructure:
        if (n >= 2 && t[1].Kind == TokenKind::kName) {
          FileEvent& item = Add(EventKind::kDefinesItem, t[1]);
          item.Name = Keep(t[1].Text);
          item.Flags =
              kw == Keyword::kInterface ? FileEvent::kItemInterface : FileEvent::kItemStructure;
        }
        // The block is entered even without a name, so the statements up to the matching end
        // keyword are still skipped.
        block_ =
            kw == Keyword::kInterface ? DeclaringBlock::kInterface : DeclaringBlock::kStructure;
        return;
      case Keyword::kImport:
      case Keyword::kImportC:
        block_ = DeclaringBlock::kImport;
        return;
      case Keyword::kPrototype:
      case Keyword::kPrototypeC: {
        const std::size_t k = AfterType(t, n, 1);
        if (k < n && t[k].Kind == TokenKind::kName) {
          FileEvent& item = Add(EventKind::kDefinesItem, t[k]);
          item.Name = Keep(t[k].Text);
          item.Flags = FileEvent::kItemPrototype;
        }
        return;
      }
      case Keyword::kMacro:
        return MacroStart(t, n);
      case Keyword::kGlobal:
      case Keyword::kDefine:
      case Keyword::kDim:
      case Keyword::kNewList:
      case Keyword::kNewMap:
      case Keyword::kThreaded:
      case Keyword::kProtected:
      case Keyword::kStatic:
      case Keyword::kShared: {
        // The names it declares, so that "M::Name()" of a public array, list
        // or map is known for what it is; the rest may hold calls.
        std::size_t k = 1;
        if (k < n) {
          const Keyword second = KeywordOf(t[k]);
          if (second == Keyword::kDim || second == Keyword::kNewList ||
              second == Keyword::kNewMap) {
            ++k;
          }
        }
        if (k < n && t[k].Kind == TokenKind::kOperator && t[k].Text == "*") ++k;
        if (k < n && t[k].Kind == TokenKind::kName) {
          FileEvent& item = Add(EventKind::kDefinesItem, t[k]);
          item.Name = Keep(t[k].Text);
          item.Flags = FileEvent::kItemVariable;
        }
        // Break rather than return, so calls in initial values are recorded as references.
        break;
      }
      case Keyword::kUndefineMacro:
        if (n >= 2 && t[1].Kind == TokenKind::kName) {
          Add(EventKind::kUndefineMacro, t[1]).Name = Keep(t[1].Text);
        }
        return;
      case Keyword::kIncludeFile:
      case Keyword::kXIncludeFile:
        // Only the statement's position is recorded.
        Add(EventKind::kInclude, first);
        return;
      case Keyword::kCompilerIf:
      case Keyword::kCompilerElseIf:
      case Keyword::kCompilerSelect:
      case Keyword::kCompilerCase: {
        const EventKind kind = kw == Keyword::kCompilerIf       ? EventKind::kCompilerIf
                               : kw == Keyword::kCompilerElseIf ? EventKind::kCompilerElseIf
                               : kw == Keyword::kCompilerSelect ? EventKind::kCompilerSelect
                                                                : EventKind::kCompilerCase;
        FileEvent& e = Add(kind, first);
        // A directive with nothing after its keyword keeps Text as kNoText.
        if (n > 1) e.Text = AddText((Slice(t[1], t[n - 1])));
        return;
      }
      case Keyword::kCompilerElse:
        Add(EventKind::kCompilerElse, first);
        return;
      case Keyword::kCompilerEndIf:
        Add(EventKind::kCompilerEndIf, first);
        return;
      case Keyword::kCompilerDefault:
        Add(EventKind::kCompilerDefault, first);
        return;
      case Keyword::kCompilerEndSelect:
        Add(EventKind::kCompilerEndSelect, first);
        return;
      // A stray end keyword outside its block is treated as an ordinary statement.
      case Keyword::kEndInterface:
      case Keyword::kEndStructure:
      case Keyword::kEndImport:
      case Keyword::kEndMacro:
        break;
    }
    References(t, n);
  }

  // Precondition: written is non-empty, which holds for constant tokens that begin with "#". Only
  // one trailing "$" is removed.
  static std::string_view ConstantName(std::string_view written) {
    written.remove_prefix(1);  // "#"
    if (!written.empty() && written.back() == '$') written.remove_suffix(1);
    return written;
  }

  // keyword is the index of the Procedure keyword (0, or 1 after Runtime); first is the
  // statement's first token, where the definition text begins. Without a name after the optional
  // type, no event is added, and the statement is not scanned for references.
  void ProcedureStart(const Token* t, std::size_t n, std::size_t keyword, const Token& first,
                      std::uint8_t flags) {
    const Token& kw = t[keyword];
    const Keyword word = KeywordOf(kw);
    if (word == Keyword::kProcedureDLL || word == Keyword::kProcedureCDLL) {
      flags |= FileEvent::kExported;
    }
    const std::size_t k = AfterType(t, n, keyword + 1);
    if (k >= n || t[k].Kind != TokenKind::kName) return;
    FileEvent& e = Add(EventKind::kProcedure, t[k]);
    e.Name = Keep(t[k].Text);
    e.Flags = flags;
    e.Text = AddText(RestOfLine(first));
  }

  // Only the first token of each comma-separated item is read. "Runtime x, M::y, c + 1" yields x,
  // y with module M, and c; tokens after an item's start are skipped until the next comma.
  void RuntimeNames(const Token* t, std::size_t n) {
    bool itemStart = true;
    for (std::size_t k = 1; k < n; ++k) {
      if (t[k].Kind == TokenKind::kComma) {
        itemStart = true;
        continue;
      }
      if (!itemStart) continue;
      itemStart = false;
      if (t[k].Kind != TokenKind::kName) continue;
      std::string_view module;
      std::size_t nameAt = k;
      if (k + 2 < n && t[k + 1].Kind == TokenKind::kDoubleColon &&
          t[k + 2].Kind == TokenKind::kName) {
        module = Keep(t[k].Text);
        nameAt = k + 2;
      }
      FileEvent& e = Add(EventKind::kRuntimeName, t[nameAt]);
      e.Name = Keep(t[nameAt].Text);
      e.Module = module;
    }
  }

  // A Macro without a name token opens nothing, so later statements are modelled normally. For
  // "Macro Max(a, b) : ...", Parameters is "a, b". "()" leaves it empty, and an unclosed group
  // takes the rest of the statement.
  void MacroStart(const Token* t, std::size_t n) {
    if (n < 2 || t[1].Kind != TokenKind::kName) return;
    macro_ = OpenMacro{};
    macro_.Open = true;
    macro_.Name = Keep(t[1].Text);
    macro_.Line = t[1].Line;
    macro_.Column = t[1].Column;
    macro_.Length = static_cast<std::uint32_t>(t[1].Text.size());
    std::size_t k = 2;
    if (k < n && t[k].Kind == TokenKind::kOpen) {
      int depth = 0;
      const std::size_t open = k;
      for (; k < n; ++k) {
        if (t[k].Kind == TokenKind::kOpen) ++depth;
        if (t[k].Kind == TokenKind::kClose && --depth == 0) break;
      }
      if (k < n) {
        // Without the closing bracket.
        if (k > open + 1) macro_.Parameters = std::string(Slice(t[open + 1], t[k - 1]));
      } else if (open + 1 < n) {
        macro_.Parameters = std::string(Slice(t[open + 1], t[n - 1]));
      }
    }
    // The body starts after the header statement: at its ":" or line end.
    const Token& last = t[n - 1];
    // The body starts right after the header statement's last token, so it begins at the ":" or
    // the line end.
    macro_.BodyStart = last.Offset + last.Text.size();
  }

  // bodyEnd is the EndMacro keyword's offset, or the text's size when the macro is never closed.
  // For header "Macro Max(a, b)" and body "(a + b)", Text becomes "a, b\n(a + b)". The event is
  // pushed directly because its position is the saved name token, not the EndMacro token.
  void CloseMacro(std::size_t bodyEnd) {
    std::string_view body = bodyEnd > macro_.BodyStart
                                ? text_.substr(macro_.BodyStart, bodyEnd - macro_.BodyStart)
                                : std::string_view();
    // The ":" that separates a one-line body from its header and its end.
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t' || body.front() == ':')) {
      body.remove_prefix(1);
    }
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == ':' ||
                             body.back() == '\n' || body.back() == '\r')) {
      body.remove_suffix(1);
    }
    FileEvent event;
    event.Kind = EventKind::kMacro;
    event.Line = macro_.Line;
    event.Column = macro_.Column;
    event.Length = macro_.Length;
    event.Name = Keep(macro_.Name);
    event.Text = AddText(macro_.Parameters + "\n" + std::string(body));
    out_.Events.push_back(std::move(event));
    macro_ = OpenMacro{};
  }

  // Calls, addresses and macro uses of an ordinary statement.
  void References(const Token* t, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      if (t[k].Kind != TokenKind::kName) continue;
      // The first token of a statement is treated as if it followed a ":".
      const TokenKind before = k > 0 ? t[k - 1].Kind : TokenKind::kColon;
      // A type (".T", ".M::T") or a field or method ("obj\Name").
      if (before == TokenKind::kDot || before == TokenKind::kBackslash) {
        // In "x.M::T", k stands at M; adding 2 moves it to T, and the loop's increment then steps
        // past T.
        if (k + 2 < n && t[k + 1].Kind == TokenKind::kDoubleColon) k += 2;
        continue;
      }
      // A label's address: "?Label".
      if (before == TokenKind::kOperator && t[k - 1].Text == "?") continue;
      std::size_t nameAt = k;
      std::string_view module;
      // "M::F(1)" yields module M, name F and a call.
      if (k + 2 < n && t[k + 1].Kind == TokenKind::kDoubleColon &&
          t[k + 2].Kind == TokenKind::kName) {
        module = Keep(t[k].Text);
        nameAt = k + 2;
      }
      const Token& name = t[nameAt];
      // The "@" must precede the first token, so "@M::F" counts as the address of M::F.
      const bool address = before == TokenKind::kOperator && t[k - 1].Text == "@";
      const bool call = nameAt + 1 < n && t[nameAt + 1].Kind == TokenKind::kOpen;
      // Macro names are compared folded, so "MAX(1, 2)" matches a macro defined as Max.
      if (!macros_.empty() && macros_.count(FoldedAscii(name.Text)) != 0) {
        // The use with the bracket group that follows it: a macro's
        // arguments, or what a bare-name body turns into a call.
        std::size_t last = nameAt;
        if (call) {
          int depth = 0;
          for (std::size_t j = nameAt + 1; j < n; ++j) {
            if (t[j].Kind == TokenKind::kOpen) ++depth;
            if (t[j].Kind == TokenKind::kClose && --depth == 0) {
              last = j;
              break;
            }
          }
          // The bracket group is unclosed, so the use takes the rest of the statement.
          if (last == nameAt) last = n - 1;  // unclosed: the rest of the statement
        }
        // A use longer than kMaxMacroUse keeps only the name as its text.
        if (Slice(name, t[last]).size() > kMaxMacroUse) last = nameAt;
        FileEvent& use = Add(EventKind::kMacroUse, name);
        use.Name = Keep(name.Text);
        use.Module = module;
        use.Text = AddText((Slice(name, t[last])));
        use.LineText = LineTextOf(name);
      }
      // "@Name()" both takes the address and, as the listings always
      // counted it, stands as a call where the callback is wired up.
      if (address) AddReference(EventKind::kAddress, name, module);
      if (call) AddReference(EventKind::kCall, name, module);
      // Skips the name after "::" so that it is not scanned again as a bare name.
      k = nameAt;
    }
  }

  // With procedures_ set, a bare name outside DeclareModule is dropped when no procedure may have
  // it: "PrintN(x)" vanishes unless some Procedure line names PrintN. A qualified "M::F()" is
  // always kept.
  void AddReference(EventKind kind, const Token& name, std::string_view module) {
    // Names used in a DeclareModule block tell what the module makes public:
    // kept whatever they are.
    if (procedures_ != nullptr && module.empty() && !inDeclareModule_ &&
        procedures_->count(FoldedHash(name.Text)) == 0) {
      return;
    }
    FileEvent& e = Add(kind, name);
    e.Name = Keep(name.Text);
    e.Module = module;
    e.LineText = LineTextOf(name);
  }

  // A macro use longer than this keeps no arguments (hostile nesting would
  // copy the rest of a long line once per use).
  static constexpr std::size_t kMaxMacroUse = 64 * 1024;

  // Token offsets index into this view, so the caller's text must outlive the modeller.
  std::string_view text_;
  const MacroNames& macros_;
  // Null keeps every reference.
  const ProcedureNames* procedures_;
  const bool lineTexts_;
  bool inDeclareModule_ = false;
  FileModel& out_;
  Lexer lexer_;
  // Set by Interface, Structure and Import; cleared only by the matching end keyword.
  DeclaringBlock block_ = DeclaringBlock::kNone;
  OpenMacro macro_;
  // -1 matches no real line, since lines count from 1, so the first reference always copies its
  // line.
  std::int64_t lineTextLine_ = -1;
  std::uint32_t lineTextIndex_ = 0;
};

}  // namespace

// A raw scan: the match is exact on "acro", with only the letter before it allowed in either case.
// That letter must start a statement, that is, stand after blanks at a line start, after ":" or
// NUL, or right after the byte-order mark.
void FindMacroNames(std::string_view text, MacroNames& out) {
  // "Macro" starts a statement: at a line start after blanks, or after ":".
  for (std::size_t at = text.find("acro"); at != std::string_view::npos;
       at = text.find("acro", at + 1)) {
    if (at == 0 || (text[at - 1] != 'M' && text[at - 1] != 'm')) continue;
    std::size_t b = at - 1;
    while (b > 0 && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    // b == 3 means only blanks stand between the byte-order mark and the "M".
    if (b > 0 && text[b - 1] != '\n' && text[b - 1] != '\r' && text[b - 1] != ':' &&
        text[b - 1] != '\0' && !(b == 3 && StartsWithBom(text))) {
      continue;
    }
    std::size_t k = at + 4;
    // A blank must follow, which also rejects longer names such as "MacroX". "EndMacro" never gets
    // here, because the letter before its "M" is no statement start.
    if (k >= text.size() || (text[k] != ' ' && text[k] != '\t')) continue;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    std::size_t end = k;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    // Names are stored folded; a name defined twice is kept once.
    if (end > k) out.insert(FoldedAscii(text.substr(k, end - k)));
  }
}

// Copies text into the current block or opens a new one; the rest of the old block is left unused.
// blockSize_ starts at 128 and doubles on each new block, giving 256, then 512, and so on up to
// kBlock. A 100000-byte text gets a block of exactly its size. Empty text takes no space and
// returns an empty view.
std::string_view TextStore::Keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > left_) {
    // Blocks grow from small (a macro's expansion holds a few names) to
    // kBlock; a longer text gets a block of its own.
    blockSize_ = std::min(kBlock, blockSize_ * 2);
    const std::size_t size = std::max(blockSize_, text.size());
    blocks_.push_back(std::make_unique<char[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
  }
  char* at = next_;
  std::memcpy(at, text.data(), text.size());
  next_ += text.size();
  left_ -= text.size();
  return std::string_view(at, text.size());
}

// The model is returned by value; its Store is a shared pointer, so every copy keeps the names and
// texts alive.
FileModel ModelFile(std::string_view text, const MacroNames& macros,
                    const ProcedureNames* procedures, bool lineTexts) {
  FileModel model;
  FileModeller(text, macros, procedures, lineTexts, model).Run();
  return model;
}

// FNV-1a with the 64-bit offset basis and prime. Only A-Z are folded, so "PrintN" and "printn"
// hash equal, while non-ASCII bytes are hashed as they are.
std::uint64_t FoldedHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash *= 1099511628211ull;
  }
  return hash;
}

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A byte of a name as the lexer reads it: bytes beyond ASCII count as letters.
bool IsNameByte(char c) {
  return IsNameChar(c) || static_cast<unsigned char>(c) >= 0x80;
}

// Whether word (lower case) stands at text[at], letters compared without case.
bool WordAt(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    const char c = text[at + k];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != word[k]) return false;
  }
  return true;
}

// Each position where word (lower case, starting with a letter) stands,
// letters compared without case; its first letter found in either case by
// memchr.
template <typename Found>
void EachWord(std::string_view text, std::string_view word, const Found& found) {
  // word must be non-empty and start with a lower-case letter. Two memchr cursors, one per case of
  // that letter, are merged by taking the smaller, so found is called in ascending position order.
  // FindProcedureNames relies on that order.
  const char lower = word[0];
  const char upper = static_cast<char>(lower - 'a' + 'A');
  const char* base = text.data();
  const std::size_t n = text.size();
  const auto next = [&](char c, std::size_t from) -> std::size_t {
    if (from >= n) return n;
    const void* p = std::memchr(base + from, c, n - from);
    return p == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(p) - base);
  };
  std::size_t a = next(lower, 0);
  std::size_t b = next(upper, 0);
  while (a < n || b < n) {
    const std::size_t at = std::min(a, b);
    if (WordAt(text, at, word)) found(at);
    if (at == a) a = next(lower, at + 1);
    if (at == b) b = next(upper, at + 1);
  }
}

}  // namespace

// No word-boundary test, so "EndDeclareModule", or the word in a comment or string, also counts.
bool MayDeclareModule(std::string_view text) {
  bool found = false;
  EachWord(text, "declaremodule", [&](std::size_t) { found = true; });
  return found;
}

// Two passes over the raw text: first the macro ranges, then every Procedure keyword. The ranges
// only decide the return value; names inside macro bodies are still added.
bool FindProcedureNames(std::string_view text, ProcedureNames& out) {
  // Macro bodies, from the keyword to the next EndMacro (or the end).
  std::vector<std::pair<std::size_t, std::size_t>> macros;
  EachWord(text, "macro", [&](std::size_t at) {
    // Name characters on either side reject "EndMacro", "UndefineMacro" and longer names.
    if (at > 0 && IsNameChar(text[at - 1])) return;
    if (at + 5 < text.size() && IsNameChar(text[at + 5])) return;
    // A "macro" word inside the previous range is not a new macro.
    if (!macros.empty() && at < macros.back().second) return;
    std::size_t end = text.size();
    for (std::size_t k = at + 5; k + 8 <= text.size(); ++k) {
      if ((text[k] == 'e' || text[k] == 'E') && WordAt(text, k, "endmacro")) {
        end = k;
        break;
      }
    }
    macros.emplace_back(at, end);
  });
  bool inMacro = false;
  std::size_t nextMacro = 0;
  EachWord(text, "procedure", [&](std::size_t at) {
    if (at > 0 && IsNameChar(text[at - 1])) return;
    while (nextMacro < macros.size() && macros[nextMacro].second <= at) ++nextMacro;
    if (nextMacro < macros.size() && macros[nextMacro].first < at) inMacro = true;
    std::size_t k = at + 9;
    // ProcedureC, ProcedureDLL, ProcedureCDLL.
    if (WordAt(text, k, "cdll")) {
      k += 4;
    } else if (WordAt(text, k, "dll")) {
      k += 3;
    } else if (WordAt(text, k, "c")) {
      k += 1;
    }
    // A name character after the keyword means another word, such as "ProcedureReturn".
    if (k < text.size() && IsNameChar(text[k])) return;  // ProcedureReturn, ...
    while (k < text.size() && IsBlank(text[k])) ++k;
    if (k < text.size() && text[k] == '.') {  // the type: ".i", ".s", ".M::T"
      ++k;
      while (k < text.size() && IsBlank(text[k])) ++k;
      while (k < text.size() && IsNameByte(text[k])) ++k;
      if (k + 1 < text.size() && text[k] == ':' && text[k + 1] == ':') {
        k += 2;
        while (k < text.size() && IsNameByte(text[k])) ++k;
      }
      while (k < text.size() && IsBlank(text[k])) ++k;
    }
    std::size_t end = k;
    while (end < text.size() && IsNameByte(text[end])) ++end;
    // A trailing "$" belongs to the name, so "Name$" and "Name" hash differently.
    if (end < text.size() && text[end] == '$') ++end;
    if (end > k) out.insert(FoldedHash(text.substr(k, end - k)));
  });
  return !inMacro;
}

// CR LF counts as one line end, and a line end at the very end adds no empty line. "a\r\nb\n"
// gives [0, 3], and an empty text gives no starts.
std::vector<std::size_t> LineStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  std::size_t i = text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::size_t n = text.size();
  if (i < n) starts.push_back(i);
  while (i < n) {
    const char c = text[i];
    if (c == '\n' || c == '\r' || c == '\0') {
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      ++i;
      if (i < n) starts.push_back(i);
    } else {
      ++i;
    }
  }
  return starts;
}

}  // namespace pbz
