# Sixty procedures nobody calls: their baseline is far above the 1 KiB the
# run may write (see limit), so the run is stopped (SIGXFSZ) in the middle
# of writing it. The old baseline must come out of that whole.
for n in $(seq 10 69); do
  printf 'Procedure AProcedureNobodyCallsWithALongName%s()\nEndProcedure\n' "$n"
done > main.pb
{
  echo "# pbzetrolin baseline 2"
  for n in $(seq 10 69); do
    echo "main.pb:$((2 * n - 19)): never called: Procedure AProcedureNobodyCallsWithALongName$n()"
  done
} > baseline.txt
cp baseline.txt baseline.before
