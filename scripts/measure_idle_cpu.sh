#!/usr/bin/env bash
# Measures what the idle standalone program costs: its process CPU time (all
# threads) over a stretch of seconds, transport stopped, no sound card, under a
# virtual display, in a fresh home folder whose factory offer was skipped.
# Prints each run and the median, in percent of one core.
#
#   bash scripts/measure_idle_cpu.sh [standalone program] [runs] [seconds]
#
# Needs xvfb-run and xdotool. Other processes on the machine do not count in the
# figure, but a loaded machine slows the program's own work: the load average is
# printed with each run.
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build/Tamborix4_artefacts/RelWithDebInfo/Standalone/Tamborix 4}"
runs="${2:-5}"
seconds="${3:-60}"
settle=10
[ -x "$program" ] || { echo "no program at $program"; exit 1; }
command -v xdotool > /dev/null || { echo "xdotool is missing (apt-get install xdotool)"; exit 1; }

work=$(mktemp -d /tmp/tamborix-idle-XXXXXX)
trap 'rm -rf "$work"' EXIT

# One run inside a virtual display: $1 = home folder, $2 = "skip" to press SKIP on
# the factory offer and quit, else the number of seconds to measure.
cat > "$work/run.sh" << 'EOF'
#!/usr/bin/env bash
set -euo pipefail
program="$1"; home="$2"; mode="$3"; settle="$4"
export HOME="$home"; unset XDG_CONFIG_HOME
"$program" > "$home/out.txt" 2>&1 &
pid=$!
wid=$(xdotool search --sync --onlyvisible --pid "$pid" 2> /dev/null | head -n 1)
sleep "$settle"
if [ "$mode" = "skip" ]; then
  # The offer covers the editor's content; SKIP spans the width, 38 px high, its
  # top 681 px below the content's top (default 1024 x 768 editor, 26 px title bar).
  xdotool mousemove --window "$wid" 512 728 click 1
  sleep 2
  kill -TERM "$pid"; wait "$pid" || true
  exit 0
fi
# User and system time, fields 14 and 15 of the stat line: counted after the ")"
# that ends the program's name, since the name "(Tamborix 4)" holds a space.
ticks() { sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
t0=$(ticks); s0=$(date +%s.%N)
sleep "$mode"
t1=$(ticks); s1=$(date +%s.%N)
hz=$(getconf CLK_TCK)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN { printf "%.2f\n", (b - a) / hz / (s1 - s0) * 100 }'
kill -TERM "$pid"; wait "$pid" || true
EOF
chmod +x "$work/run.sh"

mkdir -p "$work/home"
xvfb-run -a -s "-screen 0 1600x1200x24" "$work/run.sh" "$(realpath "$program")" "$work/home" skip "$settle"

figures=()
for i in $(seq 1 "$runs"); do
  rm -rf "$work/run-home"; cp -a "$work/home" "$work/run-home"
  f=$(xvfb-run -a -s "-screen 0 1600x1200x24" "$work/run.sh" "$(realpath "$program")" "$work/run-home" "$seconds" "$settle")
  echo "run $i: $f % of a core (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  figures+=("$f")
done
printf '%s\n' "${figures[@]}" | sort -g | awk '{ v[NR] = $1 } END { printf "median of %d: %.2f %% of a core\n", NR, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
