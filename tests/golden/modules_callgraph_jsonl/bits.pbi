DeclareModule Bit
  Declare Count(x)
EndDeclareModule

Module Bit
  UseModule Common
  Procedure Count(x)
    Trace("count") : Helper()
  EndProcedure
  Procedure Helper()
  EndProcedure
  Procedure Unused()
  EndProcedure
EndModule

DeclareModule Other
  Declare Count(x)
EndDeclareModule

Module Other
  Procedure Count(x)
  EndProcedure
EndModule
