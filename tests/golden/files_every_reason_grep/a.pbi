IncludeFile "a.pbi"
XIncludeFile "main.pb"
XIncludeFile "b.pbi"
