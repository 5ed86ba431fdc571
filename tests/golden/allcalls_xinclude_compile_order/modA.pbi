XIncludeFile "shared.pbi"
Procedure UseShared()
  Shared()
EndProcedure
Procedure Helper()
EndProcedure
