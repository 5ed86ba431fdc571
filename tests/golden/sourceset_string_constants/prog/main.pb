XIncludeFile "defs/common.pbi"
XIncludeFile #DebuggerSource + "Misc.pb" : IncludeFile #GFX$ + "draw.pbi"
XIncludeFile ".." + #Separator + "Common.pb"
IncludeFile #Unknown + "x.pbi"
IncludeFile #Many + "many.pbi"
Procedure Main()
EndProcedure
