Procedure Main()
EndProcedure
