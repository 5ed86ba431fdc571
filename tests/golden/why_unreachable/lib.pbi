ProcedureDLL Exported()
  Deep()
EndProcedure

Procedure Inner()
EndProcedure

Procedure Deep()
  Deeper()
EndProcedure

Procedure Deeper()
EndProcedure
