Procedure Common()
EndProcedure
