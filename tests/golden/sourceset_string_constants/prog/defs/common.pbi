CompilerIf #PB_Compiler_OS = #PB_OS_Windows
  #DebuggerSource = "C:\PureBasic\Debugger\"
  #Separator = "\"
CompilerElse
  #DebuggerSource = "../Debugger/" ; Linux
  #Separator = "/"
CompilerEndIf
#Base = #PB_Compiler_FilePath + "lib/" : #Gfx$ = #Base + "gfx/"
#Version = 5
#Many = "m1/"
#Many = "m2/"
#Many = "m3/"
#Many = "m4/"
#Many = "m5/"
#Many = "m6/"
#Many = "m7/"
#Many = "m8/"
#Many = "m9/"
#Many = "m10/"
#Many = "m11/"
#Many = "m12/"
#Many = "m13/"
#Many = "m14/"
#Many = "m15/"
#Many = "m16/"
#Many = "m17/"
