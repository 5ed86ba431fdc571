# A baseline without a version line whose first line an editor put a UTF-8
# byte order mark before.
cp "$CASE_SOURCE/../check_findings/main.pb" "$CASE_SOURCE/../check_findings/lib.pbi" .
printf '\xEF\xBB\xBF' > baseline.txt
cat accepted.txt >> baseline.txt
