Procedure UpperLib()
EndProcedure
