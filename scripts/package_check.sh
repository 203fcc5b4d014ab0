#!/usr/bin/env bash
# Builds the Debian package in a Release build folder, checks it with lintian,
# installs it on this machine (as root or via sudo) and checks what was
# installed: the program runs from its installed files, its libraries come from
# the packages it depends on, `man pictavine` shows its page, and the desktop
# entry and the AppStream metadata validate.
#   package_check.sh BUILD_DIR
# The package is removed again afterwards unless it was installed before.
set -euo pipefail
build="$(cd "$1" && pwd)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
app_id="example.kestrel_loft.Pictavine"

rm -f "$build"/pictavine_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
deb="$(ls "$build"/pictavine_*.deb)"
echo "Package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Debian's checks, at their strictest: no error and no warning. Info-level
# tags are listed; the ones left are the program's own words (see the README).
lintian_out="$(mktemp)"
if ! lintian --fail-on error,warning -EvIL +pedantic --tag-display-limit 0 "$deb" > "$lintian_out" 2>&1; then
  grep -v '^N:' "$lintian_out"
  rm -f "$lintian_out"
  echo "lintian found errors or warnings"
  exit 1
fi
grep -E '^[IPX]:' "$lintian_out" | sed 's/^/lintian: /' || true
rm -f "$lintian_out"

tmp="$(mktemp -d)"
was_installed=0
dpkg-query -W -f='${Status}' pictavine 2>/dev/null | grep -q "install ok installed" && was_installed=1
cleanup() {
  rm -rf "$tmp"
  if [ "$was_installed" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq pictavine > /dev/null || true
  fi
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$deb" > /dev/null

# The installed program and data.
version="$(/usr/bin/pictavine --version)"
echo "Installed: $version"
[ "$version" = "pictavine $(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "/usr/share/metainfo/$app_id.metainfo.xml" | head -1)" ] ||
  { echo "the metadata's newest release is not the program's version"; exit 1; }
(cd "$tmp" && /usr/bin/pictavine --headless --workdir "$tmp/work" > /dev/null)
[ -s "$tmp/work/demo.png" ] || { echo "the installed demo wrote no picture"; exit 1; }
icon=/usr/share/icons/hicolor/256x256/apps/$app_id.png
cat > "$tmp/installed.script" << SCRIPT
frames 30
expect room = alpharm1
expect png /usr/share/icons/hicolor/48x48/apps/$app_id.png 48 48
expect png /usr/share/pictavine/def_pic.png 1 1
expect file /usr/lib/pictavine/libpictavine-screen.so
drop $icon
frames 1
expect base_picture.sprite_width = 256
shot shot.png
expect png shot.png 1024 720
SCRIPT
/usr/bin/pictavine --headless --workdir "$tmp/work" --script "$tmp/installed.script"

# A copy of the installed tree elsewhere uses its own data, not the source tree's.
dpkg-deb -x "$deb" "$tmp/root"
sed -i 's/^shot demo.png/shot moved.png/' "$tmp/root/usr/share/pictavine/demo.script"
"$tmp/root/usr/bin/pictavine" --headless --workdir "$tmp/moved" > /dev/null
[ -s "$tmp/moved/moved.png" ] || { echo "a moved installation did not use its own data"; exit 1; }

# Every library the program needs comes from a package it depends on.
depends="$(dpkg-query -W -f='${Depends}' pictavine)"
for soname in $(readelf -d /usr/bin/pictavine | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  lib="$(ldd /usr/bin/pictavine | awk -v n="$soname" '$1 == n { print $3 }')"
  owner="$( (dpkg -S "$lib" 2> /dev/null || dpkg -S "/usr$lib") | head -1 | cut -d: -f1)"
  case ", $depends," in
    *", $owner "* | *", $owner,"*) ;;
    *) echo "$soname comes from $owner, which the package does not depend on"; exit 1 ;;
  esac
done

# The manual page, as `man pictavine` finds it.
MANPAGER=cat MANWIDTH=80 man pictavine 2> /dev/null | grep -q "pictavine - merge two pictures" ||
  { echo "man pictavine shows no manual page"; exit 1; }
[ "$(zcat /usr/share/doc/pictavine/changelog.gz | head -1 | sed 's/.*(\(.*\)).*/\1/')" = "${version#pictavine }" ] ||
  { echo "the changelog's newest entry is not the program's version"; exit 1; }

desktop-file-validate "/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" > /dev/null
echo "Package check: installed, ran, and validated"
