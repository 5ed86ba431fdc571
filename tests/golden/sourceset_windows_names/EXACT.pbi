Procedure WrongCase()
EndProcedure
