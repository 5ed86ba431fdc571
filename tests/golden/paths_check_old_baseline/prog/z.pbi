; Not the file out/../z.pbi names: out leads to other/deep
Procedure Decoy()
EndProcedure
