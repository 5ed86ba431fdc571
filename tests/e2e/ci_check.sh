#!/bin/bash
# The check as CI runs it: GitHub's problem matcher (ci/pbzetrolin-matcher.json)
# must take every finding line apart into a file that exists and a line that
# holds what the finding names, and the Code Climate report must be a JSON
# array with the keys GitLab reads.
# Usage: ci_check.sh PROGRAM REPOSITORY_ROOT
set -u
prog=$(readlink -f "$1")
root=$(readlink -f "$2")
command -v python3 > /dev/null || { echo "python3 is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/tests/golden/reach_unreachable/." "$work/"
cd "$work" || exit 1
"$prog" --check main.pb > findings.txt; status=$?
[ "$status" = 1 ] || { echo "FAILED: --check ended with $status, not 1"; exit 1; }
"$prog" --check --format codeclimate main.pb > report.json
python3 - "$root/ci/pbzetrolin-matcher.json" findings.txt report.json <<'PY'
import json, re, sys
matcher = json.load(open(sys.argv[1]))["problemMatcher"][0]["pattern"][0]
pattern = re.compile(matcher["regexp"])
findings = open(sys.argv[2]).read().splitlines()
assert findings, "no findings"
for finding in findings:
    m = pattern.match(finding)
    assert m, "matcher misses: " + finding
    path, line, message = m.group(matcher["file"]), int(m.group(matcher["line"])), m.group(matcher["message"])
    text = open(path, encoding="utf-8").read().splitlines()[line - 1]
    # A finding about a procedure names its definition line; an include one its statement.
    named = message.rsplit(": ", 1)[-1] if "never called" in message or "unreachable code" in message else None
    if named is not None:
        assert text.strip() == named, f"{path}:{line} holds {text!r}, the finding names {named!r}"
    elif "before its definition" in message:
        assert text.lstrip().startswith("Procedure"), f"{path}:{line} is no definition: {text!r}"
report = json.load(open(sys.argv[3]))
assert isinstance(report, list) and len(report) == len(findings), "report and findings differ"
for entry in report:
    for key in ("description", "check_name", "fingerprint", "severity"):
        assert isinstance(entry[key], str) and entry[key], key
    assert isinstance(entry["location"]["path"], str)
    assert isinstance(entry["location"]["lines"]["begin"], int)
assert len({e["fingerprint"] for e in report}) == len(report), "fingerprints repeat"
print(f"ok: {len(findings)} findings matched and reported")
PY
