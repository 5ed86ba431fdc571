# A compiled program named like a source: text, then a NUL byte at offset 13.
printf 'Procedure A()\0\x01\x02Declare \n' > main.pb
