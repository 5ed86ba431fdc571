XIncludeFile "shared.pbi"
Procedure UseAgain()
  Shared() : UseShared()
EndProcedure
