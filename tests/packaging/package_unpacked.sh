#!/usr/bin/env bash
# The Debian package of this build as a user gets it: made by CPack from the installed layout,
# unpacked into a scratch root with dpkg -x and run from there, without the build tree.
#   package_unpacked.sh BUILD_DIR PACKAGE_VERSION VERSION_TEXT
set -euo pipefail
build=$1 package_version=$2 version_text=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvel-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Packaging copies what the build made; it builds nothing.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
deb=$scratch/out/orvel_${package_version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { ls -l "$scratch/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# The dependencies were computed from the programs, not written by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6 libxcb1; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
usr=$root/usr

for program in orvel orvelctl; do
  out=$("$usr/bin/$program" --version)
  [[ $out == "$program $version_text" ]] || fail "$program --version said '$out'"
done

# The desktop program starts from the unpacked tree and draws its window. No serial device is
# touched: every COM port names a device that is not there.
mkdir "$scratch/home"
ports=()
for n in 1 2 3 4 5 6 7 8 9; do ports+=("ORVEL_COM$n=/nonexistent/tty"); done
if (cd "$scratch/home" && env HOME="$scratch/home" QT_QPA_PLATFORM=offscreen "${ports[@]}" \
      timeout 120 "$usr/bin/orvel" --screenshot "$scratch/shot.png" >"$scratch/orvel.log" 2>&1); then
  magic=$(od -An -tx1 -N8 "$scratch/shot.png" | tr -d ' \n')
  [[ $magic == 89504e470d0a1a0a ]] || fail "orvel --screenshot wrote no PNG file"
else
  cat "$scratch/orvel.log" >&2
  fail "orvel --screenshot failed"
fi

# The hook library is loaded by name: the program's RUNPATH must lead to it, in the unpacked
# tree and beside the program in the build tree.
runpath_finds_hook() {
  local program=$1 dir entry
  local runpath
  runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [[ -n $runpath ]] || return 1
  IFS=: read -ra entries <<<"$runpath"
  for entry in "${entries[@]}"; do
    [[ -n $entry ]] || continue
    dir=${entry//\$ORIGIN/$(dirname "$program")}
    [[ -f $dir/libRyHook.so ]] && return 0
  done
  return 1
}
runpath_finds_hook "$usr/bin/orvel" || fail "the unpacked orvel's RUNPATH does not lead to libRyHook.so"
[[ -f $usr/lib/orvel/libRyHook.so ]] || fail "libRyHook.so is not in lib/orvel"
runpath_finds_hook "$build/src/orvel" || fail "the build tree's orvel does not find libRyHook.so beside it"

# The desktop entry is valid and names a program and an icon that the package brings.
desktop=$usr/share/applications/orvel.desktop
desktop-file-validate "$desktop" || fail "orvel.desktop is not valid"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[[ -x $usr/bin/$exec_program ]] || fail "orvel.desktop starts '$exec_program', which is not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 22 24 32 48 64 128; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [[ ! -f $png ]]; then
    fail "no icon $png"
    continue
  fi
  # Width and height are the two big-endian words after the PNG header's IHDR tag.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ $width == "$size" && $height == "$size" ]] || fail "$png is ${width}x${height}"
done

# Every manual page renders without a warning, and orvelctl's names every command the tool has.
for page in orvel orvelctl vizivuv-sim; do
  file=$usr/share/man/man1/$page.1.gz
  if [[ ! -f $file ]]; then
    fail "no manual page $page(1)"
    continue
  fi
  warnings=$(zcat "$file" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)
  [[ -z $warnings ]] || fail "$page(1): $warnings"
done
orvelctl_page=$(zcat "$usr/share/man/man1/orvelctl.1.gz" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -P-cbou 2>/dev/null)
while read -r command; do
  grep -q "^       $command\b" <<<"$orvelctl_page" || fail "orvelctl(1) does not describe '$command'"
done < <("$usr/bin/orvelctl" --help | sed -n '/^Befehle:/,/^[^ ]/{s/^  \([a-z][a-z-]*\).*/\1/p}' | sort -u)

[[ -f $usr/share/bash-completion/completions/orvelctl ]] || fail "no bash completion for orvelctl"
[[ -f $usr/share/doc/orvel/README.md ]] || fail "no README in share/doc/orvel"
[[ -f $usr/share/doc/orvel/handbuch/README.md ]] || fail "no user guide in share/doc/orvel/handbuch"

((failures == 0)) || exit 1
echo "package $(basename "$deb") unpacked and run"
