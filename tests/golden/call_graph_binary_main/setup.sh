# The call graph reads the main file apart from the collection, which keeps
# no texts for it: a UTF-16 main file is refused all the same.
printf '\xff\xfeP\0r\0o\0c\0' > main.pb
