Procedure Many17()
EndProcedure
