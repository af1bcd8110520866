#!/usr/bin/env bash
# The bash completion of orvelctl, driven as bash drives it, over the orvelctl of this build.
#   completion.sh COMPLETION_FILE ORVELCTL
set -uo pipefail
completion=$1 orvelctl=$2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvel-completion.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# A device folder of its own: two adapters by id, serial ports, and devices that are no serial
# ports.
mkdir -p "$scratch/dev/serial/by-id"
touch "$scratch/dev/ttyS0" "$scratch/dev/ttyUSB0" "$scratch/dev/ttyACM1" "$scratch/dev/null" \
  "$scratch/dev/tty1"
ln -s ../../ttyUSB0 "$scratch/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"
touch "$scratch/anlage.cfg" "$scratch/anlage.kwz"

# shellcheck source=/dev/null
source "$completion"
complete -p orvelctl >/dev/null || { echo "FAIL: no completion registered for orvelctl"; exit 1; }

failures=0
# expect "WORD WORD ... |" "EXPECTED REPLIES": the words typed so far, the last one being
# completed.
expect() {
  local typed=$1 expected=$2
  read -ra COMP_WORDS <<<"$typed"
  [[ $typed == *" " ]] && COMP_WORDS+=("")
  COMP_WORDS[0]=$orvelctl
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  (cd "$scratch" && _ORVELCTL_DEV=$scratch/dev _orvelctl && printf '%s\n' "${COMPREPLY[@]}") \
    >"$scratch/reply" 2>&1
  local got
  got=$(sort "$scratch/reply" | tr '\n' ' ' | sed 's/ $//')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: '$typed' completed to '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

expect "orvelctl s" "service-password show"
expect "orvelctl --yes --ini Orvel.ini c" "capture charges crc"
expect "orvelctl --q" "--quiet"
expect "orvelctl read " "cfg kwz tln"
expect "orvelctl --com 2 write t" "tln"
expect "orvelctl read kwz -" "--names -o"
expect "orvelctl write tln x.tln --" "--backup --config --verify"
expect "orvelctl charges x --" "--delete"
expect "orvelctl export x --kind " "1000 75 log"
expect "orvelctl show anlage." "anlage.cfg anlage.kwz"
expect "orvelctl read cfg -o anlage.c" "anlage.cfg"
expect "orvelctl --device " "$scratch/dev/serial/by-id/usb-FTDI_FT232R-if00-port0 $scratch/dev/ttyACM1 $scratch/dev/ttyS0 $scratch/dev/ttyUSB0"
expect "orvelctl --device $scratch/dev/ttyU" "$scratch/dev/ttyUSB0"

((failures == 0))
