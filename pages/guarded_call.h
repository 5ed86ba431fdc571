// C callbacks (signal handlers, timers, the event hook) must not let an
// exception out: unwinding through GTK's C frames ends the program. Each one
// runs its body through Guarded, which writes one line on standard error and
// carries on with the event loop.
#pragma once

#include <cstdio>
#include <exception>
#include <type_traits>
#include <utility>

namespace pbz {

inline void ReportInternalError(const char* handler, const char* what) noexcept {
  std::fprintf(stderr, "pbzetrolin: internal error in %s: %s\n", handler, what);
  std::fflush(stderr);
}

// Runs body; when it throws, reports it as an error in handler and returns
// fallback instead.
template <typename Result, typename Body>
Result Guarded(const char* handler, Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& error) {
    ReportInternalError(handler, error.what());
  } catch (...) {
    ReportInternalError(handler, "unknown exception");
  }
  return fallback;
}

template <typename Body>
void Guarded(const char* handler, Body&& body) noexcept {
  static_assert(std::is_void_v<decltype(body())>, "give a fallback result");
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& error) {
    ReportInternalError(handler, error.what());
  } catch (...) {
    ReportInternalError(handler, "unknown exception");
  }
}

}  // namespace pbz
