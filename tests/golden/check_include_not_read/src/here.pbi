Procedure Here()
EndProcedure
Here()
