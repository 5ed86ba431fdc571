Procedure Other()
EndProcedure
