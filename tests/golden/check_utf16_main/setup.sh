# "Procedure A()" saved as UTF-16 LE with its byte order mark.
printf '\xff\xfeP\0r\0o\0c\0e\0d\0u\0r\0e\0 \0A\0(\0)\0\n\0' > main.pb
