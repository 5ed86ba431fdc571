DeclareModule Common
  Declare Log(t.s)
  Macro Trace(t) : Common::Log(t) : EndMacro
EndDeclareModule

Module Common
  Procedure Log(t.s)
  EndProcedure
EndModule
