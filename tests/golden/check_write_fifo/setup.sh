# Nobody reads the FIFO: opening it for writing would wait for ever.
cp "$CASE_SOURCE/../check_findings/main.pb" "$CASE_SOURCE/../check_findings/lib.pbi" .
mkfifo base.txt
