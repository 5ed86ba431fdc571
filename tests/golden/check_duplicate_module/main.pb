XIncludeFile "str.pbi"
XIncludeFile "STR.pbi"
STR::Trim2("x")
