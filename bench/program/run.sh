#!/usr/bin/env bash
# The whole program in figures, in one run, against the local service stack of scripts/run.sh
# (three tunnel servers behind ping delays of 40, 15 and 90 ms, a tracker and a seeder of a
# demo torrent reachable only through the servers' proxies), under Xvfb with a tray host,
# driven as a user would by corvalis_userdriver:
#   1. start: from starting qvclient to its tray icon embedded and viewable in the tray host
#      (median of several starts, each in a fresh configuration that shows the login form);
#   2. connect: from the click on Login to the tunnel up (window "Protected", tray icon, tray
#      message "Connection established"), next to the moment the slowest server's first ping
#      reply reached this host; the first-run wizard's step (linking the built-in client)
#      counted apart;
#   3. idle: resident memory and CPU of qvclient over a minute with the tunnel up and the
#      built-in client seeding the demo torrent;
#   4. download: the demo torrent through the program's tunnel, from adding it to the last byte
#      (data checked), against the same torrent fetched by the reference client
#      (tests/support/torrentpeer.py) through a bare `ssh -N -L` forward to the same server;
#   5. recovery: the tunnel's ssh killed under a download with its server up, from its death
#      to "Protected" again (the tray's tooltip), and to the download's next byte on the disk;
#   6. stalls: from the main window's first showing to the program's end, the driver pings the
#      window every 10 ms (the window manager's ping, answered by the GUI thread's event loop);
#      the longest answer of each phase is the longest the window stayed frozen in it;
#   7. exit: from the user's last input (Exit, or Yes to its question) to the process's end.
# Each figure is printed with its target and PASS or MISS, with the machine's load before and
# after (the machine may be shared).
#
# Needs root (network namespaces, raw sockets for watching the ping replies); without it the
# script says so and ends with 0. It takes the machine-wide locks of the fixed ports 8443,
# 26268, 26269 and 1080, as the tests do.
#
# Usage: bench/program/run.sh [--size MIB] [--starts N] [--idle SECONDS]
# Environment: CORVALIS_BENCH_DIR  where the run keeps its logs (default: a new folder under
#                                  /tmp); the downloaded data is removed at the end.
#              CORVALIS_BENCH_HIDDEN_WRAPPER  a profiler's command to run the hidden start
#                                  (3c, 3d) under, e.g. "heaptrack -o /tmp/qv".
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"

size_mib=256
starts=5
idle_seconds=60
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size_mib=$2; shift ;;
    --starts) starts=$2; shift ;;
    --idle) idle_seconds=$2; shift ;;
    *) echo "usage: $0 [--size MIB] [--starts N] [--idle SECONDS]" >&2; exit 2 ;;
  esac
  shift
done

say() { printf 'bench: %s\n' "$*"; }

if [ "$(id -u)" -ne 0 ]; then
  say "this benchmark needs root (network namespaces for the delayed servers, raw sockets to"
  say "watch the ping replies); nothing was measured"
  exit 0
fi

if [ -z "${CORVALIS_BENCH_LOCKED:-}" ]; then
  bash scripts/install-deps.sh
  bash scripts/build.sh build --target qvclient update-qv applauncher corvalis_userdriver >/dev/null
  say "waiting for the locks of the ports 8443, 26268, 26269 and 1080"
  # The tests' order of the same locks (cmake/CorvalisTest.cmake), so that no two runs deadlock.
  exec env CORVALIS_BENCH_LOCKED=1 flock /tmp/corvalis-test-webport.lock \
    flock /tmp/corvalis-test-tunnelports.lock bash "$0" --size "$size_mib" --starts "$starts" \
    --idle "$idle_seconds"
fi

driver="$here/build/bin/corvalis_userdriver"
qvclient="$here/build/bin/qvclient"
run_dir=${CORVALIS_BENCH_DIR:-$(mktemp -d /tmp/corvalis-bench-program.XXXXXX)}
mkdir -p "$run_dir"
run_dir=$(cd "$run_dir" && pwd)
export CORVALIS_STACK_STATE="$run_dir/stack"
. "$here/scripts/lib/demo-peers.sh"
template="$run_dir/config-template"
seed_config "$template"
export CORVALIS_CONFIG_DIR="$template"
# The program logs every stall of its GUI thread over 100 ms with the event that held it.
export CORVALIS_STALL_LOG=1
bare_port=26269
load_before=$(uptime)

pids=()
qvclient_pid=
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  end_program "$qvclient_pid"
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  demo_peers_cleanup
  wait 2>/dev/null || true
  # The logs stay; the data (three copies of the demo content) goes.
  rm -rf "$run_dir/demo/seeder/content" "$run_dir"/start-*/downloads "$run_dir/bare"
  say "logs: $run_dir"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Figures: NAME VALUE from the driver's "figure: NAME VALUE" lines in the file $1.
figure() { sed -n "s/^figure: $2 //p" "$1" | tail -1; }
# Milliseconds as seconds with two decimals.
seconds() { awk -v ms="$1" 'BEGIN { printf "%.2f", ms / 1000 }'; }
verdict() { if [ "$1" -eq 1 ]; then echo PASS; else echo MISS; fi; }
results=()
result() { results+=("$*"); }
now_ms() { date +%s%3N; }
# The phases of the heartbeat's figure: "NAME FROM TO" (ms since the epoch).
phases=()
phase() { phases+=("$1 $2 $3"); }

start_demo_stack >/dev/null
grep -q '^Peers: ' "$stack_log" || { say "the stack has no namespaces (see $stack_log)"; exit 1; }
say "making and seeding the demo torrent ($size_mib MiB)"
start_demo_peers "$size_mib"
start_headless_display
say "stack, peers and display up; load: $load_before"

# The moments the servers' ping replies reach this host, whichever of the program's
# measurements asked for them.
servers=(198.19.1.2 198.19.2.2 198.19.3.2) # A 40 ms, B 15 ms, C 90 ms (scripts/local-stack.sh)
slowest=198.19.3.2
replies="$run_dir/ping-replies.txt"
/usr/bin/python3 "$here/bench/program/pingwatch.py" "${servers[@]}" >"$replies" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q ready "$replies" && break; sleep 0.1; done
# The first reply from $1 at or after the moment $2 (ms since the epoch).
first_reply() { awk -v a="$1" -v t="$2" '$1 == "reply" && $2 == a && $3 >= t { print $3; exit }' "$replies"; }

# 1. Starts, each in a configuration of its own; the last one goes on to the other figures.
start_env() {
  local dir=$1
  mkdir -p "$dir/data" "$dir/state" "$dir/config" "$dir/home"
  cp -a "$template" "$dir/data/Corvalis"
  export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" \
    XDG_CONFIG_HOME="$dir/config" CORVALIS_CONFIG_DIR="$dir/data/Corvalis"
}

icon_ms=()
for i in $(seq "$starts"); do
  dir="$run_dir/start-$i"
  out="$dir/driver.txt"
  mkdir -p "$dir"
  status=0
  (start_env "$dir"; "$driver" start "$qvclient" "$dir/qvclient-output.txt" --timeout 30) >"$out" 2>&1 || status=$?
  qvclient_pid=$(figure "$out" pid)
  [ -n "$qvclient_pid" ] || { cat "$out"; say "qvclient did not start"; exit 1; }
  if [ $status -ne 0 ]; then cat "$out"; say "start $i did not show its window and tray icon"; exit 1; fi
  icon_ms+=("$(figure "$out" tray-icon-ms)")
  started_at=$(figure "$out" started-at)
  say "start $i: main window after $(figure "$out" main-window-ms) ms," \
    "tray icon embedded after $(figure "$out" tray-icon-ms) ms, drawn after $(figure "$out" tray-icon-drawn-ms) ms"
  if [ "$i" -lt "$starts" ]; then
    end_program "$qvclient_pid"
    qvclient_pid=
    sleep 1
  fi
done
heartbeat="$run_dir/heartbeat.txt"
"$driver" heartbeat --pid "$qvclient_pid" --out "$heartbeat" >"$run_dir/heartbeat-driver.txt" 2>&1 &
heartbeat_pid=$!
pids+=("$heartbeat_pid")
median_icon=$(printf '%s\n' "${icon_ms[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
result "1. start to tray icon embedded: median $(seconds "$median_icon") s of $starts starts" \
  "(each: ${icon_ms[*]} ms); target <= 0.50 s: $(verdict $((median_icon <= 500)))"

# 2. Sign in against the three delayed servers, watching their ping replies arrive.
start_env "$run_dir/start-$starts"
applog="$XDG_STATE_HOME/Corvalis/applog.txt"
out="$run_dir/connect.txt"
if ! "$driver" connect --account "$demo_name" --password "$demo_password" --log "$applog" >"$out" 2>&1; then
  cat "$out"; say "the tunnel did not come up"; exit 1
fi
login=$(figure "$out" login-click)
answered=$(figure "$out" login-answered)
link=$(figure "$out" link-click)
protected=$(figure "$out" protected)
tray=$(figure "$out" tray-connected)
message=$(figure "$out" connection-established-message)
connected=$protected
[ "$message" -ge "$connected" ] || connected=$message
phase "start" "$started_at" "$login"
phase "sign-in" "$login" "$link"
# The built-in client's engine is enabled two seconds after the tunnel is up.
phase "linking-the-built-in-client" "$link" $((connected + 3000))
for a in "${servers[@]}"; do
  r=$(first_reply "$a" "$started_at")
  if [ -n "$r" ]; then
    say "first ping reply from $a: $((r - started_at)) ms after the start, $((r - login)) ms from the Login click"
  else
    say "first ping reply from $a: none"
  fi
done
slow_reply=$(first_reply "$slowest" "$started_at")
say "login: $((answered - login)) ms from the click to the page after the form;" \
  "the wizard's last click (built-in client linked) $((link - login)) ms after the Login click"
say "tunnel: window Protected $((protected - link)) ms, tray icon $((tray - link)) ms," \
  "tray message $((message - link)) ms after the wizard's last click"
if [ -n "$slow_reply" ]; then
  # The tunnel cannot start before the wizard is done: the bound counts from the later of the
  # slowest server's first reply and the wizard's last click.
  from=$slow_reply
  from_what="the slowest server's first ping reply"
  if [ "$link" -gt "$from" ]; then from=$link; from_what="the wizard's last click (the slowest reply came earlier)"; fi
  result "2a. first sign-in: Login click to connected $(seconds $((connected - login))) s, of which the driver's" \
    "wizard step $(seconds $((link - login))) s; the slowest (90 ms) server's first ping reply came" \
    "$(seconds $((slow_reply - started_at))) s after the program's start ($(seconds $((slow_reply - login))) s from the click);" \
    "connected $(seconds $((connected - from))) s after $from_what; goal <= 0.40 s: $(verdict $((connected - from <= 400)))"
else
  result "2a. first sign-in: Login click to connected $(seconds $((connected - login))) s; no ping reply" \
    "from the slowest server was seen; from the wizard's last click $(seconds $((connected - link))) s;" \
    "goal <= 0.40 s + 0.09 s: $(verdict $((connected - link <= 490)))"
fi

# 4a. The download through the program's tunnel (it keeps seeding afterwards, for figure 3).
out="$run_dir/download.txt"
download_from=$(now_ms)
if ! "$driver" add-torrent --torrent "$demo_torrent" --reference "$content_path" \
    --save "$run_dir/start-$starts/downloads" --log "$applog" >"$out" 2>&1; then
  cat "$out"; say "the download through the program's tunnel did not complete"; exit 1
fi
program_ms=$(figure "$out" download-ms)
phase "download" "$download_from" "$(now_ms)"
say "program: $size_mib MiB in $(seconds "$program_ms") s, data checked"

# 3. Idle with the tunnel up and the torrent seeding.
tunnel_args=$(ps -o args= --ppid "$qvclient_pid" | grep -m1 '\bssh\b' || true)
tunnel_pid=$(ps -o pid=,args= --ppid "$qvclient_pid" | awk '/ssh/ { print $1; exit }')
server=$(grep -oE '198\.19\.[0-9]+\.[0-9]+' <<<"$tunnel_args" | head -1 || true)
say "tunnel process: ${tunnel_args:-none found}"
cpu_ticks() { local s; s=$(cat "/proc/$1/stat"); s=${s##*) }; awk '{ print $12 + $13 }' <<<"$s"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)
say "idle for $idle_seconds s"
sleep 5 # the download's last writes and the completion's message settle
# The heartbeat's pings would be the idle program's main work: they pause meanwhile.
kill -STOP "$heartbeat_pid" 2>/dev/null || true
ticks0=$(cpu_ticks "$qvclient_pid")
tunnel_ticks0=$( [ -n "$tunnel_pid" ] && cpu_ticks "$tunnel_pid" || echo 0)
rss_max=0
for _ in $(seq "$idle_seconds"); do
  sleep 1
  r=$(rss_kib "$qvclient_pid")
  [ "$r" -gt "$rss_max" ] && rss_max=$r
done
ticks1=$(cpu_ticks "$qvclient_pid")
tunnel_ticks1=$( [ -n "$tunnel_pid" ] && cpu_ticks "$tunnel_pid" || echo 0)
rss_end=$(rss_kib "$qvclient_pid")
kill -CONT "$heartbeat_pid" 2>/dev/null || true
cpu=$(awk -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
tunnel_cpu=$(awk -v t=$((tunnel_ticks1 - tunnel_ticks0)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
rss_mb=$(awk -v k="$rss_max" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }')
# Where the resident memory lies: anonymous (the program's own heap), file-backed (shared
# libraries and fonts, and the torrent's data, which the engine maps to read and write it).
status_kib() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }
data_file="$run_dir/start-$starts/downloads/$(basename "$content_path")"
data_kib=$(awk -v f="$data_file" '/^[0-9a-f]+-[0-9a-f]+ / { m = (index($0, f) > 0) } m && $1 == "Rss:" { s += $2 } END { print s + 0 }' \
  "/proc/$qvclient_pid/smaps")
mib() { echo $(($1 / 1024)); }
say "resident at the end: $(mib "$rss_end") MiB: anonymous $(mib "$(status_kib "$qvclient_pid" RssAnon)") MiB," \
  "file-backed $(mib "$(status_kib "$qvclient_pid" RssFile)") MiB (of it the torrent's mapped data $(mib "$data_kib") MiB)," \
  "shared memory $(mib "$(status_kib "$qvclient_pid" RssShmem)") MiB"
# Proportional and unique set sizes; the torrents' mapped pages are the engine's view of the
# user's files, not the program's own memory. Sets own_kib (resident without those pages),
# anon_kib, pss_kib and uss_kib for the process $1.
memory_figures() {
  local pid=$1 rss data
  rss=$(rss_kib "$pid")
  # Every torrent's data in the downloads folder (the demo's and the recovery step's).
  data=$(awk -v f="$(dirname "$data_file")/" '/^[0-9a-f]+-[0-9a-f]+ / { m = (index($0, f) > 0) } m && $1 == "Rss:" { s += $2 } END { print s + 0 }' \
    "/proc/$pid/smaps")
  pss_kib=$(rollup_kib "$pid" Pss)
  uss_kib=$(( $(rollup_kib "$pid" Private_Clean) + $(rollup_kib "$pid" Private_Dirty) ))
  anon_kib=$(status_kib "$pid" RssAnon)
  own_kib=$((rss - data))
}
rollup_kib() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/smaps_rollup"; }
memory_figures "$qvclient_pid"
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }'; }
result "3a. idle $idle_seconds s, tunnel up, seeding, window shown: resident without the torrent's mapped data" \
  "$(mb "$own_kib") MB, goal <= 64 MB: $(verdict $((own_kib * 1024 <= 64000000)));" \
  "anonymous $(mb "$anon_kib") MB, goal <= 24 MB: $(verdict $((anon_kib * 1024 <= 24000000)));" \
  "PSS $(mb "$pss_kib") MB, USS $(mb "$uss_kib") MB, VmRSS $rss_mb MB at most (reported)"
result "3b. idle CPU, window shown: $cpu % (utime+stime over $idle_seconds s; the goal is for a hidden" \
  "window, 3d); the tunnel's ssh process apart: $tunnel_cpu %"

# 2b. The returning user: log out, sign in again; no wizard this time.
out="$run_dir/reconnect.txt"
reconnect_from=$(date +%s%3N)
if "$driver" reconnect --account "$demo_name" --password "$demo_password" --log "$applog" >"$out" 2>&1; then
  login=$(figure "$out" login-click)
  protected=$(figure "$out" protected)
  message=$(figure "$out" connection-established-message)
  connected=$protected
  [ "$message" -ge "$connected" ] || connected=$message
  slow_reply=$(first_reply "$slowest" "$reconnect_from")
  say "sign-in again: window Protected $((protected - login)) ms, tray icon" \
    "$(($(figure "$out" tray-connected) - login)) ms, tray message $((message - login)) ms after the Login click;" \
    "slowest server's first ping reply since the logout: $([ -n "$slow_reply" ] && echo "$((slow_reply - login)) ms from the click" || echo none)"
  from=$login
  from_what="the Login click"
  if [ -n "$slow_reply" ] && [ "$slow_reply" -gt "$from" ]; then from=$slow_reply; from_what="the slowest server's first ping reply"; fi
  phase "logout-and-sign-in-again" "$reconnect_from" $((connected + 3000))
  result "2b. sign-in again (wizard done): Login click to connected $(seconds $((connected - login))) s;" \
    "connected $(seconds $((connected - from))) s after $from_what; goal <= 0.30 s: $(verdict $((connected - from <= 300)))"
else
  cat "$out"
  result "2b. sign-in again (wizard done): FAILED (see $out)"
fi

# 5. The tunnel's ssh dies under a download (a torrent the seeder serves slowly, so that it is
#    under way), its server still up.
add_demo_torrent corvalis-recovery.bin 64 $((2 * 1048576))
out="$run_dir/recover.txt"
recover_from=$(now_ms)
if "$driver" recover --torrent "$extra_torrent" --reference "$extra_content" --save "$run_dir/start-$starts/downloads" \
    --log "$applog" --pid "$qvclient_pid" --timeout 120 >"$out" 2>&1; then
  killed=$(figure "$out" ssh-killed)
  reconnecting=$(figure "$out" reconnecting)
  protected=$(figure "$out" protected)
  first_byte=$(figure "$out" first-byte)
  phase "tunnel-recovery" "$recover_from" "$(now_ms)"
  say "recovery: Reconnecting shown ${reconnecting:+$((reconnecting - killed)) ms}${reconnecting:-never}" \
    "after the ssh's death"
  result "5. the tunnel's ssh killed under a download, its server up: Protected again after" \
    "$(seconds $((protected - killed))) s, target <= 3.00 s: $(verdict $((protected - killed <= 3000)));" \
    "the download's next byte $(seconds $((first_byte - killed))) s after the death" \
    "($(seconds $((first_byte - protected))) s after Protected), target <= 5.00 s: $(verdict $((first_byte - killed <= 5000)))"
else
  cat "$out"
  result "5. recovery after the tunnel's ssh died: FAILED (see $out)"
fi

out="$run_dir/exit.txt"
"$driver" exit >"$out" 2>&1 || { cat "$out"; say "Exit from the tray menu failed; ending qvclient"; }
# Ended is ended: a process that nobody has reaped yet (its parent, the driver that started
# it, is gone) still answers kill -0 as a zombie until the system reaps it.
running() {
  local state
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
for _ in $(seq 3000); do running "$qvclient_pid" || break; sleep 0.01; done
exit_end=$(now_ms)
exit_click=$(figure "$out" exit-click)
end_program "$qvclient_pid"
qvclient_pid=
if [ -n "$exit_click" ]; then
  phase "exit" "$exit_click" "$exit_end"
  result "7. exit: the user's last input to the process's end $(seconds $((exit_end - exit_click))) s" \
    "(with the demo torrents; 500 torrents are not loaded here), goal <= 1.00 s: $(verdict $((exit_end - exit_click <= 1000)))"
fi

# 3c/3d. The window never shown: the login item's start (--hidden) of the same signed-in
# configuration, which connects and seeds the demo torrent by itself.
# The next start empties the log: the stalls it named are kept.
cp "$applog" "$run_dir/applog-main.txt" 2>/dev/null || true
# The recovery step's torrent, served slowly, would still be downloading: it is left out, so
# that the program idles as it seeds the demo torrent.
rm -f "$HOME/Corvalis/$(basename "$extra_torrent")"
hidden_out="$run_dir/hidden-output.txt"
# CORVALIS_BENCH_HIDDEN_WRAPPER (a profiler's command, say "heaptrack -o FILE") runs this
# start under it; its figures then describe the profiled program.
# shellcheck disable=SC2086
setsid ${CORVALIS_BENCH_HIDDEN_WRAPPER:-} "$qvclient" --hidden </dev/null >"$hidden_out" 2>&1 &
hidden_pid=$!
pids+=("$hidden_pid")
if [ -n "${CORVALIS_BENCH_HIDDEN_WRAPPER:-}" ]; then
  for _ in $(seq 100); do
    p=$(pgrep -n -x qvclient) && { hidden_pid=$p; break; }
    sleep 0.1
  done
fi
qvclient_pid=$hidden_pid
protected_hidden=0
for _ in $(seq 300); do
  grep -q 'Tray tooltip: Protected through' "$applog" 2>/dev/null && { protected_hidden=1; break; }
  sleep 0.1
done
if [ "$protected_hidden" -eq 1 ]; then
  sleep 5 # the check of the torrent's data and the first announces settle
  ticks0=$(cpu_ticks "$hidden_pid")
  sleep "$idle_seconds"
  ticks1=$(cpu_ticks "$hidden_pid")
  memory_figures "$hidden_pid"
  cpu=$(awk -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
  result "3c. idle $idle_seconds s, tunnel up, seeding, window never shown: resident without the torrent's" \
    "mapped data $(mb "$own_kib") MB, goal <= 56 MB: $(verdict $((own_kib * 1024 <= 56000000)));" \
    "anonymous $(mb "$anon_kib") MB, goal <= 16 MB: $(verdict $((anon_kib * 1024 <= 16000000)));" \
    "PSS $(mb "$pss_kib") MB, USS $(mb "$uss_kib") MB (reported)"
  result "3d. idle CPU, window never shown: $cpu % (utime+stime over $idle_seconds s), goal <= 0.2 %:" \
    "$(verdict "$(awk -v c="$cpu" 'BEGIN { print (c <= 0.2) ? 1 : 0 }')")"
else
  cat "$hidden_out"
  result "3c. window never shown: FAILED (no \"Protected\" in $applog within 30 s)"
fi
end_program "$hidden_pid"
qvclient_pid=

# 6. The heartbeat's file is written once the program is gone.
for _ in $(seq 100); do kill -0 "$heartbeat_pid" 2>/dev/null || break; sleep 0.1; done
if [ -s "$heartbeat" ]; then
  for p in "${phases[@]}"; do
    read -r name from to <<<"$p"
    # The longest answer of the pings sent in the phase; a ping never answered while the
    # program lived counts from its sending to the phase's end (at the exit, the window is
    # gone before the process: only answers count there).
    worst=$(awk -v a="$from" -v b="$to" -v last="$([ "$name" = exit ] && echo 1 || echo 0)" \
      '$1 == "beat" && $2 >= a && $2 <= b && ($3 >= 0 || !last) {
        w = ($3 >= 0) ? $3 / 1000 : b - $2; if (w > m) m = w; n++ }
      END { printf "%d %d", m, n }' "$heartbeat")
    read -r worst_ms beats <<<"$worst"
    if [ "$name" = exit ] && [ "$beats" -eq 0 ]; then
      result "6. longest GUI-thread stall in phase exit: no ping fell between the click and the window's end"
      continue
    fi
    result "6. longest GUI-thread stall in phase $name: $worst_ms ms over $beats pings," \
      "goal < 50 ms: $(verdict $((beats > 0 && worst_ms < 50)))"
  done
else
  result "6. GUI-thread stalls: no heartbeat recorded (see $run_dir/heartbeat-driver.txt)"
fi
result "6. longest GUI-thread stall while adding 500 torrents at once and at a server switch: not measured by this run"

# 4b. The same torrent by the reference client through a bare ssh forward to the same server.
[ -n "$server" ] || { say "the program's tunnel server is unknown"; exit 1; }
ca=$("$here/localservice/service" --state "$CORVALIS_STACK_STATE/service" ca-path)
reply=$(curl -sS --cacert "$ca" --data-urlencode "login=$demo_name" \
  --data-urlencode "password=$(printf '%s' "$demo_password" | md5sum | cut -d' ' -f1)" \
  --data-urlencode appID=2 "https://127.0.0.1:8443/api/index.php?mod=login2")
ssh_login=$(sed -n 's/.*<sshlogin>\([^<]*\)<\/sshlogin>.*/\1/p' <<<"$reply")
ssh_password=$(sed -n 's/.*<sshpwd>\([^<]*\)<\/sshpwd>.*/\1/p' <<<"$reply")
[ -n "$ssh_login" ] && [ -n "$ssh_password" ] || { say "the service gave no SSH login"; exit 1; }
(umask 077 && printf '%s\n' "$ssh_password" >"$run_dir/ssh-password" \
  && printf '#!/bin/sh\ncat %q\n' "$run_dir/ssh-password" >"$run_dir/askpass" && chmod 0700 "$run_dir/askpass")
ssh_started=$(date +%s%3N)
SSH_ASKPASS="$run_dir/askpass" SSH_ASKPASS_REQUIRE=force setsid /usr/bin/ssh -N \
  -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no -o PubkeyAuthentication=no \
  -o ExitOnForwardFailure=yes -L "127.0.0.1:$bare_port:$server:1080" -p 2222 -l "$ssh_login" "$server" \
  </dev/null >"$run_dir/bare-ssh.txt" 2>&1 &
pids+=($!)
for _ in $(seq 1000); do (exec 3<>"/dev/tcp/127.0.0.1/$bare_port") 2>/dev/null && break; sleep 0.01; done
say "bare ssh -L forward accepts $(($(date +%s%3N) - ssh_started)) ms after starting ssh"
out="$run_dir/bare.txt"
/usr/bin/python3 tests/support/torrentpeer.py fetch --torrent "$demo_torrent" --save "$run_dir/bare" \
  --proxy "127.0.0.1:$bare_port" --user "$ssh_login" --password "$ssh_password" >"$out" 2>&1 \
  || { cat "$out" "$run_dir/bare-ssh.txt"; say "the download through the bare forward failed"; exit 1; }
bare_ms=$(awk '$1 == "done" { printf "%d", $2 * 1000 }' "$out")
cmp -s "$content_path" "$run_dir/bare/$(basename "$content_path")" \
  || { say "the bare forward's download differs from the seeder's copy"; exit 1; }
say "bare ssh -L forward to $server: $size_mib MiB in $(seconds "$bare_ms") s, data checked"
ratio=$(awk -v p="$program_ms" -v b="$bare_ms" 'BEGIN { printf "%.2f", b / p }')
result "4. download of $size_mib MiB through $server: program $(seconds "$program_ms") s" \
  "($(awk -v p="$program_ms" -v m="$size_mib" 'BEGIN { printf "%.1f", m * 1000 / p }') MiB/s)," \
  "bare ssh -L forward with the reference client $(seconds "$bare_ms") s" \
  "($(awk -v b="$bare_ms" -v m="$size_mib" 'BEGIN { printf "%.1f", m * 1000 / b }') MiB/s):" \
  "${ratio}x; target >= 0.80x: $(verdict "$(awk -v r="$ratio" 'BEGIN { print (r >= 0.8) ? 1 : 0 }')")"

grep -h 'Event loop stalled' "$run_dir/applog-main.txt" "$applog" 2>/dev/null | sed 's/^/bench: program log: /' || true

echo
echo "Corvalis program benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores"
echo "load before: $load_before"
echo "load after:  $(uptime)"
printf '%s\n' "${results[@]}" | sort -V
