#!/usr/bin/env bash
# Corvalis's main job on this machine: installs what is missing, builds, brings up the local
# service stack (the web interface and three tunnel servers behind different delays), a tracker
# and a seeder of a demo torrent in the peers' namespace, which only the tunnel servers reach,
# and starts qvclient. Before the window appears it prints the demo account, the demo .torrent
# file and its magnet link.
#
# With a display the user takes it from there: sign in, link the built-in client, add the
# torrent. Without one (or with --headless) the same steps run by themselves under Xvfb with a
# tray host, as a user would do them (corvalis_userdriver types and clicks through the X
# server), in a configuration of their own; the script prints each step, the download's
# progress and the hash check, saves a picture of every page, and ends with 0 only when the
# download completed through the tunnel.
#
# Ctrl-C, or Exit in the program's tray menu, stops everything the script started.
#
# Usage: scripts/run.sh [--headless] [--size MIB]
# Environment: CORVALIS_RUN_DIR  where a headless run keeps its files (default: a new folder
#                                under ~/.local/state/corvalis-runs)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

headless=0
size_mib=64
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --size) size_mib=$2; shift ;;
    *) echo "usage: $0 [--headless] [--size MIB]" >&2; exit 2 ;;
  esac
  shift
done
[ -n "${DISPLAY:-}" ] || headless=1

say() { printf 'run: %s\n' "$*"; }

bash scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$here/.cache/ccache}
bash scripts/build.sh build --target qvclient update-qv applauncher corvalis_userdriver

state_root="${XDG_STATE_HOME:-$HOME/.local/state}"
if [ $headless -eq 1 ]; then
  # A configuration of its own: the login form shows, and nothing of an earlier run (or of
  # the user's own account) comes back.
  run_dir=${CORVALIS_RUN_DIR:-$state_root/corvalis-runs/$(date +%Y%m%d-%H%M%S)}
  mkdir -p "$run_dir"
  run_dir=$(cd "$run_dir" && pwd)
  export XDG_DATA_HOME="$run_dir/data" XDG_STATE_HOME="$run_dir/state" XDG_CONFIG_HOME="$run_dir/config"
  mkdir -p "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME"
  export CORVALIS_STACK_STATE="$state_root/corvalis-local-stack"
else
  run_dir="$state_root/corvalis-demo"
  mkdir -p "$run_dir"
fi

. "$here/scripts/lib/demo-peers.sh"
config="${XDG_DATA_HOME:-$HOME/.local/share}/Corvalis"
seed_config "$config"
export CORVALIS_CONFIG_DIR="$config"

pids=()
qvclient_pid=
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  end_program "$qvclient_pid"
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  demo_peers_cleanup
  wait 2>/dev/null || true
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_demo_stack
start_demo_peers "$size_mib"

echo
echo "Demo account:  ${demo_name:-(none)} / ${demo_password:-(none)}"
echo "Demo torrent:  $demo_torrent"
echo "Magnet link:   $magnet"
echo "Seeded from:   $peers_address:$seeder_port (tracker $announce)"
echo

[ $headless -eq 0 ] || start_headless_display

qvclient_status=0
if [ $headless -eq 0 ]; then
  say "starting qvclient: sign in as ${demo_name:-your account}, link the built-in client and add the demo torrent"
  "$here/build/bin/qvclient" &
  qvclient_pid=$!
  wait "$qvclient_pid" || qvclient_status=$?
  exit $qvclient_status
fi

say "starting qvclient on display $DISPLAY; its files are in $run_dir"
# A home of its own too: the built-in client keeps its torrents in the home folder.
export HOME="$run_dir/home"
mkdir -p "$HOME"
"$here/build/bin/qvclient" >"$run_dir/qvclient-output.txt" 2>&1 &
qvclient_pid=$!
driver_status=0
"$here/build/bin/corvalis_userdriver" main-job --account "$demo_name" --password "$demo_password" \
  --torrent "$demo_torrent" --reference "$content_path" --save "$run_dir/downloads" \
  --screenshots "$run_dir/screenshots" --log "$XDG_STATE_HOME/Corvalis/applog.txt" --exit \
  || driver_status=$?
for _ in $(seq 300); do kill -0 "$qvclient_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$qvclient_pid" 2>/dev/null; then
  say "qvclient did not end after Exit"
  driver_status=1
else
  wait "$qvclient_pid" || qvclient_status=$?
  say "qvclient ended with exit code $qvclient_status"
fi
say "screenshots: $run_dir/screenshots"
# What the tracker told the built-in client about the address the swarm sees it at.
swarm=$(grep -h 'The swarm sees this machine at' "$XDG_STATE_HOME/Corvalis/applog.txt" 2>/dev/null | tail -1 || true)
[ -z "$swarm" ] || say "the swarm sees this machine at ${swarm##*The swarm sees this machine at }"
if [ $driver_status -eq 0 ] && [ $qvclient_status -eq 0 ]; then
  say "the demo torrent downloaded completely through the tunnel, and its data is right"
  exit 0
fi
say "the main job did not complete (see above)"
exit 1
