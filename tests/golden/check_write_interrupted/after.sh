cmp baseline.txt baseline.before || { echo "the old baseline was damaged"; exit 1; }
