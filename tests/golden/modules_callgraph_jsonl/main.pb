; Two modules sharing a procedure name, a Common module imported by another,
; a public macro, an OS branch and a module that no longer exists.
XIncludeFile "common.pbi"
XIncludeFile "bits.pbi"

Procedure LinuxOnly()
EndProcedure

CompilerIf #PB_Compiler_OS = #PB_OS_Windows
  Procedure Native()
    Bit::Count(1)
  EndProcedure
CompilerElse
  Procedure Native()
    Other::Count(2) : LinuxOnly()
  EndProcedure
CompilerEndIf

Procedure Main()
  Native()
  Bit::Count(3)
  Log::Write("x")
  UseModule Bit
  UseModule Other
  Count(4)
EndProcedure

Main()
