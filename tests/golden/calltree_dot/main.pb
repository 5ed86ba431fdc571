; Callees: several callees, one defined twice (both backend branches), recursion,
; calls in comments and strings that do not count.
XIncludeFile "tools.pbi"
Declare Walk(depth)

CompilerIf #PB_Compiler_Backend = #PB_Backend_C
  Procedure Native(x)
    ProcedureReturn Helper(x)
  EndProcedure
CompilerElse
  Procedure Native(x)
    Walk(x) : ProcedureReturn x
  EndProcedure
CompilerEndIf

Procedure Walk(depth)
  If depth > 0
    Walk(depth - 1)
  EndIf
EndProcedure

Procedure Worker(a)
  Protected t = Native(a) : Walk(3)
  ; Helper(1) in a comment is no call
  Debug "Helper(2) in a string is none either"
  Helper(a) + native(a)
  Tail()
EndProcedure

Worker(1)
