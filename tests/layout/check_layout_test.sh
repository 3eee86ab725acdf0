#!/usr/bin/env bash
# scripts/check_layout over small trees: each planted arrow is reported
# (naming both folders) and fails the check; a tree built only downwards
# passes.
#   check_layout_test.sh CHECK_LAYOUT
set -euo pipefail
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# A tree that keeps its floors: a file beside its includer, a header of a
# lower floor by name and by a relative path, the tests' support.
make_tree() {
  mkdir -p "$1"/{device_interface,frame,prepare,display,tests/support,tests/e2e}
  touch "$1"/device_interface/frame_layout.h "$1"/frame/frame_builder.h \
    "$1"/prepare/fit_task.h "$1"/display/display_access.h "$1"/tests/support/test_files.h
  printf '#include "frame_builder.h"\n#include "frame_layout.h"\n' >"$1"/frame/frame_decode.cpp
  printf '#include "../frame/frame_builder.h"\n#include "fit_task.h"\n' >"$1"/prepare/fit_task.cpp
  printf '#include <gtest/gtest.h>\n#include "test_files.h"\n#include "fit_task.h"\n' \
    >"$1"/tests/e2e/run_test.cpp
}

# name | file planted | its text | what the report must say
cases=(
  "upwards|frame/decoder_main.cpp|#include \"fit_task.h\"|frame/ does not stand above prepare/"
  "upwards by path|frame/decoder_main.cpp|#include \"../prepare/fit_task.h\"|frame/ does not stand above prepare/"
  "sideways|display/display_access.cpp|#  include <frame_builder.h>|display/ does not stand above frame/"
  "support on a test|tests/support/test_files.cpp|#include \"../e2e/run_test.cpp\"|tests/support/ does not stand above tests/"
  "folder on no floor|decoders/main.cpp|#include \"fit_task.h\"|decoders/ is on no floor"
)

make_tree "$scratch/clean"
if ! "$check" "$scratch/clean" >"$scratch/clean.out"; then
  echo "FAIL: a tree that keeps its floors was refused:"; cat "$scratch/clean.out"
  failures=$((failures + 1))
fi
for entry in "${cases[@]}"; do
  IFS='|' read -r name file text expected <<<"$entry"
  tree="$scratch/${name// /_}"
  make_tree "$tree"
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$text" >"$tree/$file"
  if "$check" "$tree" >"$tree.out"; then
    echo "FAIL ($name): the check passed"
    failures=$((failures + 1))
  elif ! grep -qF "$expected" "$tree.out"; then
    echo "FAIL ($name): the report lacks \"$expected\":"; cat "$tree.out"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "all ${#cases[@]} planted arrows seen"
exit "$failures"
