# Definition lines that end in blanks (made here: an editor would trim them
# in the repository), a baseline whose lines lost them and one that gained some.
printf 'Procedure Unused()  \t\nEndProcedure\nProcedure Other() \nEndProcedure\nProcedure Kept()\nEndProcedure\n' > main.pb
printf '# pbzetrolin baseline 2\nmain.pb:1: never called: Procedure Unused()\nmain.pb:3: never called: Procedure Other()  \t \n' > baseline.txt
