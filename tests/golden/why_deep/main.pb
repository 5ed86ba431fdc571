; Reachability: main -> A -> B; C only called by D, D never called;
; callbacks by address; an exported and a Runtime procedure; a Declare that
; does not count; two dead procedures calling each other.
XIncludeFile "lib.pbi"

Declare Lonely()

Procedure B()
  Debug "B"
EndProcedure

Procedure A()
  B()
EndProcedure

Procedure C()
EndProcedure

Procedure D()
  C()
EndProcedure

Procedure Cb()
  Inner()
EndProcedure

Procedure CbInArray()
EndProcedure

Procedure Lonely()
EndProcedure

Procedure PingDead(n)
  PongDead(n - 1)
EndProcedure

Procedure PongDead(n)
  PingDead(n - 1)
EndProcedure

Runtime Procedure Scripted()
  Deep()
EndProcedure

Procedure NamedLater()
EndProcedure
Runtime NamedLater()

Dim Handlers.i(1)
Handlers(0) = @CbInArray
BindEvent(#PB_Event_Gadget, @Cb())
A()
