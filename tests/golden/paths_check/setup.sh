# out/.. is other/, not prog/: a link git would keep as a file on some systems.
mkdir -p other/deep && ln -s ../other/deep prog/out
