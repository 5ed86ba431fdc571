Procedure Draw()
EndProcedure
