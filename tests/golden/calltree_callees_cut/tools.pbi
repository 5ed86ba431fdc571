Procedure Helper(v)
  ProcedureReturn Native(v)
EndProcedure

; The last procedure has no EndProcedure: its body runs to the end of the file.
Procedure Tail()
  Helper(0)
  Walk(1)
