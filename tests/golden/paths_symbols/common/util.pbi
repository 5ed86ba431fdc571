Procedure Util()
  Later()
EndProcedure

Procedure Unused()
EndProcedure
