#!/usr/bin/env bash
# The program's main job: installs what is missing and builds everything. Then it starts the
# simulated exchange on pseudo-terminals. With a display it starts the desktop program with COM1
# on the simulator's configuration line and COM2 on its printout line, so the exchange can be
# read and written at once; without one it shows the whole path with orvelctl instead: it reads
# the configuration, the speed dial and the subscriber data, shows them, and stops the simulator
# again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh normal
echo "Build fertig: build/normal"

build=build/normal
demo=$build/demo
sim=$build/tools/vizivuv-sim/vizivuv-sim
orvelctl=$build/src/orvelctl

# A fresh directory each time, so that a second run does the same as the first.
rm -rf "$demo"
mkdir -p "$demo"

# The simulator reads commands on its standard input; it gets none here.
"$sim" --link-config "$demo/com1" --link-charge "$demo/com2" </dev/null >"$demo/vizivuv-sim.log" 2>&1 &
sim_pid=$!
stop_simulator() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}
trap stop_simulator EXIT

for _ in $(seq 100); do
  [[ -e $demo/com1 ]] && break
  sleep 0.1
done
if [[ ! -e $demo/com1 ]]; then
  echo "vizivuv-sim did not start:" >&2
  cat "$demo/vizivuv-sim.log" >&2
  exit 1
fi

if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  # A profile of its own with the ports already chosen: no first-start questions.
  cat >"$demo/Orvel.ini" <<'INI'
[OrvelPM]
Com = hex:0048
ComG = hex:01D8
INI
  echo "== Orvel mit der simulierten Anlage (vizivuv-sim, $demo)"
  ORVEL_COM1="$demo/com1" ORVEL_COM2="$demo/com2" "$build/src/orvel" "/ini:$demo/Orvel.ini"
  exit 0
fi

# --yes: the files of an earlier run are replaced.
ctl=("$orvelctl" --ini "$demo/Orvel.ini" --device "$demo/com1" --yes)
echo "== Daten aus der simulierten Anlage lesen (vizivuv-sim, $demo)"
"${ctl[@]}" read cfg -o "$demo/anlage.cfg"
"${ctl[@]}" read kwz -o "$demo/anlage.kwz"
"${ctl[@]}" read tln -o "$demo/anlage.tln" --config "$demo/anlage.cfg"
for kind in cfg kwz; do
  echo "== $demo/anlage.$kind"
  "${ctl[@]}" show "$demo/anlage.$kind"
done
echo "== $demo/anlage.tln"
"${ctl[@]}" show "$demo/anlage.tln" --config "$demo/anlage.cfg"
