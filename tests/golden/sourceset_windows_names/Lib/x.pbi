Procedure MixedLib()
EndProcedure
