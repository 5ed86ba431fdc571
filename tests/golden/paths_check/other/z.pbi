Procedure Later()
EndProcedure
