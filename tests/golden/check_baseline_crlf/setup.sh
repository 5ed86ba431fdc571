# A version 2 baseline saved with CR LF line ends and a byte order mark
# before its version line.
cp "$CASE_SOURCE/../check_findings/main.pb" "$CASE_SOURCE/../check_findings/lib.pbi" .
printf '\xEF\xBB\xBF' > baseline.txt
sed 's/$/\r/' accepted.txt >> baseline.txt
