#!/bin/bash
# The example's call graph as the batch exports it, drawn by Graphviz's own
# dot: the text must be read without a complaint, and the picture must hold
# every procedure and every caller/callee pair the export names, with and
# without one cluster per file.
# Usage: call_graph_dot.sh PROGRAM REPOSITORY_ROOT
set -u
program=$1
root=$2
command -v dot > /dev/null || { echo "FAIL: dot is missing (Debian package graphviz)"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Counts the lines of a file matching a pattern (0 when none).
count() { grep -c -- "$1" "$2" || true; }

for variant in plain clusters; do
  args=(--list call-graph --format dot)
  [ "$variant" = clusters ] && args+=(--clusters)
  (cd "$root" && "$program" "${args[@]}" examples/main.pb) > "$scratch/$variant.dot" ||
    fail "$variant: the export failed"
  dot -Tsvg "$scratch/$variant.dot" > "$scratch/$variant.svg" 2> "$scratch/$variant.err" ||
    fail "$variant: dot refused the text: $(cat "$scratch/$variant.err")"
  [ -s "$scratch/$variant.err" ] && fail "$variant: dot complained: $(cat "$scratch/$variant.err")"
  grep -q '<svg' "$scratch/$variant.svg" || fail "$variant: no SVG picture"

  # The example has fifteen procedures and the main code.
  nodes=$(grep -v -- ' -> ' "$scratch/$variant.dot" | grep -c -- '\[label=' || true)
  edges=$(count ' -> ' "$scratch/$variant.dot")
  [ "$nodes" -eq 16 ] || fail "$variant: $nodes nodes exported, 16 expected"
  drawn_nodes=$(count 'class="node"' "$scratch/$variant.svg")
  drawn_edges=$(count 'class="edge"' "$scratch/$variant.svg")
  [ "$drawn_nodes" -eq "$nodes" ] || fail "$variant: $drawn_nodes nodes drawn of $nodes"
  [ "$drawn_edges" -eq "$edges" ] || fail "$variant: $drawn_edges edges drawn of $edges"
  for name in 'main code' 'FormatPhone(Phone.s)' 'FillContactList()' 'ShowAbout()'; do
    grep -qF ">$name<" "$scratch/$variant.svg" || fail "$variant: $name not drawn"
  done
done
# One cluster per file of the example: main.pb and three include files.
clusters=$(count 'class="cluster"' "$scratch/clusters.svg")
[ "$clusters" -eq 4 ] || fail "clusters: $clusters drawn, 4 expected"
[ "$(count 'class="cluster"' "$scratch/plain.svg")" -eq 0 ] || fail "plain: clusters drawn"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "call graph drawn by dot: ok"
