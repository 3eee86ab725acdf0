#!/bin/sh
# The display's own VANTREL_lib.dll put beside the tool is the one it calls:
# the tool's folder copied with a second, minimal DLL of the same seven
# exports in place of the stand-in. With no display set, the stand-in
# counts none and the tool says so; the other DLL counts three, opens and
# draws, and the tool shows the picture.
#   windows_swap_test.sh WINE_RUN TOOL_FOLDER SWAPPED_DLL PICTURE
set -eu
wine_run=$1 folder=$2 swapped_dll=$3 picture=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-winswap-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dos() { printf 'Z:%s' "$1" | tr / '\\'; }

mkdir "$scratch/swapped"
cp "$folder/vantrel_showimage.exe" "$folder/vantrel_decoder.exe" "$folder/FreeImage.dll" \
  "$scratch/swapped/"
cp "$swapped_dll" "$scratch/swapped/VANTREL_lib.dll"
shown="Showing file: $(dos "$picture")"

failed=0
# $1 names the run, $2 its folder, $3 the status expected and $4 the output
# after the announcement (backslash escapes as printf's %b reads them).
expect() {
  status=0
  VANTREL_DISPLAYS= "$wine_run" "$2/vantrel_showimage.exe" "$(dos "$picture")" >"$scratch/out" ||
    status=$?
  if [ "$status" -eq "$3" ] && [ "$(od -An -c "$scratch/out")" = "$(printf '%s%b' "$shown" "$4" | od -An -c)" ]; then
    echo "ok   $1: status $status"
  else
    echo "FAIL $1: status $status (expected $3), said:"
    od -c "$scratch/out" | head -5
    failed=1
  fi
}
expect "beside the stand-in" "$folder" 1 '\r\nNo displays found\r\n\r'
expect "beside the swapped DLL" "$scratch/swapped" 0 '\r\n'
exit "$failed"
