[ -p base.txt ] || { echo "base.txt is no longer a FIFO"; exit 1; }
