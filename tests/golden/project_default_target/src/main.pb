XIncludeFile "Tools.pbi"
Procedure Main()
EndProcedure
