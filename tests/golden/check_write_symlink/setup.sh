# link.txt leads to an old baseline in ci/: the file it leads to is
# replaced (paths relative to ci/, where the baseline really is), the link
# stays a link.
mkdir ci
cp "$CASE_SOURCE/../check_findings/main.pb" "$CASE_SOURCE/../check_findings/lib.pbi" .
echo "main.pb:1: never called: Procedure Old()" > ci/real.txt
ln -s ci/real.txt link.txt
