Procedure Storage()
EndProcedure
