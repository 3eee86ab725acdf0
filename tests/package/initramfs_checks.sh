# shellcheck shell=bash
# The boot picture's initramfs-tools hook and init-premount script, sourced
# by package_test.sh (which defines fail, skip_note, $work and $sample).
# mkinitramfs itself builds initramfs images for a made-up kernel version,
# in a mount namespace whose /usr and /etc are overlays (the package's files
# and the picture laid over the machine's, which stay as they are), whose
# /boot holds that kernel's config and whose /sys shows one framebuffer of a
# made-up driver:
#   - without the package, and with it but without the picture: the same
#     files with the same contents (the hook adds nothing);
#   - with the picture and a settings file naming one more module: the tool,
#     its library, the helper, FreeImage and the libraries it loads, the
#     picture, the settings and the init-premount script in the order file;
#   - the display drivers as initramfs-tools' MODULES says (most, dep, list,
#     with and without a named module): which made-up modules are in, which
#     the init-premount script loads, and the warning when none is;
#   - vantrel_displays, with each image as the running kernel's: whether it
#     holds the picture (or another one), and the display's driver;
#   - in that image, unpacked and entered with chroot: the tool shows the
#     picture on the png: display the settings name, as on the machine; the
#     init-premount script shows it there too once a framebuffer is there,
#     and without one gives up and still exits 0.
# Modules are not loaded: the made-up ones are ELF objects with a .modinfo
# section only, enough for depmod, modprobe --show-depends and the copy.

initramfs_kernel=6.1.0-0-vantrel-test

# Made-up kernel modules in a modules tree for the made-up kernel, each in
# the folder of drivers/ it stands for: the framebuffer's driver (a DRM one),
# a small panel's, a render-only GPU's, two old framebuffer drivers (the
# settings blacklist one), the one the settings name, and one of no display.
readonly fake_modules="gpu/drm:fakefb gpu/drm/tiny:fakepanel gpu/drm/vgem:fakevgem
  video/fbdev:fakeoldfb video/fbdev:fakeblockedfb misc:fakenamed iio:fakesensor"
make_fake_modules() {
  local dir=$1/lib/modules/$initramfs_kernel entry folder name
  printf '__attribute__((section(".modinfo"), used)) static const char l[] = "license=GPL";\n' >"$work/fake.c"
  for entry in $fake_modules; do
    folder=$dir/kernel/drivers/${entry%:*}
    name=${entry#*:}
    mkdir -p "$folder"
    cc -c "$work/fake.c" -o "$folder/$name.ko" || return 1
  done
  touch "$dir/modules.order" "$dir/modules.builtin" "$dir/modules.builtin.modinfo"
}

# Runs in a mount namespace of its own: builds the images into $work, each
# with its log. mkinitramfs refuses MODULES=dep here (it looks for the
# drivers of /usr, an overlay), so for dep the hook is run by itself, with
# what mkinitramfs gives a hook, into a folder.
initramfs_build() {
  local work=$1 package_root=$2 picture=$3
  local out=$work/initramfs
  mount -t overlay overlay -o "lowerdir=/usr,upperdir=$out/usr,workdir=$out/usr-work" /usr
  mount -t overlay overlay -o "lowerdir=/etc,upperdir=$out/etc,workdir=$out/etc-work" /etc
  mount -t tmpfs tmpfs /boot
  printf 'CONFIG_RD_GZIP=y\nCONFIG_RD_ZSTD=y\n' >"/boot/config-$initramfs_kernel"
  # The display of the made-up driver, as the hook reads it.
  mount -t tmpfs tmpfs /sys
  mkdir -p /sys/devices/platform/fakefb.0/graphics/fb0 /sys/bus/platform/drivers/fakefb \
    /sys/module/fakefb /sys/class/graphics
  ln -s ../../../../module/fakefb /sys/bus/platform/drivers/fakefb/module
  ln -s ../../../bus/platform/drivers/fakefb /sys/devices/platform/fakefb.0/driver
  ln -s ../.. /sys/devices/platform/fakefb.0/graphics/fb0/device
  ln -s ../../devices/platform/fakefb.0/graphics/fb0 /sys/class/graphics/fb0
  depmod "$initramfs_kernel"
  mkdir -p /etc/initramfs-tools/conf.d /etc/modprobe.d
  echo MODULES=most >/etc/initramfs-tools/conf.d/vantrel-test
  echo "blacklist fakeblockedfb" >/etc/modprobe.d/vantrel-test.conf
  image() { mkinitramfs -o "$out/$1.img" "$initramfs_kernel" >"$out/$1.log" 2>&1; }
  image without-package
  cp -a "$package_root/usr/." /usr/
  image without-picture
  mkdir -p /etc/vantrel /etc/default
  cp "$picture" /etc/vantrel/splash.png
  printf 'VANTREL_SPLASH_MODULES="fakenamed"\nVANTREL_DISPLAYS=png:/run/shown.png\n' \
    >/etc/default/vantrel-splash
  image with-picture
  echo MODULES=list >/etc/initramfs-tools/conf.d/vantrel-test
  image list-named
  mkdir -p "$out/dep-named.tree/conf"
  DESTDIR=$out/dep-named.tree version=$initramfs_kernel MODULESDIR=/lib/modules/$initramfs_kernel \
    MODULES=dep verbose=n sh /usr/share/initramfs-tools/hooks/vantrel-splash >"$out/dep-named.log" 2>&1
  echo MODULES=list >/etc/initramfs-tools/conf.d/vantrel-test
  echo VANTREL_DISPLAYS=png:/run/shown.png >/etc/default/vantrel-splash
  image list-none
}

# Runs in a mount namespace of its own: the unpacked image entered with
# chroot, its /proc, /dev and a /sys with or without a framebuffer.
# Prints what ran and what it left in the image's /run.
initramfs_run() {
  local tree=$1 framebuffer=$2 what=$3
  mkdir -p "$tree/proc" "$tree/sys" "$tree/dev" "$tree/run"
  mount -t proc proc "$tree/proc"
  mount --bind /dev "$tree/dev"
  mount -t tmpfs tmpfs "$tree/sys"
  mount -t tmpfs tmpfs "$tree/run"
  [ "$framebuffer" = no ] || mkdir -p "$tree/sys/class/graphics/fb0"
  local -a command=(/usr/bin/vantrel_showimage /etc/vantrel/splash.png)
  [ "$what" = tool ] || command=(/scripts/init-premount/vantrel-splash)
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin VANTREL_DISPLAYS=png:/run/shown.png \
    chroot "$tree" "${command[@]}"
  echo "status $?"
  cat "$tree/run/vantrel-splash/initramfs.log" 2>/dev/null
  [ ! -e "$tree/run/shown.png" ] || cp "$tree/run/shown.png" "$tree.shown.png"
}

# Runs in a mount namespace of its own: vantrel_displays where IMAGE is the
# running kernel's initramfs, PICTURE (or none) the boot picture and fb0 a
# display of the made-up driver DRIVER. Prints its lines about the image.
displays_probe() {
  local displays=$1 image=$2 picture=$3 driver=$4 settings=$5
  mount -t tmpfs tmpfs /boot
  cp "$image" "/boot/initrd.img-$(uname -r)"
  mount -t tmpfs tmpfs /etc/default
  mkdir -p /etc/vantrel
  mount -t tmpfs tmpfs /etc/vantrel
  [ "$picture" = none ] || cp "$picture" /etc/vantrel/splash.png
  printf 'VANTREL_SPLASH_MODULES="fakenamed"\nVANTREL_DISPLAYS=png:/run/shown.png\n' \
    >/etc/default/vantrel-splash
  [ "$settings" = same ] || echo VANTREL_SPLASH_CONSOLE=never >>/etc/default/vantrel-splash
  mount -t tmpfs tmpfs /sys
  mkdir -p "/sys/devices/platform/$driver.0/graphics/fb0" "/sys/bus/platform/drivers/$driver" \
    "/sys/module/$driver" /sys/class/graphics
  ln -s "../../../../module/$driver" "/sys/bus/platform/drivers/$driver/module"
  ln -s "../../../bus/platform/drivers/$driver" "/sys/devices/platform/$driver.0/driver"
  ln -s ../.. "/sys/devices/platform/$driver.0/graphics/fb0/device"
  ln -s "../../devices/platform/$driver.0/graphics/fb0" /sys/class/graphics/fb0
  VANTREL_DISPLAYS=png:/run/shown.png "$displays" | grep -F "/boot/initrd.img-" || true
}

# vantrel_displays on the images: what the running kernel's initramfs holds
# of the picture, its settings and the display's driver, and what to run
# when something is missing or out of date.
check_displays_initramfs() {
  local displays=$1 out=$work/initramfs image
  image=/boot/initrd.img-$(uname -r)
  local other=$work/other-picture.png
  head -c 1000 "$sample" >"$other"
  local cases=(
    "with-picture $sample fakefb same|$image holds the boot picture
$image holds the driver of fb0 (fakefb)"
    "with-picture $sample otherfb same|$image holds the boot picture
$image lacks the driver of fb0 (otherfb): the picture waits for the root file system (add otherfb to VANTREL_SPLASH_MODULES in /etc/default/vantrel-splash, or set MODULES=most for initramfs-tools, then run update-initramfs -u)"
    "with-picture $other fakefb same|$image holds another boot picture than /etc/vantrel/splash.png (run update-initramfs -u)
$image holds the driver of fb0 (fakefb)"
    "with-picture $sample fakefb changed|$image holds the boot picture
$image holds other settings than /etc/default/vantrel-splash (run update-initramfs -u)
$image holds the driver of fb0 (fakefb)"
    "without-picture $sample fakefb same|$image holds no boot picture: it shows once the root file system is up (run update-initramfs -u)"
    "with-picture none fakefb same|"
  )
  local entry name picture driver settings said
  for entry in "${cases[@]}"; do
    read -r name picture driver settings <<<"${entry%%|*}"
    said=$(unshare --mount --propagation private bash -c "$(declare -f displays_probe); displays_probe \"\$@\"" \
      probe "$displays" "$out/$name.img" "$picture" "$driver" "$settings")
    [ "$said" = "${entry#*|}" ] ||
      fail "vantrel_displays on the $name image, picture $picture, driver $driver, $settings settings says:
$said
not:
${entry#*|}"
  done
}

# The image's files, one a line, sorted.
initramfs_files() {
  lsinitramfs "$1" | sort
}

# Which display drivers each image holds, as its MODULES and the settings
# say: the made-up modules in it, those its init-premount script loads (the
# named one and the display's, found through /sys), and whether mkinitramfs
# warned that it holds none.
check_initramfs_modules() {
  local out=$1 entry name held loads warned
  local cases=(
    "with-picture|fakefb fakenamed fakeoldfb fakepanel|fakefb fakenamed|no"
    "list-named|fakenamed|fakenamed|no"
    "dep-named|fakefb fakenamed|fakefb fakenamed|no"
    "list-none|||yes"
  )
  for entry in "${cases[@]}"; do
    IFS='|' read -r name held loads warned <<<"$entry"
    local tree=$out/$name.tree in_image listed said=no
    [ -d "$tree" ] || unmkinitramfs "$out/$name.img" "$tree"
    in_image=$(find "$tree" -name 'fake*.ko' -printf '%f\n' | sed 's/\.ko$//' | sort | tr '\n' ' ')
    listed=$(sort "$tree/conf/vantrel-splash-modules" | tr '\n' ' ')
    grep -q '^W: vantrel-splash: no display driver in the initramfs' "$out/$name.log" && said=yes
    [ "$in_image" = "${held:+$held }" ] || fail "the $name image holds the modules: ${in_image:-none}, not: ${held:-none}"
    [ "$listed" = "${loads:+$loads }" ] || fail "the $name image loads the modules: ${listed:-none}, not: ${loads:-none}"
    [ "$said" = "$warned" ] || fail "the $name image's warning of no display driver: $said, not $warned: $(cat "$out/$name.log")"
  done
  [ "$(grep -c '^W: vantrel-splash' "$out/list-none.log")" = 1 ] ||
    fail "not one line of warning for an image without a display driver: $(cat "$out/list-none.log")"
}

check_initramfs() {
  local root=$1 expected_frame=$2 out=$work/initramfs
  local program
  for program in mkinitramfs lsinitramfs unmkinitramfs depmod cc; do
    if ! command -v "$program" >/dev/null; then
      skip_note "no $program: the initramfs hook is not run"
      return 0
    fi
  done
  if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
    skip_note "not root: the initramfs hook is not run (it needs a mount namespace and overlays)"
    return 0
  fi
  mkdir -p "$out/usr" "$out/usr-work" "$out/etc" "$out/etc-work"
  make_fake_modules "$out/usr" || fail "cannot make the made-up kernel modules"
  unshare --mount --propagation private \
    bash -c "set -e; initramfs_kernel=$initramfs_kernel; $(declare -f initramfs_build); initramfs_build \"\$@\"" \
    build "$work" "$root" "$sample" || fail "mkinitramfs failed: $(cat "$out"/*.log)"

  # Without the picture: nothing added, nothing changed.
  local base=$out/base without=$out/without
  [ "$(initramfs_files "$out/without-package.img")" = "$(initramfs_files "$out/without-picture.img")" ] ||
    fail "the package changes the initramfs without a picture: $(diff <(initramfs_files "$out/without-package.img") <(initramfs_files "$out/without-picture.img"))"
  unmkinitramfs "$out/without-package.img" "$base"
  unmkinitramfs "$out/without-picture.img" "$without"
  diff -r --no-dereference "$base" "$without" >/dev/null ||
    fail "the package changes a file in the initramfs without a picture: $(diff -rq --no-dereference "$base" "$without")"

  # With it: what the picture needs; the libraries wherever the machine
  # keeps them.
  local files wanted
  files=$(initramfs_files "$out/with-picture.img")
  for wanted in usr/bin/vantrel_showimage "$(cd "$root" && find usr/lib -name libVANTREL_lib.so)" \
    usr/libexec/vantrel_showimage/vantrel_splash etc/vantrel/splash.png etc/default/vantrel-splash \
    scripts/init-premount/vantrel-splash conf/vantrel-splash-modules; do
    grep -qxF "$wanted" <<<"$files" || fail "the initramfs lacks $wanted"
  done
  for wanted in libfreeimage.so.3 libtiff.so.6 libpng16.so.16 libdrm.so.2 libudev.so.1 libseccomp.so.2; do
    grep -q "/$wanted\$" <<<"$files" || fail "the initramfs lacks $wanted"
  done
  local tree=$out/tree
  unmkinitramfs "$out/with-picture.img" "$tree"
  check_initramfs_modules "$out"
  grep -q '^/scripts/init-premount/vantrel-splash ' "$tree/scripts/init-premount/ORDER" ||
    fail "the init-premount script is not in its order file"

  local ran
  ran=$(unshare --mount --propagation private bash -c "$(declare -f initramfs_run); initramfs_run \"\$@\"" \
    run "$tree" yes tool 2>&1)
  [ "$ran" = $'Showing file: /etc/vantrel/splash.png\nstatus 0' ] || fail "the tool in the initramfs: $ran"
  cmp -s "$tree.shown.png" "$expected_frame" || fail "the tool in the initramfs shows another frame"
  rm -f "$tree.shown.png"
  ran=$(unshare --mount --propagation private bash -c "$(declare -f initramfs_run); initramfs_run \"\$@\"" \
    run "$tree" yes premount 2>&1)
  [[ $ran == *"status 0"*"Showing file: /etc/vantrel/splash.png"* ]] ||
    fail "the init-premount script with a framebuffer: $ran"
  cmp -s "$tree.shown.png" "$expected_frame" || fail "the init-premount script shows another frame"
  rm -f "$tree.shown.png"
  ran=$(unshare --mount --propagation private bash -c "$(declare -f initramfs_run); initramfs_run \"\$@\"" \
    run "$tree" no premount 2>&1)
  [[ $ran == *"status 0"*"no framebuffer and no DRM card appeared"* ]] ||
    fail "the init-premount script without a display: $ran"
  [ ! -e "$tree.shown.png" ] || fail "the init-premount script drew with no display there"
  check_displays_initramfs "$root/usr/bin/vantrel_displays"
}
