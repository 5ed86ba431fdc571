# The program in app/, the baseline written to ci/ from the folder above.
mkdir app ci
cp "$CASE_SOURCE/../check_findings/main.pb" "$CASE_SOURCE/../check_findings/lib.pbi" app/
