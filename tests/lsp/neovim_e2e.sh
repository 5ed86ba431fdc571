#!/bin/bash
# Neovim headless opens the example program through its own LSP client and
# checks definition, references and incoming calls (tests/lsp/neovim_e2e.lua).
# Skipped (77) where Neovim is not installed.
set -u
program=$1
source_root=$2
command -v nvim > /dev/null || { echo "skipped: nvim is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$source_root/examples/." "$work/"
export PBZ_PROGRAM=$program PBZ_ROOT=$work HOME=$work XDG_CONFIG_HOME=$work/config \
  XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
timeout 120 nvim --headless --clean -n -u NONE \
  -c "luafile $source_root/tests/lsp/neovim_e2e.lua" 2>&1
