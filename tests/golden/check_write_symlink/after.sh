[ -L link.txt ] && [ "$(readlink link.txt)" = ci/real.txt ] || { echo "link.txt is no longer the link"; exit 1; }
cmp ci/real.txt expected_baseline || { diff expected_baseline ci/real.txt; exit 1; }
[ "$(ls -A ci)" = real.txt ] || { echo "ci/ holds: $(ls -A ci)"; exit 1; }
