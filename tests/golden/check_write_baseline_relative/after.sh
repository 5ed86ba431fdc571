# The version line, then paths relative to ci/; no temporary file left.
cmp ci/base.txt expected_baseline || { diff expected_baseline ci/base.txt; exit 1; }
[ "$(ls -A ci)" = base.txt ] || { echo "ci/ holds: $(ls -A ci)"; exit 1; }
