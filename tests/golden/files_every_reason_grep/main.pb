IncludeFile "gone.pbi" ; was here
XIncludeFile "folder.pbi"
IncludeFile "fifo.pbi"
XIncludeFile "a.pbi" : XIncludeFile "a.pbi"
IncludeFile "gone.pbi"
