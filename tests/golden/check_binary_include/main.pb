XIncludeFile "data.bin"
IncludeFile "wide.pbi"
Procedure Unused()
EndProcedure
