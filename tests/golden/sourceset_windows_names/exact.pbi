Procedure Exact()
EndProcedure
