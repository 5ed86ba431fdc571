/*
 * Runs a language server over two file descriptors. Run polls the input and feeds the bytes to a
 * MessageReader. Handle parses each framed body and sends it to Notification or Request. Open
 * documents are kept by URI with the client's text, and each path is mapped to a main file. That
 * main file's Program is built lazily by Built, with open texts overriding the disk, whenever it
 * is marked dirty or its files' disk stamps changed. Diagnostics are batched by NotePending and
 * sent by MaybePublish once the client is quiet. During long work, CancelRequested reads input
 * ahead for a $/cancelRequest and queues the other messages in pending_, which Run handles first.
 */
#include "lsp/server.h"

#include <errno.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "app/tool_arguments.h"
#include "core/scan_control.h"
#include "core/text.h"
#include "lsp/analysis.h"
#include "lsp/json.h"
#include "lsp/message_reader.h"
#include "lsp/text_position.h"
#include "lsp/uri.h"
#include "lsp/workspace.h"
#include "model/program_model.h"
#include "pbz/version.h"
#include "scan/project_file.h"

namespace pbz::lsp {

namespace {

using Clock = std::chrono::steady_clock;

// JSON-RPC and protocol error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
// Answered to every request but initialize until initialize has been received (see Request).
constexpr int kServerNotInitialized = -32002;
// Sent in place of a result when Cancelled is thrown out of a request's work.
constexpr int kRequestCancelled = -32800;

// Diagnostics go out at most this often, and only once the client has been
// quiet this long (a burst of keystrokes makes one publication).
constexpr auto kPublishInterval = std::chrono::milliseconds(200);
// PublishDue waits until the client has been quiet this long after its last change.
constexpr auto kQuietBeforePublish = std::chrono::milliseconds(50);
// Caps how long steady typing can hold publication back, counted from the first change of a batch:
// with a change every 30 ms from t=0, the quiet time keeps moving, but firstPending_ + 1000 ms
// still falls due at t=1000.
constexpr auto kLongestWait = std::chrono::milliseconds(1000);

// Passed as the limit to each program's WorkspaceSymbols search; with several programs searched,
// the answer can hold more than this.
constexpr std::size_t kMaxWorkspaceSymbols = 1000;
// Files on disk are looked at again at most this often.
constexpr auto kDiskCheckInterval = std::chrono::milliseconds(100);
// Freed memory goes back to the system once no message came for this long.
constexpr auto kQuietBeforeTrim = std::chrono::milliseconds(500);
// Programs searched by workspace/symbol before any document is open.
constexpr std::size_t kMaxSearchedPrograms = 32;

// Thrown by the Need helpers and other parameter checks. Handle answers it with kInvalidParams for
// a request, and Notification only logs it.
struct ParamsFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A member set to JSON null counts as missing, the same as an absent one, because operator[] gives
// a null value for both.
const Json& Need(const Json& object, std::string_view key) {
  const Json& value = object[key];
  if (value.IsNull()) throw ParamsFault("missing " + std::string(key));
  return value;
}

// Any JSON number passes, including one with a fraction; AsInt decides what such a value becomes.
std::int64_t NeedInt(const Json& object, std::string_view key) {
  const Json& value = Need(object, key);
  if (!value.IsNumber()) throw ParamsFault(std::string(key) + " is not a number");
  return value.AsInt();
}

// The reference points into the parsed message, so it is valid only while that Json lives.
const std::string& NeedString(const Json& object, std::string_view key) {
  const Json& value = Need(object, key);
  if (!value.IsString()) throw ParamsFault(std::string(key) + " is not a string");
  return value.AsString();
}

// A document the client opened: its Text replaces the file on disk in every build (see InputFor)
// until the document is closed.
struct OpenDocument {
  std::string Path;
  std::string Text;
  std::int64_t Version = 0;
};

// Size -1 with a zero time is what StampOf gives for a file it cannot stat, so a missing file
// compares equal to another missing one and differs from any file that exists.
struct DiskStamp {
  std::int64_t Size = -1;
  std::int64_t ModifiedNs = 0;
  bool operator==(const DiskStamp& o) const { return Size == o.Size && ModifiedNs == o.ModifiedNs; }
};

// The modification time is folded into nanoseconds, e.g. tv_sec 10 and tv_nsec 5 give 10000000005,
// so the size and one integer are enough to compare.
DiskStamp StampOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return DiskStamp{
      static_cast<std::int64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// One program's analysis and what it was built from.
struct Program {
  // Null before the first build and while a build runs, because Built resets it first.
  std::unique_ptr<LspAnalysis> Analysis;
  // What the last build keeps for the next: a change reads one file again.
  std::shared_ptr<AnalysisCache> Cache = NewAnalysisCache();
  // Starts true so that the first Built call builds the program.
  bool Dirty = true;
  // Keyed by path. It holds only files read from disk (not open documents) plus files looked for
  // and not found, and it is compared whole against StampsNow.
  std::map<std::string, DiskStamp> Stamps;  // files read from disk
  // Line indexes built on demand by LinesOf; emptied on every rebuild, since the texts may have
  // changed.
  std::unordered_map<std::string, LineIndex> Lines;
  std::chrono::steady_clock::time_point Checked{};  // the last look at the disk
};

// Single-threaded: all reading, building and writing happen on the thread that calls Run.
class Server {
 public:
  // The descriptors are used but never closed here.
  Server(int in, int out, std::ostream& log) : in_(in), out_(out), log_(log) {}

  // Each pass waits for input or for the next timed job (a publication or a trim), handles every
  // whole message, then gives diagnostics a chance to go out.
  int Run() {
    char buffer[65536];
    for (;;) {
      // -1 makes poll block until input arrives when nothing is waiting on a timer.
      int timeout = -1;
      if (publishPending_) timeout = MillisecondsUntil(PublishDue());
      if (trimPending_) {
        const int trimIn = MillisecondsUntil(lastInput_ + kQuietBeforeTrim);
        // The earlier of the publish and trim deadlines wins.
        timeout = timeout < 0 ? trimIn : std::min(timeout, trimIn);
      }
      pollfd fd{in_, POLLIN, 0};
      const int ready = poll(&fd, 1, timeout);
      // An interrupted poll falls through to MaybePublish and the loop starts again.
      if (ready < 0 && errno != EINTR) return Fail("poll failed");
      // Memory is trimmed only on a timeout, i.e. after kQuietBeforeTrim without input.
      if (ready == 0 && trimPending_ && Clock::now() >= lastInput_ + kQuietBeforeTrim) {
        malloc_trim(0);
        trimPending_ = false;
      }
      if (ready > 0) {
        lastInput_ = Clock::now();
        // On EINTR or EAGAIN, n is negative and nothing is fed, but the loop below still drains
        // messages already held.
        const ssize_t n = read(in_, buffer, sizeof buffer);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return Fail("reading failed");
        // The exit code is 0 only when shutdown came before the input ended.
        if (n == 0) {
          log_ << "pbzetrolin: end of input" << (shutdown_ ? "" : " without shutdown") << '\n';
          return shutdown_ ? 0 : 1;
        }
        if (n > 0) reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        // Messages read while a request was answered (looking for its
        // cancellation) come first, in the order they came.
        for (;;) {
          std::optional<FramedMessage> message;
          // Messages read ahead by CancelRequested come before anything still in the reader, which
          // keeps the arrival order.
          if (!pending_.empty()) {
            message = std::move(pending_.front());
            pending_.pop_front();
          } else {
            message = reader_.Next();
            if (!message) break;
          }
          if (message->Fault) {
            log_ << "pbzetrolin: " << message->Text << '\n';
            // A framing fault has no request id to answer to, so the error goes out with a null
            // id.
            SendError(Json(), kParseError, message->Text);
          } else {
            Handle(message->Text);
          }
          // Set by the exit notification.
          if (exitStatus_) return *exitStatus_;
          if (writeFailed_) return Fail("writing failed");
        }
        // Set when CancelRequested read the end of input while reading ahead. The messages it
        // queued have been handled just above.
        if (inputEnded_) {
          log_ << "pbzetrolin: end of input" << (shutdown_ ? "" : " without shutdown") << '\n';
          return shutdown_ ? 0 : 1;
        }
      }
      // Runs after every wake-up, timeouts included, which is how a pending publication falls due
      // without new input.
      MaybePublish();
      if (writeFailed_) return Fail("writing failed");
    }
  }

 private:
  // Clamped to 0..1000 ms: a time already past gives 0, so poll returns at once, and one 1500 ms
  // away gives 1000, after which the loop works the wait out again.
  static int MillisecondsUntil(Clock::time_point when) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 1000));
  }

  // Logs and returns 1, the exit code Run hands back for an I/O failure.
  int Fail(const char* what) {
    log_ << "pbzetrolin: " << what << '\n';
    return 1;
  }

  // ---- output ----

  void Send(const Json& message) {
    // Frames the body with the base protocol's header; the length counts bytes of the dumped UTF-8
    // text.
    const std::string body = message.Dump();
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t written = 0;
    // Loops because write may take only part of the frame. Once writeFailed_ is set, later Sends
    // write nothing, and Run ends at its next check.
    while (written < frame.size() && !writeFailed_) {
      const ssize_t n = write(out_, frame.data() + written, frame.size() - written);
      // An interrupted write is tried again.
      if (n < 0 && errno == EINTR) continue;
      // A zero-byte write is taken as a failure like an error, which stops the loop from spinning.
      if (n <= 0) {
        writeFailed_ = true;
        break;
      }
      written += static_cast<std::size_t>(n);
    }
  }

  void SendResult(const Json& id, Json result) {
    Json m = Json::Object();
    m.Set("jsonrpc", "2.0");
    m.Set("id", id);
    m.Set("result", std::move(result));
    Send(m);
  }

  // id is null where the message's id is unknown or unusable.
  void SendError(const Json& id, int code, const std::string& message) {
    Json m = Json::Object();
    m.Set("jsonrpc", "2.0");
    m.Set("id", id);
    Json error = Json::Object();
    error.Set("code", code);
    error.Set("message", message);
    m.Set("error", std::move(error));
    Send(m);
  }

  // A notification carries no id, and the client sends no answer to it.
  void SendNotification(const std::string& method, Json params) {
    Json m = Json::Object();
    m.Set("jsonrpc", "2.0");
    m.Set("method", method);
    m.Set("params", std::move(params));
    Send(m);
  }

  // type follows the protocol's MessageType: 3 is Info (the default here) and 2 is Warning. The
  // text also goes to the log stream.
  void LogMessage(const std::string& text, int type = 3) {
    log_ << "pbzetrolin: " << text << '\n';
    Json params = Json::Object();
    params.Set("type", type);
    params.Set("message", text);
    SendNotification("window/logMessage", std::move(params));
  }

  // ---- dispatch ----

  void Handle(const std::string& body) {
    // Texts may have changed since the last message: no line is known.
    columns_ = ClientColumns();
    std::string fault;
    // fault receives the parser's short reason, which is passed on to the client in the error.
    const std::optional<Json> parsed = ParseJson(body, &fault);
    if (!parsed) {
      log_ << "pbzetrolin: malformed JSON: " << fault << '\n';
      SendError(Json(), kParseError, "malformed JSON: " + fault);
      return;
    }
    const Json& message = *parsed;
    if (!message.IsObject()) {
      SendError(Json(), kInvalidRequest, "a message must be a JSON object");
      return;
    }
    // Has tells "id": null (present) apart from no id. A present null id is refused below as an
    // invalid request.
    const bool hasId = message.Has("id");
    const Json& id = message["id"];
    const Json& method = message["method"];
    if (!method.IsString()) {
      // A response to a request of ours (the watcher registration).
      if (hasId && (message.Has("result") || message.Has("error"))) return;
      // Without a usable method, the message is answered with an error, echoing its id when it had
      // one.
      SendError(hasId ? id : Json(), kInvalidRequest, "a message needs a method");
      return;
    }
    // Only string and integer ids are accepted. A fractional or null id gets an error with a null
    // id, since echoing it back is not allowed.
    if (hasId && !id.IsString() && !id.IsInteger()) {
      SendError(Json(), kInvalidRequest, "a request id must be a string or an integer");
      return;
    }
    const std::string& name = method.AsString();
    const Json& params = message["params"];
    // Notifications are never answered, even when they fail.
    if (!hasId) {
      Notification(name, params);
      return;
    }
    try {
      // current_ tells CancelRequested which id a $/cancelRequest must name, and cancelled_ starts
      // clear for each request.
      current_ = id;
      cancelled_ = false;
      Request(id, name, params);
      current_.reset();
    } catch (const Cancelled&) {
      current_.reset();
      SendError(id, kRequestCancelled, "the request was cancelled");
    } catch (const ParamsFault& e) {
      current_.reset();
      SendError(id, kInvalidParams, std::string("invalid params: ") + e.what());
    } catch (const std::exception& e) {
      current_.reset();
      log_ << "pbzetrolin: " << name << " failed: " << e.what() << '\n';
      SendError(id, kInternalError, std::string(name) + " failed: " + e.what());
    }
  }

  // ---- cancellation ----

  // Thrown out of the work on a request the client cancelled.
  struct Cancelled {};

  // Throws Cancelled when the client cancelled the request being answered.
  void ThrowIfCancelled() {
    // Called at intervals inside loops over many results, so a cancelled request stops partway
    // through.
    if (CancelRequested()) throw Cancelled{};
  }

  // Whether the client cancelled the request being answered. The input
  // that arrived meanwhile is read (at most once per interval) and kept to
  // be handled after the request, but a $/cancelRequest naming this
  // request, which ends it.
  bool CancelRequested() {
    // With no request in progress there is nothing to cancel, and once cancelled, the answer stays
    // true until Handle clears it for the next request.
    if (!current_ || cancelled_) return cancelled_;
    const auto now = Clock::now();
    // Looks at most every 10 ms: a build that asks a thousand times in 5 ms costs one look.
    if (now - lastCancelLook_ < kCancelLookInterval) return false;
    lastCancelLook_ = now;
    // What was read with the request comes first, then what arrives.
    const auto take = [this] {
      // Framing faults are queued as they are, so Run reports them in order.
      while (auto message = reader_.Next()) {
        if (!message->Fault && CancelsCurrent(message->Text)) {
          cancelled_ = true;
        } else {
          pending_.push_back(std::move(*message));
        }
      }
    };
    take();
    char buffer[65536];
    // poll with a zero timeout never blocks: only bytes already waiting are read.
    while (!cancelled_ && !inputEnded_) {
      pollfd fd{in_, POLLIN, 0};
      if (poll(&fd, 1, 0) <= 0) break;
      const ssize_t n = read(in_, buffer, sizeof buffer);
      // The end of input is only noted here; Run reports it once the queued messages are handled.
      if (n == 0) inputEnded_ = true;
      // A read error also stops the look-ahead, leaving the rest of the input to Run.
      if (n <= 0) break;
      reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      take();
    }
    return cancelled_;
  }

  // The plain substring test means only a body that mentions the method is parsed, so other
  // messages read ahead are not parsed twice.
  bool CancelsCurrent(const std::string& body) const {
    if (body.find("$/cancelRequest") == std::string::npos) return false;
    std::string fault;
    const std::optional<Json> parsed = ParseJson(body, &fault);
    if (!parsed || !parsed->IsObject() || !(*parsed)["method"].IsString() ||
        (*parsed)["method"].AsString() != "$/cancelRequest") {
      return false;
    }
    // Ids are compared by their JSON text, so the integer 7 and the string "7" differ. A missing
    // params.id dumps as null, which never matches, because current_ is always a string or an
    // integer.
    return (*parsed)["params"]["id"].Dump() == current_->Dump();
  }

  // A build's control: it stops when the request it works for is cancelled.
  class CancelControl : public ScanControl {
   public:
    explicit CancelControl(Server& server) : server_(server) {}
    void ScanStarted() override {}
    void ScanEnded() override {}
    // A true result asks the build to stop. Built then sees cancelled_ and throws Cancelled.
    bool AbortCheck() override { return server_.CancelRequested(); }
    // Reads input ahead even when the build will not stop; a cancellation found here stays in
    // cancelled_ for the next AbortCheck or for Built.
    void KeepAlive() override { server_.CancelRequested(); }

   private:
    Server& server_;
  };

  // exit is honoured in any state, even before initialize. It sets the status Run returns after
  // the current message.
  void Notification(const std::string& method, const Json& params) {
    if (method == "exit") {
      exitStatus_ = shutdown_ ? 0 : 1;
      return;
    }
    // Every other notification is dropped before initialize and after shutdown.
    if (!initializeSeen_ || shutdown_) return;
    // $/ notifications are ignored. A $/cancelRequest that arrives here is not for the request
    // being answered, so it has nothing to stop.
    if (StartsWith(method, "$/")) return;
    try {
      if (method == "initialized") {
        Initialized();
      } else if (method == "textDocument/didOpen") {
        DidOpen(params);
      } else if (method == "textDocument/didChange") {
        DidChange(params);
      } else if (method == "textDocument/didSave") {
        DidSave(params);
      } else if (method == "textDocument/didClose") {
        DidClose(params);
      } else if (method == "workspace/didChangeWatchedFiles") {
        DidChangeWatchedFiles();
      }
    } catch (const std::exception& e) {
      log_ << "pbzetrolin: " << method << " ignored: " << e.what() << '\n';
    }
  }

  // The order of checks matters: before initialize only initialize passes, and after shutdown
  // nothing does.
  void Request(const Json& id, const std::string& method, const Json& params) {
    if (!initializeSeen_ && method != "initialize") {
      SendError(id, kServerNotInitialized, "the server is not initialized");
      return;
    }
    if (shutdown_) {
      SendError(id, kInvalidRequest, "the server is shutting down");
      return;
    }
    if (method == "initialize") {
      // A second initialize is refused and leaves the settings of the first in place.
      if (initializeSeen_) {
        SendError(id, kInvalidRequest, "initialize was already received");
        return;
      }
      SendResult(id, Initialize(params));
    } else if (method == "shutdown") {
      // After this, Request refuses every request and Notification ignores all but exit.
      shutdown_ = true;
      SendResult(id, Json());
    } else if (method == "textDocument/documentSymbol") {
      SendResult(id, DocumentSymbols(params));
    } else if (method == "workspace/symbol") {
      SendResult(id, WorkspaceSymbols(params));
    } else if (method == "textDocument/definition") {
      SendResult(id, Definition(params, false));
    } else if (method == "textDocument/declaration") {
      SendResult(id, Definition(params, true));
    } else if (method == "textDocument/references") {
      SendResult(id, References(params));
    } else if (method == "textDocument/prepareCallHierarchy") {
      SendResult(id, PrepareCallHierarchy(params));
    } else if (method == "callHierarchy/incomingCalls") {
      SendResult(id, HierarchyCalls(params, true));
    } else if (method == "callHierarchy/outgoingCalls") {
      SendResult(id, HierarchyCalls(params, false));
    } else if (method == "textDocument/hover") {
      SendResult(id, Hover(params));
    } else if (method == "textDocument/codeAction") {
      SendResult(id, CodeActions(params));
    } else {
      SendError(id, kMethodNotFound, "unknown method " + method);
    }
  }

  // ---- lifecycle ----

  Json Initialize(const Json& params) {
    // Set before the params are read, so that whatever follows, a second initialize is refused.
    initializeSeen_ = true;
    const Json& capabilities = params["capabilities"];
    // utf-8 is taken when the client offers it anywhere in its list; otherwise positions stay in
    // UTF-16, the protocol's default.
    for (const Json& offered : capabilities["general"]["positionEncodings"].Items()) {
      if (offered.AsString() == "utf-8") encoding_ = PositionEncoding::kUtf8;
    }
    hierarchicalSymbols_ =
        capabilities["textDocument"]["documentSymbol"]["hierarchicalDocumentSymbolSupport"]
            .AsBool();
    watchRegistration_ =
        capabilities["workspace"]["didChangeWatchedFiles"]["dynamicRegistration"].AsBool();
    // The root comes from rootUri, else from the first workspace folder, else from rootPath.
    if (const auto path = PathOfUri(params["rootUri"].AsString())) {
      root_ = CanonicalPath(*path);
    } else if (!params["workspaceFolders"].Items().empty()) {
      if (const auto folder = PathOfUri(params["workspaceFolders"].Items()[0]["uri"].AsString())) {
        root_ = CanonicalPath(*folder);
      }
    } else if (!params["rootPath"].AsString().empty()) {
      root_ = CanonicalPath(params["rootPath"].AsString());
    }
    // Missing options read as empty strings and 0, through the As* fallbacks.
    const Json& options = params["initializationOptions"];
    target_.Os = options["os"].AsString();
    target_.Cpu = options["cpu"].AsString();
    target_.CompilerVersion = options["compilerVersion"].AsInt();
    mainFileOption_ = options["mainFile"].AsString();

    Json result = Json::Object();
    Json caps = Json::Object();
    caps.Set("positionEncoding", encoding_ == PositionEncoding::kUtf8 ? "utf-8" : "utf-16");
    Json sync = Json::Object();
    sync.Set("openClose", true);
    sync.Set("change", 2);  // incremental
    Json save = Json::Object();
    // Saves carry no text: DidSave marks the file as changed on disk, and the open document's text
    // still overrides it.
    save.Set("includeText", false);
    sync.Set("save", std::move(save));
    caps.Set("textDocumentSync", std::move(sync));
    for (const char* provider :
         {"documentSymbolProvider", "workspaceSymbolProvider", "definitionProvider",
          "declarationProvider", "referencesProvider", "callHierarchyProvider", "hoverProvider"}) {
      caps.Set(provider, true);
    }
    // Only quickfix actions are offered; CodeActions makes nothing else.
    Json actions = Json::Object();
    Json kinds = Json::Array();
    kinds.Push("quickfix");
    actions.Set("codeActionKinds", std::move(kinds));
    caps.Set("codeActionProvider", std::move(actions));
    result.Set("capabilities", std::move(caps));
    Json info = Json::Object();
    info.Set("name", "pbzetrolin");
    info.Set("version", kVersionText);
    result.Set("serverInfo", std::move(info));
    return result;
  }

  // Called for the initialized notification. The registration request's response carries no method
  // and is dropped by Handle.
  void Initialized() {
    if (watchRegistration_) {
      // Files changed by others: the client tells, where it can watch.
      Json watcher = Json::Object();
      // Asks the client to watch every file with one of these four extensions anywhere under the
      // workspace.
      watcher.Set("globPattern", "**/*.{pb,pbi,pbf,pbp}");
      Json watchers = Json::Array();
      watchers.Push(std::move(watcher));
      Json options = Json::Object();
      options.Set("watchers", std::move(watchers));
      Json registration = Json::Object();
      registration.Set("id", "pbzetrolin-watch");
      registration.Set("method", "workspace/didChangeWatchedFiles");
      registration.Set("registerOptions", std::move(options));
      Json registrations = Json::Array();
      registrations.Push(std::move(registration));
      Json params = Json::Object();
      params.Set("registrations", std::move(registrations));
      Json m = Json::Object();
      m.Set("jsonrpc", "2.0");
      // A fixed id: the only request this server sends, and its response is not read.
      m.Set("id", "pbzetrolin-register-1");
      m.Set("method", "client/registerCapability");
      m.Set("params", std::move(params));
      Send(m);
    }
    // Resolving here, rather than in Initialize, lets the resulting LogMessage reach the client
    // once it is initialized.
    ResolveConfiguredMainFile();
  }

  // The main file every document uses unless it is not part of that
  // program: the client's mainFile, else the only project in the root.
  void ResolveConfiguredMainFile() {
    // Resolved once per server: later calls return at once, even when nothing was found.
    if (configuredResolved_) return;
    configuredResolved_ = true;
    configuredMain_.clear();
    if (!mainFileOption_.empty()) {
      std::string path = mainFileOption_;
      if (const auto fromUri = PathOfUri(path)) path = *fromUri;
      // A relative mainFile is taken from the workspace root.
      if (path[0] != '/' && !root_.empty()) path = root_ + "/" + path;
      configuredMain_ = CanonicalPath(path);
      LogMessage("main file (initializationOptions.mainFile): " + ToDisplay(configuredMain_));
      return;
    }
    if (root_.empty()) return;
    const WorkspaceFiles files = ListWorkspace(root_);
    // A root project is used only when it is the only one there. None or several leave
    // configuredMain_ empty, and each document's main file then comes from the include graph.
    if (files.RootProjects.size() == 1) {
      const std::string& project = files.RootProjects.front();
      if (const auto source = ProjectMainSource(project)) {
        configuredMain_ = CanonicalPath(*source);
        LogMessage("main file (the default target of " +
                   ToDisplay(std::string(FileNamePart(project))) +
                   "): " + ToDisplay(configuredMain_));
      }
    }
  }

  // ---- documents ----

  std::string PathOfDocument(const Json& params) {
    // Canonical paths make two spellings of one file share one Program and one mainOfDocument_
    // entry.
    const std::string& uri = NeedString(Need(params, "textDocument"), "uri");
    const std::optional<std::string> path = PathOfUri(uri);
    if (!path) throw ParamsFault("not a file URI: " + uri);
    return CanonicalPath(*path);
  }

  // onDisk: the file's text on disk may differ from what was read (saved,
  // or a closed document back to the disk's text).
  void TextChanged(const std::string& path, bool onDisk = false) {
    // A program is marked dirty when it has no analysis yet, reads the file, or has the file as
    // its main. With onDisk, its cache is told of the disk change too.
    for (auto& [main, program] : programs_) {
      if (!program.Analysis || program.Analysis->HasFile(path) || main == path) {
        program.Dirty = true;
        if (onDisk) NoteDiskChanged(*program.Cache);
      }
    }
    NotePending();
  }

  // firstPending_ is set only by the first change of a batch, so kLongestWait counts from it,
  // while lastChange_ moves with every change.
  void NotePending() {
    const auto now = Clock::now();
    if (!publishPending_) firstPending_ = now;
    publishPending_ = true;
    lastChange_ = now;
  }

  // Keyed by URI: opening a URI already open replaces its text and version.
  void DidOpen(const Json& params) {
    const Json& document = Need(params, "textDocument");
    const std::string& uri = NeedString(document, "uri");
    const std::string path = PathOfDocument(params);
    OpenDocument& open = documents_[uri];
    open.Path = path;
    open.Text = NeedString(document, "text");
    open.Version = document["version"].AsInt();
    TextChanged(path);
    // Builds the document's program at once rather than at the first request.
    ProgramOf(path);  // logs the main file chosen
  }

  // Changes apply in order, each to the text the previous one left.
  void DidChange(const Json& params) {
    const std::string& uri = NeedString(Need(params, "textDocument"), "uri");
    const auto found = documents_.find(uri);
    if (found == documents_.end()) throw ParamsFault("didChange of a document not open: " + uri);
    OpenDocument& open = found->second;
    for (const Json& change : Need(params, "contentChanges").Items()) {
      const std::string& text = NeedString(change, "text");
      // A change without a range replaces the whole text.
      if (!change.Has("range")) {
        open.Text = text;
        continue;
      }
      const Json& range = change["range"];
      const Json& start = Need(range, "start");
      const Json& end = Need(range, "end");
      // TextOffset turns the client's line and character, counted in the negotiated encoding, into
      // a byte offset in the held text.
      std::size_t from =
          TextOffset(open.Text, NeedInt(start, "line"), NeedInt(start, "character"), encoding_);
      std::size_t to =
          TextOffset(open.Text, NeedInt(end, "line"), NeedInt(end, "character"), encoding_);
      // A range given end first is still applied, as start to end.
      if (to < from) std::swap(from, to);
      open.Text.replace(from, to - from, text);
    }
    // The version stays as it was when the client sends none.
    open.Version = params["textDocument"]["version"].AsInt(open.Version);
    TextChanged(open.Path);
  }

  // No text comes with a save, so programs reading the file are told its disk content changed.
  void DidSave(const Json& params) {
    const std::string path = PathOfDocument(params);
    TextChanged(path, true);
  }

  void DidClose(const Json& params) {
    const std::string& uri = NeedString(Need(params, "textDocument"), "uri");
    const auto found = documents_.find(uri);
    // Closing a URI that is not open does nothing.
    if (found == documents_.end()) return;
    const std::string path = found->second.Path;
    documents_.erase(found);
    // Forgets the last text sent, so a document opened again gets its diagnostics even when they
    // are unchanged.
    lastDiagnostics_.erase(uri);
    TextChanged(path, true);  // back to the disk's text
    // A closed document keeps no diagnostics of ours.
    if (published_.erase(uri) > 0) Publish(uri, Json::Array(), std::nullopt);
  }

  // Files may have been added or removed: the include graph and every main-file choice are
  // dropped, and every program is rebuilt before its next use.
  void DidChangeWatchedFiles() {
    includeGraph_.reset();
    mainOfDocument_.clear();
    for (auto& entry : programs_) {
      entry.second.Dirty = true;
      NoteDiskChanged(*entry.second.Cache);
    }
    NotePending();
  }

  // ---- programs ----

  const IncludeGraph& Graph() {
    // Built lazily from a listing of the workspace root. With no root, the graph is built from an
    // empty listing.
    if (!includeGraph_) {
      const WorkspaceFiles files = root_.empty() ? WorkspaceFiles() : ListWorkspace(root_);
      if (files.Truncated) {
        LogMessage("the workspace has more than 10000 entries: the rest are not looked at", 2);
      }
      includeGraph_.emplace(files.Sources, Home());
    }
    return *includeGraph_;
  }

  // Read from the environment's settings at each call.
  std::string Home() { return SettingsFromEnvironment().PureBasicHome; }

  // The main file of the program that path belongs to.
  std::string MainFileOf(const std::string& path) {
    // A choice is kept until watched files change, so a main file is logged once per path.
    const auto known = mainOfDocument_.find(path);
    if (known != mainOfDocument_.end()) return known->second;
    std::string main;
    std::string why;
    ResolveConfiguredMainFile();  // a client may leave out "initialized"
    // The configured main file wins only when its program, built here if needed, actually reads
    // the path.
    if (!configuredMain_.empty()) {
      Program& program = Built(configuredMain_);
      if (program.Analysis && program.Analysis->HasFile(path)) {
        main = configuredMain_;
        why = "configured";
      }
    }
    if (main.empty()) {
      if (auto found = Graph().MainFileOf(path)) {
        main = *found;
        why = "the workspace file that includes it";
      } else {
        // A file that no workspace file includes is analysed as its own program.
        main = path;
        why = "the document alone";
      }
    }
    mainOfDocument_[path] = main;
    LogMessage("main file for " + ToDisplay(std::string(FileNamePart(path))) + ": " +
               ToDisplay(main) + " (" + why + ")");
    return main;
  }

  // Every open document overrides its file for every program, including documents that belong to
  // other programs.
  AnalysisInput InputFor(const std::string& main) const {
    AnalysisInput input;
    input.MainFile = main;
    input.Target = target_;
    input.PureBasicHome = SettingsFromEnvironment().PureBasicHome;
    for (const auto& entry : documents_) input.Overrides[entry.second.Path] = entry.second.Text;
    return input;
  }

  // Whether a file of the program changed on disk since it was read.
  // The files the program was read from, as they are now.
  static std::map<std::string, DiskStamp> StampsNow(const Program& program) {
    // Only files known from the last build are looked at: a file new to the program shows up
    // through its build.
    std::map<std::string, DiskStamp> now;
    for (const auto& known : program.Stamps)
      now.emplace_hint(now.end(), known.first, StampOf(known.first));
    return now;
  }

  // Gives the main file's Program with a current analysis. It rebuilds when the program is dirty
  // or a stamped file changed on disk, and after it returns Analysis is never null.
  Program& Built(const std::string& main) {
    Program& program = programs_[main];
    // A stat per file of the program costs next to nothing once, but a
    // burst of requests (hover, references, highlights at one click) on a
    // program of a thousand files would pay it for each: once per 100 ms.
    const auto now = Clock::now();
    // A build after an edit reuses what it read from disk: it looks first.
    std::optional<std::map<std::string, DiskStamp>> seen;
    // The disk is looked at only for a program that has an analysis, and then when it is dirty or
    // 100 ms have passed since the last look.
    if (program.Analysis && (program.Dirty || now - program.Checked >= kDiskCheckInterval)) {
      program.Checked = now;
      seen = StampsNow(program);
      // Any change of size or time, or a file appearing or going, marks the program dirty.
      if (*seen != program.Stamps) {
        program.Dirty = true;
        NoteDiskChanged(*program.Cache);
      }
    }
    // Nothing changed: the analysis of the last build stands.
    if (!program.Dirty && program.Analysis) return program;
    AnalysisInput input = InputFor(main);
    input.Cache = program.Cache;
    // The old analysis goes first: two of a large program at once would
    // double the peak.
    program.Analysis.reset();
    program.Lines.clear();
    // The files known so far are stamped before the build reads them (the
    // look above did it): one written while it reads differs from its
    // stamp at the next look.
    const std::map<std::string, DiskStamp> before = seen ? std::move(*seen) : StampsNow(program);
    // Uses the stamp taken before the build when the file was known, else stats it now (a file new
    // to this build).
    const auto stamp = [&](const std::string& file) {
      const auto found = before.find(file);
      program.Stamps[file] = found != before.end() ? found->second : StampOf(file);
    };
    CancelControl control(*this);
    std::optional<ProgramSnapshot> snapshot = BuildProgramSnapshot(input, control);
    // A cancelled build leaves the program to be built at the next request.
    if (!snapshot && cancelled_) throw Cancelled{};
    // A build that gave nothing without a cancellation becomes an empty snapshot.
    if (!snapshot) snapshot.emplace();
    program.Stamps.clear();
    for (const std::string& file : snapshot->Files) {
      // Open documents are not stamped: their text comes from the client, not from disk.
      if (input.Overrides.count(file) == 0) stamp(file);
    }
    // Missing files are stamped too (Size -1), so one that appears later differs from its stamp
    // and forces a rebuild.
    for (const std::string& file : snapshot->Absent) stamp(file);
    program.Lines.clear();
    program.Analysis = std::make_unique<LspAnalysis>(std::move(*snapshot));
    program.Dirty = false;
    // The build counts as a look at the disk, so the next look waits the full interval.
    program.Checked = Clock::now();
    // A long-lived process gives back what the build freed, but not now:
    // the next build would fault the pages in again (a quarter of an
    // edit's rebuild). Once the client is quiet.
    trimPending_ = true;
    return program;
  }

  Program& ProgramOf(const std::string& path) { return Built(MainFileOf(path)); }

  // ---- positions ----

  const LineIndex& LinesOf(Program& program, const std::string& path) {
    // Indexes the snapshot's text of the file on first use; the index is reused until the next
    // rebuild clears Lines.
    auto found = program.Lines.find(path);
    if (found == program.Lines.end()) {
      const std::string_view content = program.Analysis->Snapshot().TextOf(path);
      found = program.Lines.emplace(path, LineIndex(content, true)).first;
    }
    return found->second;
  }

  Json PositionJson(Program& program, const std::string& path, std::int64_t line,
                    std::size_t column) {
    const LineIndex& lines = LinesOf(program, path);
    Json position = Json::Object();
    const std::int64_t k = std::max<std::int64_t>(0, line - 1);
    position.Set("line", k);
    position.Set("character",
                 columns_.Of(lines.Line(static_cast<std::size_t>(k)), column, encoding_));
    return position;
  }

  // A span on one line: both ends share that line.
  Json RangeJson(Program& program, const std::string& path, std::int64_t line, Span span) {
    Json range = Json::Object();
    range.Set("start", PositionJson(program, path, line, span.Begin));
    range.Set("end", PositionJson(program, path, line, span.End));
    return range;
  }

  // From the start of line to the end of endLine.
  Json LinesRangeJson(Program& program, const std::string& path, std::int64_t line,
                      std::int64_t endLine) {
    const LineIndex& lines = LinesOf(program, path);
    Json range = Json::Object();
    range.Set("start", PositionJson(program, path, line, 0));
    const std::size_t endLength =
        lines.Line(static_cast<std::size_t>(std::max<std::int64_t>(0, endLine - 1))).size();
    range.Set("end", PositionJson(program, path, std::max(line, endLine), endLength));
    return range;
  }

  Json LocationJson(Program& program, const std::string& path, std::int64_t line, Span span) {
    Json location = Json::Object();
    location.Set("uri", UriOfPath(path));
    location.Set("range", RangeJson(program, path, line, span));
    return location;
  }

  // A client position taken into the analysis' terms, with the program it was looked up in.
  struct Place {
    Program* In = nullptr;
    std::string Path;
    std::int64_t Line = 0;  // from 1
    // A byte offset within the line.
    std::size_t Column = 0;
  };

  // Converts the client's 0-based line and encoded character into a 1-based line and a byte
  // column; negative values are refused as invalid params.
  Place PlaceOf(const Json& params) {
    Place place;
    place.Path = PathOfDocument(params);
    const Json& position = Need(params, "position");
    const std::int64_t line = NeedInt(position, "line");
    const std::int64_t character = NeedInt(position, "character");
    if (line < 0 || character < 0) throw ParamsFault("negative position");
    // Builds the program if needed, since the line text is read from its snapshot.
    place.In = &ProgramOf(place.Path);
    place.Line = line + 1;
    const LineIndex& lines = LinesOf(*place.In, place.Path);
    place.Column = ByteColumn(lines.Line(static_cast<std::size_t>(line)), character, encoding_);
    return place;
  }

  // ---- requests ----

  static int KindOf(const AnalysisSymbol& s) {
    if (s.Kind == SymbolKind::kMainCode) return 1;  // File
    return 12;                                      // Function
  }

  // range covers the whole definition, from its first to its last line; selectionRange covers only
  // the name.
  Json DocumentSymbolJson(Program& program, SymbolId id) {
    const AnalysisSymbol& s = program.Analysis->Symbol(id);
    Json symbol = Json::Object();
    symbol.Set("name", ToDisplay(s.Name));
    symbol.Set("detail", ToDisplay(s.DefinitionText));
    symbol.Set("kind", KindOf(s));
    symbol.Set("range", LinesRangeJson(program, s.Path, s.Line, s.EndLine));
    symbol.Set("selectionRange", RangeJson(program, s.Path, s.Line, s.NameSpan));
    return symbol;
  }

  // The flat form of a symbol, with lines from start to end as its location. displayName false
  // shows Name, the way DocumentSymbols' flat list does.
  Json SymbolInformationJson(Program& program, SymbolId id, bool displayName = true) {
    const AnalysisSymbol& s = program.Analysis->Symbol(id);
    Json symbol = Json::Object();
    symbol.Set("name", ToDisplay(displayName ? s.DisplayName : s.Name));
    symbol.Set("kind", KindOf(s));
    Json location = Json::Object();
    location.Set("uri", UriOfPath(s.Path));
    location.Set("range", LinesRangeJson(program, s.Path, s.Line, s.EndLine));
    symbol.Set("location", std::move(location));
    if (!s.Module.empty()) symbol.Set("containerName", ToDisplay(s.Module));
    return symbol;
  }

  // Clients without hierarchical support get a flat list: every module's members first, then the
  // top-level symbols.
  Json DocumentSymbols(const Json& params) {
    const std::string path = PathOfDocument(params);
    Program& program = ProgramOf(path);
    const DocumentOutline outline = program.Analysis->Outline(path);
    Json symbols = Json::Array();
    if (!hierarchicalSymbols_) {
      for (const auto& module : outline.Modules) {
        for (const SymbolId s : module.Members) {
          symbols.Push(SymbolInformationJson(program, s, false));
        }
      }
      for (const SymbolId s : outline.TopLevel) {
        symbols.Push(SymbolInformationJson(program, s, false));
      }
      return symbols;
    }
    // Otherwise one Module node per module block, with its members as children, followed by the
    // top-level symbols.
    for (const auto& module : outline.Modules) {
      const ModuleBlock& block = program.Analysis->Snapshot().Modules[module.Block];
      Json symbol = Json::Object();
      symbol.Set("name", ToDisplay(block.Name));
      symbol.Set("detail", block.Public ? "DeclareModule" : "Module");
      symbol.Set("kind", 2);  // Module
      symbol.Set("range", LinesRangeJson(program, path, block.Line, block.EndLine));
      symbol.Set("selectionRange", RangeJson(program, path, block.Line, block.NameSpan));
      Json children = Json::Array();
      for (const SymbolId s : module.Members) children.Push(DocumentSymbolJson(program, s));
      symbol.Set("children", std::move(children));
      symbols.Push(std::move(symbol));
    }
    for (const SymbolId s : outline.TopLevel) symbols.Push(DocumentSymbolJson(program, s));
    return symbols;
  }

  Json WorkspaceSymbols(const Json& params) {
    const std::string query = params["query"].AsString();
    Json symbols = Json::Array();
    std::set<std::string> seen;
    // Every program in use: the configured one, and those of open documents.
    std::vector<std::string> mains;
    ResolveConfiguredMainFile();
    if (!configuredMain_.empty()) mains.push_back(configuredMain_);
    // Looking up a document's main file may build its program.
    for (const auto& entry : documents_) mains.push_back(MainFileOf(entry.second.Path));
    // Nothing open yet: the programs of the workspace, one per file that no
    // other includes.
    if (mains.empty()) mains = Graph().Roots();
    // Cut to 32 in the order gathered; sort and unique then remove the repeats left when several
    // documents share a main file.
    if (mains.size() > kMaxSearchedPrograms) mains.resize(kMaxSearchedPrograms);
    std::sort(mains.begin(), mains.end());
    mains.erase(std::unique(mains.begin(), mains.end()), mains.end());
    for (const std::string& main : mains) {
      Program& program = Built(main);
      for (const SymbolId s : program.Analysis->WorkspaceSymbols(query, kMaxWorkspaceSymbols)) {
        const AnalysisSymbol& symbol = program.Analysis->Symbol(s);
        // A file read by two programs yields its symbols twice; path and line keep one of each.
        if (!seen.insert(symbol.Path + ":" + std::to_string(symbol.Line)).second) continue;
        symbols.Push(SymbolInformationJson(program, s));
      }
    }
    return symbols;
  }

  // With declaration set, each symbol's Declare line is given instead, and symbols with none
  // (DeclareLine 0) are left out.
  Json Definition(const Json& params, bool declaration) {
    const Place at = PlaceOf(params);
    Program& program = *at.In;
    const LspAnalysis& analysis = *program.Analysis;
    Json locations = Json::Array();
    const std::vector<SymbolId> symbols = analysis.SymbolsAt(at.Path, at.Line, at.Column);
    for (const SymbolId id : symbols) {
      const AnalysisSymbol& s = analysis.Symbol(id);
      if (declaration) {
        if (s.DeclareLine > 0) {
          locations.Push(LocationJson(program, s.DeclarePath, s.DeclareLine, s.DeclareSpan));
        }
      } else {
        locations.Push(LocationJson(program, s.Path, s.Line, s.NameSpan));
      }
    }
    // null, not an empty list, when nothing was found.
    if (locations.Items().empty()) return Json();
    return locations;
  }

  Json References(const Json& params) {
    const Place at = PlaceOf(params);
    Program& program = *at.In;
    const bool includeDeclaration = params["context"]["includeDeclaration"].AsBool();
    Json locations = Json::Array();
    // Alternatives of one name share their call sites: each place once.
    struct PlaceHash {
      std::size_t operator()(
          const std::tuple<std::string_view, std::int64_t, std::size_t>& p) const {
        return std::hash<std::string_view>()(std::get<0>(p)) ^
               (static_cast<std::size_t>(std::get<1>(p)) * 0x9E3779B97F4A7C15ULL) ^
               (std::get<2>(p) << 1);
      }
    };
    std::unordered_set<std::tuple<std::string_view, std::int64_t, std::size_t>, PlaceHash> seen;
    std::size_t found = 0;
    for (const SymbolId id : program.Analysis->SymbolsAt(at.Path, at.Line, at.Column)) {
      for (const auto& place : program.Analysis->References(id, includeDeclaration)) {
        // Looks for a cancellation once every 1024 counted places (found 0, 1024, 2048, ...).
        if ((found & 0x3FF) == 0) ThrowIfCancelled();
        // The same place reached through two symbols is listed once.
        if (!seen.emplace(place.Path, place.Line, place.Where.Begin).second) continue;
        // Counting goes on past the limit, so NoteCut reports the true total: 150000 found gives
        // 100000 answered and a warning naming 150000.
        if (++found <= kMaxLocations) {
          locations.Push(LocationJson(program, std::string(place.Path), place.Line, place.Where));
        }
      }
    }
    NoteCut("references", found);
    return locations;
  }

  // An answer holds at most this many places: a client has no use for more,
  // and a million of them would take it (and the server) seconds to write
  // and read.
  static constexpr std::size_t kMaxLocations = 100000;

  // A warning (type 2) only when the answer was cut.
  void NoteCut(const char* what, std::size_t found) {
    if (found <= kMaxLocations) return;
    LogMessage(std::string(what) + ": " + std::to_string(found) + " places found, the first " +
                   std::to_string(kMaxLocations) + " answered",
               2);
  }

  Json HierarchyItem(Program& program, SymbolId id) {
    const AnalysisSymbol& s = program.Analysis->Symbol(id);
    Json item = Json::Object();
    item.Set("name", ToDisplay(s.DisplayName));
    item.Set("kind", KindOf(s));
    item.Set("detail", ToDisplay(s.Kind == SymbolKind::kMainCode ? std::string(FileNamePart(s.Path))
                                                                 : s.DefinitionText));
    item.Set("uri", UriOfPath(s.Path));
    item.Set("range", LinesRangeJson(program, s.Path, s.Line, s.EndLine));
    // data lets HierarchyCalls find the item in a later analysis without relying on the range the
    // client echoes.
    item.Set("selectionRange", s.Kind == SymbolKind::kMainCode
                                   ? RangeJson(program, s.Path, 1, Span{0, 0})
                                   : RangeJson(program, s.Path, s.Line, s.NameSpan));
    // What finds the item again after the program was analysed anew.
    Json data = Json::Object();
    data.Set("path", s.Path);
    data.Set("line", s.Line);
    data.Set("mainCode", s.Kind == SymbolKind::kMainCode);
    item.Set("data", std::move(data));
    return item;
  }

  Json PrepareCallHierarchy(const Json& params) {
    const Place at = PlaceOf(params);
    Program& program = *at.In;
    Json items = Json::Array();
    for (const SymbolId id : program.Analysis->SymbolsAt(at.Path, at.Line, at.Column)) {
      if (program.Analysis->Symbol(id).Kind == SymbolKind::kProcedure) {
        items.Push(HierarchyItem(program, id));
      }
    }
    if (items.Items().empty()) return Json();
    return items;
  }

  // Finds the item by its data when present; otherwise by its URI and the start line of its
  // selectionRange, converted to count from 1.
  Json HierarchyCalls(const Json& params, bool incoming) {
    const Json& item = Need(params, "item");
    const Json& data = item["data"];
    std::string path;
    std::int64_t line = 0;
    bool mainCode = false;
    if (data.IsObject() && data["path"].IsString()) {
      path = data["path"].AsString();
      line = data["line"].AsInt();
      mainCode = data["mainCode"].AsBool();
    } else {
      const auto fromUri = PathOfUri(NeedString(item, "uri"));
      if (!fromUri) throw ParamsFault("not a file URI");
      path = CanonicalPath(*fromUri);
      line = NeedInt(Need(Need(item, "selectionRange"), "start"), "line") + 1;
    }
    Program& program = ProgramOf(path);
    const LspAnalysis& analysis = *program.Analysis;
    const std::optional<SymbolId> symbol =
        mainCode ? analysis.MainCodeOf(path) : analysis.ProcedureAt(path, line);
    Json calls = Json::Array();
    // An item no longer found, e.g. after the procedure was removed, gives an empty list.
    if (!symbol) return calls;
    const std::vector<HierarchyCall> found =
        incoming ? analysis.IncomingCalls(*symbol) : analysis.OutgoingCalls(*symbol);
    std::size_t sites = 0;
    for (const HierarchyCall& call : found) {
      // Past the limit, sites are only counted; an entry whose sites cross the limit is sent with
      // the ranges that fit.
      if (sites >= kMaxLocations) {
        sites += call.Sites.size();
        continue;
      }
      Json entry = Json::Object();
      entry.Set(incoming ? "from" : "to", HierarchyItem(program, call.Other));
      Json ranges = Json::Array();
      for (const auto& [siteLine, span] : call.Sites) {
        if ((sites & 0x3FF) == 0) ThrowIfCancelled();
        if (++sites <= kMaxLocations) {
          ranges.Push(RangeJson(program, call.SitesPath, siteLine, span));
        }
      }
      entry.Set("fromRanges", std::move(ranges));
      calls.Push(std::move(entry));
    }
    NoteCut(incoming ? "incoming calls" : "outgoing calls", sites);
    return calls;
  }

  // Several symbols at one place, e.g. alternatives of one name, give one markdown text with a
  // horizontal rule between their parts.
  Json Hover(const Json& params) {
    const Place at = PlaceOf(params);
    Program& program = *at.In;
    const std::vector<SymbolId> symbols = program.Analysis->SymbolsAt(at.Path, at.Line, at.Column);
    if (symbols.empty()) return Json();
    std::string text;
    for (const SymbolId id : symbols) {
      if (!text.empty()) text += "\n\n---\n\n";
      text += program.Analysis->Hover(id);
    }
    Json contents = Json::Object();
    contents.Set("kind", "markdown");
    contents.Set("value", text);
    Json hover = Json::Object();
    hover.Set("contents", std::move(contents));
    return hover;
  }

  // Maps each finding kind to a protocol severity (1 Error, 2 Warning, 3 Information, 4 Hint) and
  // a code; a kind not in the table goes out with neither.
  Json DiagnosticJson(Program& program, const AnalysisFinding& f) {
    static const struct {
      FindingKind Kind;
      int Severity;
      const char* Code;
    } kKinds[] = {
        {FindingKind::kUnreachable, 4, "unreachable"},
        {FindingKind::kMissingDeclare, 2, "missing-declare"},
        {FindingKind::kIncludeNotRead, 1, "include-not-read"},
        {FindingKind::kUnresolved, 2, "unresolved"},
        {FindingKind::kAmbiguous, 3, "ambiguous"},
        {FindingKind::kDuplicateModule, 2, "duplicate-module"},
        {FindingKind::kExpansionCut, 3, "macro-expansion-cut"},
    };
    Json d = Json::Object();
    d.Set("range", RangeJson(program, f.Path, f.Line, f.Where));
    for (const auto& kind : kKinds) {
      if (kind.Kind != f.Kind) continue;
      d.Set("severity", kind.Severity);
      d.Set("code", kind.Code);
    }
    d.Set("source", "pbzetrolin");
    d.Set("message", f.Message);
    // Tag 1 asks the client to show the unreachable code faded.
    if (f.Kind == FindingKind::kUnreachable) {
      Json tags = Json::Array();
      tags.Push(1);  // Unnecessary
      d.Set("tags", std::move(tags));
    }
    return d;
  }

  // Offers a quick fix for each missing-declare finding that has a fix and lies within the
  // requested lines, ends included.
  Json CodeActions(const Json& params) {
    const std::string path = PathOfDocument(params);
    const Json& range = Need(params, "range");
    const std::int64_t first = NeedInt(Need(range, "start"), "line") + 1;
    const std::int64_t last = NeedInt(Need(range, "end"), "line") + 1;
    Program& program = ProgramOf(path);
    Json actions = Json::Array();
    for (const AnalysisFinding* f : program.Analysis->Findings(path)) {
      if (f->Kind != FindingKind::kMissingDeclare || !f->Fix) continue;
      if (f->Line < first || f->Line > last) continue;
      const TextInsertion& fix = *f->Fix;
      Json edit = Json::Object();
      Json at = Json::Object();
      // A zero-width range at the start of BeforeLine (from 1, hence - 1) inserts the text before
      // that line.
      at.Set("line", fix.BeforeLine - 1);
      at.Set("character", 0);
      Json editRange = Json::Object();
      editRange.Set("start", at);
      editRange.Set("end", at);
      edit.Set("range", std::move(editRange));
      edit.Set("newText", ToDisplay(fix.Text));
      Json edits = Json::Array();
      edits.Push(std::move(edit));
      Json changes = Json::Object();
      // The edit may be in a file other than the one asked about: fix.Path decides.
      changes.Set(UriOfPath(fix.Path), std::move(edits));
      Json workspaceEdit = Json::Object();
      workspaceEdit.Set("changes", std::move(changes));
      Json action = Json::Object();
      // The title shows the inserted text's first line, trimmed at both ends.
      const std::string declaration(TrimLeadingBlanks(
          TrimTrailingBlanks(std::string_view(fix.Text).substr(0, fix.Text.find('\n')))));
      action.Set("title", "Add Declare: " + ToDisplay(declaration));
      action.Set("kind", "quickfix");
      Json diagnostics = Json::Array();
      diagnostics.Push(DiagnosticJson(program, *f));
      action.Set("diagnostics", std::move(diagnostics));
      action.Set("isPreferred", true);
      action.Set("edit", std::move(workspaceEdit));
      actions.Push(std::move(action));
    }
    return actions;
  }

  // ---- diagnostics ----

  // When the pending diagnostics may go out: 200 ms after the last
  // publication, once the client has been quiet for a moment (or has typed
  // on for a second).
  Clock::time_point PublishDue() const {
    // Example: last publication at 0 ms, first change at 100, last change at 300: max(200,
    // min(350, 1100)) = 350 ms.
    return std::max(lastPublish_ + kPublishInterval,
                    std::min(lastChange_ + kQuietBeforePublish, firstPending_ + kLongestWait));
  }

  // With no version, as on closing, the version field is left out.
  void Publish(const std::string& uri, Json diagnostics, std::optional<std::int64_t> version) {
    Json params = Json::Object();
    params.Set("uri", uri);
    if (version) params.Set("version", *version);
    params.Set("diagnostics", std::move(diagnostics));
    SendNotification("textDocument/publishDiagnostics", std::move(params));
  }

  // May build the programs of open documents; a document whose diagnostics dump to the same text
  // as last time gets no publication.
  void MaybePublish() {
    if (!publishPending_) return;
    if (Clock::now() < PublishDue()) return;
    const auto now = Clock::now();
    // Cleared before the work, so any change noted later starts a new batch.
    publishPending_ = false;
    lastPublish_ = now;
    for (const auto& [uri, document] : documents_) {
      Program& program = ProgramOf(document.Path);
      Json diagnostics = Json::Array();
      for (const AnalysisFinding* f : program.Analysis->Findings(document.Path)) {
        diagnostics.Push(DiagnosticJson(program, *f));
      }
      std::string text = diagnostics.Dump();
      auto last = lastDiagnostics_.find(uri);
      if (last != lastDiagnostics_.end() && last->second == text) continue;
      lastDiagnostics_[uri] = std::move(text);
      // published_ records URIs that had diagnostics, so DidClose clears only those.
      if (!diagnostics.Items().empty()) published_.insert(uri);
      Publish(uri, std::move(diagnostics), document.Version);
    }
  }

  int in_;
  int out_;
  std::ostream& log_;
  MessageReader reader_;
  std::optional<int> exitStatus_;
  bool writeFailed_ = false;
  bool initializeSeen_ = false;
  bool shutdown_ = false;
  bool hierarchicalSymbols_ = false;
  bool watchRegistration_ = false;
  PositionEncoding encoding_ = PositionEncoding::kUtf16;
  // ClientColumns keeps the line its last position was counted on; Handle resets it at each
  // message.
  ClientColumns columns_;  // the line the last position was counted on
  // The request being answered, whether the client cancelled it, and the
  // messages read meanwhile.
  std::optional<Json> current_;
  bool cancelled_ = false;
  bool inputEnded_ = false;
  std::deque<FramedMessage> pending_;
  Clock::time_point lastCancelLook_{};
  // The shortest time between two look-aheads by CancelRequested.
  static constexpr auto kCancelLookInterval = std::chrono::milliseconds(10);
  std::string root_;
  std::string mainFileOption_;
  std::string configuredMain_;
  bool configuredResolved_ = false;
  TargetOptions target_;
  std::map<std::string, OpenDocument> documents_;  // by URI
  std::map<std::string, Program> programs_;        // by main file
  // Keyed by canonical path: the main file chosen for it, until watched files change.
  std::map<std::string, std::string> mainOfDocument_;
  std::optional<IncludeGraph> includeGraph_;
  bool publishPending_ = false;
  bool trimPending_ = false;  // a build freed memory not given back yet
  Clock::time_point lastInput_{};
  Clock::time_point lastPublish_{};
  Clock::time_point lastChange_{};
  Clock::time_point firstPending_{};
  // URIs whose latest publication had diagnostics.
  std::set<std::string> published_;
  // By URI: the dumped text of the last diagnostics sent, which lets MaybePublish skip repeats.
  std::map<std::string, std::string> lastDiagnostics_;
};

}  // namespace

// --stdio is the only argument accepted (also when repeated); anything else ends with status 2
// before the server starts.
int RunLanguageServer(const std::vector<std::string>& args, int in, int out, std::ostream& log) {
  for (const std::string& arg : args) {
    if (arg != "--stdio") {
      log << "pbzetrolin: --lsp takes no argument but --stdio, not '" << arg << "'\n";
      return 2;
    }
  }
  // A client that goes away must not kill the server mid-write; the write
  // fails and the server ends.
  signal(SIGPIPE, SIG_IGN);
  // The exit status is Run's: 0 after shutdown and exit, 1 otherwise.
  return Server(in, out, log).Run();
}

}  // namespace pbz::lsp
