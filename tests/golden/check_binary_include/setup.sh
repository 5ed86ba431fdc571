# data.bin reads like source up to its NUL byte: a call of Unused, a
# procedure and an include. wide.pbi is UTF-16 text. Neither is read by the
# check: Unused stays uncalled, Garbage and gone.pbi never show.
printf 'Unused()\nProcedure Garbage()\nEndProcedure\nIncludeFile "gone.pbi"\n\0\x7f\x01' > data.bin
printf '\xff\xfeU\0n\0u\0s\0e\0d\0(\0)\0\n\0' > wide.pbi
