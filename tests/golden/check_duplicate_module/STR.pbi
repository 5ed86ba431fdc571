DeclareModule STR
  Declare Trim2(s.s)
EndDeclareModule
Module STR
  Declare.s Helper(s.s)
  Procedure Trim2(s.s)
    ProcedureReturn Helper(s)
  EndProcedure
  Procedure.s Helper(s.s)
    ProcedureReturn s
  EndProcedure
EndModule
