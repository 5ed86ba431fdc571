Procedure Bit()
EndProcedure
