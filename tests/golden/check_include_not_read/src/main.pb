XIncludeFile ".//here.pbi"
IncludePath "lib/"
IncludeFile "gone.pbi"
