mkfifo fifo.pbi
