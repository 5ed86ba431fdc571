// Which procedures need a Declare, read from the program model: a call that
// resolves to the procedure (through a macro too) stands before its
// definition in compile order, and no Declare that resolves to it stands
// before that call. Public module procedures never do: their Declare in the
// DeclareModule block comes first.
#pragma once

#include "calls/all_calls.h"
#include "model/program_model.h"

namespace pbz {

// The procedures that need a Declare, in symbol order, each with the index
// (into References()) of its first call.
struct DeclareNeed {
  SymbolId Symbol = kNoSymbol;
  std::size_t FirstCall = 0;
};
std::vector<DeclareNeed> DeclaresNeeded(const ProgramModel& model);

// The decision for the "All Proc-Calls" page and the check; it keeps what it
// needs, the model may go.
DeclareDecision DeclareDecisionOf(const ProgramModel& model);

}  // namespace pbz
