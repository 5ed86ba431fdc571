Procedure Shared()
EndProcedure
