Helper()
XIncludeFile "modA.pbi"
XIncludeFile "shared.pbi"
Shared()
XIncludeFile "modB.pbi"
