Procedure DebuggerMisc()
EndProcedure
