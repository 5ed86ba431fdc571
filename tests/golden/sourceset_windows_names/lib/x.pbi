Procedure LowerLib()
EndProcedure
