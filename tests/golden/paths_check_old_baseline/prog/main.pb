; Include names written three ways: a doubled slash, "..", a link's ".."
IncludePath "lib//"
XIncludeFile "x.pbi"
IncludePath ""
XIncludeFile "../common/./util.pbi"
XIncludeFile "out/../z.pbi"

Procedure Main()
  X()
  Util()
EndProcedure

Main()
