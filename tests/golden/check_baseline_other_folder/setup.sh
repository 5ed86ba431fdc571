# The program in app/, the baseline above it, the check run from app/.
mkdir app
cp "$CASE_SOURCE/../check_findings/main.pb" "$CASE_SOURCE/../check_findings/lib.pbi" app/
