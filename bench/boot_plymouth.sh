#!/bin/bash
# The boot picture against Debian's Plymouth: the boot tests' guest (the same
# Debian 12 system, kernel and 480x272 display) booted with this package and
# its picture, and with Debian's plymouth and its spinfinity theme ("splash
# plymouth.ignore-serial-consoles" on the command line, no picture of ours).
# Ours twice over: an image with initramfs-tools' defaults (MODULES=most, no
# driver named, as built away from the panel), and one with MODULES=dep and
# the driver named. They boot side by side, BOOTS rounds one after the other,
# so that all see the same load. For each boot: the time from qemu's start to
# the first screen that is not the console's (polled every 50 ms), how long
# such screens (the picture, or Plymouth's animation) were on the screen in
# all until the console's last return before the getty (Plymouth's leaves
# between the initramfs and the root file system), when the getty took
# tty1 and how long after the console's last return that was. Medians of
# BOOTS boots each; the ratios of the first frames' medians, and of the
# console's returns to the getty, to Plymouth's (goal: no later, no longer).
# Beside each round, a boot whose display's driver is loaded only after boot
# (the boot tests' late scenario): how long after the load the picture came,
# against its target of 2 s. Plymouth has quit by then: no figure of its own.
# The sizes of the initramfs images are printed with the figures.
# Every boot's records stay in BUILD_DIR/bench/boot-runs/KIND-N: screens.log
# and console.log (seconds from qemu's start), the first screen of each
# change of class, and a screendump every STRIP_SECONDS (default 1) as
# strip-SSSS.S.ppm, to draw the screens over time side by side. With
# FIGURES_ONLY=1 the figures are taken again from the last run's records.
# Usage: bench/boot_plymouth.sh BUILD_DIR [BOOTS]   (root; default 3 boots)
# Exit 1 when a boot gave no figure: then no ratio and no verdict is claimed.
set -uo pipefail

build=$(cd "$1" && pwd -P)
boots=${2:-3}
here=$(cd "$(dirname "$0")" && pwd -P)
tests=$here/../tests/boot
images=$build/bench/boot-images
runs=$build/bench/boot-runs
readonly linger=3
readonly plymouth_words="splash plymouth.ignore-serial-consoles"
# The late boot: as run.sh's late scenario (the list image, whose initramfs
# has no driver, the driver blacklisted, no text console on the panel).
readonly late_words="modprobe.blacklist=bochs boottest.late=bochs fbcon=map:1"
readonly late_target=2
# The kinds of boot compared with Plymouth, and the image each boots.
readonly kinds="most dep plymouth"
image_of() { case $1 in most) echo picture ;; *) echo "$1" ;; esac; }
export STRIP_SECONDS=${STRIP_SECONDS:-1}

[ -n "${FIGURES_ONLY:-}" ] || bash "$tests/images.sh" "$build" "$images" picture dep plymouth list || exit 1
[ -n "${FIGURES_ONLY:-}" ] || rm -rf "$runs"
for boot in $(seq "$boots"); do
  [ -z "${FIGURES_ONLY:-}" ] || break
  echo "round $boot of $boots: $kinds, and a late load"
  pids=()
  for kind in $kinds; do
    words=""
    [ "$kind" != plymouth ] || words=$plymouth_words
    # shellcheck disable=SC2086 # the command line's words
    bash "$tests/boot.sh" "$images" "$(image_of "$kind")" "$runs/$kind-$boot" "$linger" $words &
    pids+=($!)
  done
  # shellcheck disable=SC2086 # the command line's words
  bash "$tests/boot.sh" "$images" list "$runs/late-$boot" "$linger" $late_words &
  wait "${pids[@]}" "$!"
done

# checks.sh's readers of one boot's records, with work set to that boot.
# shellcheck disable=SC2034 # read by checks.sh
scenario=bench failures=0
# shellcheck source=../tests/boot/checks.sh
source "$tests/checks.sh"
# "FIRST SHOWN END GAP" of one boot: its first screen that is neither the
# console's nor the firmware's, how long such screens were shown in all
# until the console's last return before the getty (or the poweroff, when
# it never came back), when the getty held tty1, and how long after the
# console's last return that was (0 when it came back after the getty);
# "-" for a figure missing.
figures_of() {
  local end off
  work=$runs/$1
  end=$(serial_time 'boot-test: getty tty1')
  off=$(serial_time 'boot-test: poweroff')
  [ -n "$end" ] || { echo "- - - -"; return; }
  awk -v end="$end" -v off="${off:-999999}" '
    function splash(class) { return class == "picture" || class == "other" }
    { shown_now = splash($2) }
    shown_now && first == "" { first = $1 }
    shown_now && !shown { since = $1 }
    !shown_now && shown { total += $1 - since; back = $1 }
    { shown = shown_now }
    $1 > end && back != "" { exit }
    END {
      if (first == "") { print "- -", end, "-"; exit }
      if (shown) { total += off - since; back = off }
      gap = end - back
      printf "%s %.2f %s %.2f\n", first, total, end, gap < 0 ? 0 : gap
    }' "$work/screens.log"
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# "met" when A <= B, else "missed".
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b ? "met" : "missed") }'; }

echo "initramfs, gzip (compressed, unpacked):"
for variant in picture dep list plymouth; do
  printf '  %-8s %11s bytes %11s bytes\n' "$variant" "$(stat -c %s "$images/$variant.initrd")" \
    "$(awk '{ total += $2 } END { print total }' "$images/$variant.list")"
done

complete=yes
printf '%-9s %5s %12s %8s %11s %16s\n' boot round first-frame shown getty-tty1 console-to-getty
for kind in $kinds; do
  : >"$runs/$kind.figures"
  for boot in $(seq "$boots"); do
    read -r first kept end gap < <(figures_of "$kind-$boot")
    printf '%-9s %5s %12s %8s %11s %16s\n' "$kind" "$boot" "$first" "$kept" "$end" "$gap"
    if [ "$first" = - ]; then
      complete=no
    else
      echo "$first $kept $end $gap" >>"$runs/$kind.figures"
    fi
  done
done
for kind in $kinds; do
  for column in 1 2 3 4; do
    cut -d' ' -f"$column" "$runs/$kind.figures" | median >"$runs/$kind.median-$column"
  done
  echo "median $kind: first frame $(cat "$runs/$kind.median-1") s, shown $(cat "$runs/$kind.median-2") s, getty on tty1 at $(cat "$runs/$kind.median-3") s, $(cat "$runs/$kind.median-4") s after the console's last return"
done
if [ $complete != yes ]; then
  echo "INCOMPLETE: a boot showed nothing but the console, or did not reach its getty; no ratio"
  exit 1
fi
for kind in most dep; do
  first=$(cat "$runs/$kind.median-1") theirs=$(cat "$runs/plymouth.median-1")
  echo "first frame, $kind against Plymouth's: $(ratio "$first" "$theirs")x (goal: no later; $(verdict "$first" "$theirs"))"
  gap=$(cat "$runs/$kind.median-4") theirs=$(cat "$runs/plymouth.median-4")
  echo "console's return to the getty, $kind against Plymouth's: $gap s against $theirs s (goal: no longer; $(verdict "$gap" "$theirs"))"
done

# The late load: the picture's first frame after the guest's mark of the load.
after_load() {
  work=$runs/$1
  local loading shown
  loading=$(serial_time 'boot-test: loading bochs')
  shown=$(awk -v after="${loading:-999999}" '$1 > after && $2 == "picture" { print $1; exit }' \
    "$work/screens.log")
  if [ -n "$loading" ] && [ -n "$shown" ]; then minus "$shown" "$loading"; else echo -; fi
}
: >"$runs/late.figures"
for boot in $(seq "$boots"); do
  figure=$(after_load "late-$boot")
  echo "late load $boot: the picture $figure s after the load"
  if [ "$figure" = - ]; then
    complete=no
  else
    echo "$figure" >>"$runs/late.figures"
  fi
done
if [ $complete != yes ]; then
  echo "INCOMPLETE: a late boot showed no picture after the load; no verdict"
  exit 1
fi
late=$(median <"$runs/late.figures")
echo "the picture after a late load: median $late s (target: ${late_target} s at most; $(verdict "$late" "$late_target"))"
