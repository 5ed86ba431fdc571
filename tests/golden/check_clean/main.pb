; Every procedure is reached and declared before its first call.
Declare Later()

Procedure First()
  Later()
EndProcedure

Procedure Later()
EndProcedure

First()
