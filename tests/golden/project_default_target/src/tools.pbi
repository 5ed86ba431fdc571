Procedure Tools()
EndProcedure
