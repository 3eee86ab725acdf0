# The ARM boots' runs, made alike by the x86-64 build on the host (arm.sh)
# and by the ARM build in the guest (boot-arm.sh), so that their records
# compare byte for byte. Sourced by both.

# show_pictures TOOL PICTURES OUT: TOOL on the test card in every format and
# on the hostile files of PICTURES, each on a raw: display (OUT/frames:
# frame, output, status), and the PNG once on a png: display (OUT/shown.png).
show_pictures() {
  local tool=$1 pictures=$2 out=$3 picture name
  mkdir -p "$out/frames"
  for picture in "$pictures"/card* "$pictures"/hostile*; do
    name=${picture##*/}
    VANTREL_DISPLAYS="raw:$out/frames/$name.raw" "$tool" "$picture" >"$out/frames/$name.out" 2>&1
    echo $? >"$out/frames/$name.status"
  done
  VANTREL_DISPLAYS="png:$out/shown.png" "$tool" "$pictures/card.png" >/dev/null 2>&1
}

# prepare_photos PREPARE PICTURES OUT: PREPARE on each photo of PICTURES
# (OUT/prepared: the picture, the output and the status).
prepare_photos() {
  local prepare=$1 pictures=$2 out=$3 picture name
  mkdir -p "$out/prepared"
  for picture in "$pictures"/photo*; do
    name=${picture##*/}
    "$prepare" "$picture" "$out/prepared/$name.png" >"$out/prepared/$name.out" 2>&1
    echo $? >"$out/prepared/$name.status"
  done
}
