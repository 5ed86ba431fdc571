# The program in app/, an old baseline (no version line) above it, the check
# run from app/: its paths are read relative to the current folder, as they
# always were.
mkdir app
cp "$CASE_SOURCE/../check_findings/main.pb" "$CASE_SOURCE/../check_findings/lib.pbi" app/
