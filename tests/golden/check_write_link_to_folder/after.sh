[ -L base.txt ] && [ -z "$(ls -A ci)" ] || { echo "base.txt or ci/ changed"; exit 1; }
