// The language server: the Language Server Protocol 3.17 over a pair of
// file descriptors (standard input and output), logs to a stream (standard
// error). It owns the protocol and the open documents; the answers come
// from lsp/analysis.h.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pbz::lsp {

// Runs until exit or the end of input; returns the exit status (0 after
// shutdown, 1 without). args are the arguments after --lsp (--stdio is
// accepted and ignored).
int RunLanguageServer(const std::vector<std::string>& args, int in, int out, std::ostream& log);

}  // namespace pbz::lsp
