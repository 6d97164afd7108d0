# Sourced by scripts/run.sh and bench/program/run.sh: brings up the local service stack and,
# behind its tunnel servers, a tracker and a seeder of a demo torrent.
#
# The caller sets `here` (the repository), `run_dir` (where the demo's files go) and
# CORVALIS_CONFIG_DIR / CORVALIS_STACK_STATE as it wants them, defines `say`, keeps a `pids`
# array of what it must end, and calls demo_peers_cleanup from its exit trap. Then:
#   start_demo_stack                the stack; sets demo_name, demo_password, stack_log
#   start_demo_peers SIZE_MIB       the seeder (its content made) and the tracker; sets
#                                   peers_address, info_hash, demo_torrent, content_path,
#                                   magnet, announce, seeder_port
#   add_demo_torrent NAME MIB RATE  one more torrent of NAME, seeded at most RATE bytes a second
#                                   (0: unlimited), which the tracker serves as any; sets
#                                   extra_torrent and extra_content
# They end the script (exit 1) on a failure they cannot go past.
#   seed_config DIR                 the settings templates into DIR where a file is missing
#   end_program PID                 ends a started qvclient and whatever it left running

seeder_started=0

demo_peers_cleanup() {
  if [ $seeder_started -eq 1 ] && [ -n "${SEEDER[1]:-}" ]; then
    echo quit >&"${SEEDER[1]}" 2>/dev/null || true
  fi
  bash "$here/scripts/local-stack.sh" stop >/dev/null 2>&1 || true
}

seed_config() {
  local dir=$1 f
  mkdir -p "$dir"
  for f in user.conf app.conf clients.conf; do
    if [ ! -e "$dir/$f" ]; then
      install -m 0600 "$here/resources/config/$f" "$dir/$f"
    fi
  done
}

# qvclient ends on SIGTERM as on Exit, closing its tunnel; after a bounded wait whatever it
# left running (the tunnel's ssh) goes with it. Call it while the stack still runs.
end_program() {
  local pid=$1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  pkill -KILL -P "$pid" 2>/dev/null || true
  kill -KILL "$pid" 2>/dev/null || true
}

start_demo_stack() {
  stack_log="$run_dir/local-stack.txt"
  if ! bash "$here/scripts/local-stack.sh" start 2>&1 | tee "$stack_log"; then
    say "the local service stack is incomplete (see above)"
  fi
  local demo_line
  demo_line=$(grep '^Demo account: ' "$stack_log" | tail -1 || true)
  demo_name=$(sed -E 's/^Demo account: (.*) \/ (.*)$/\1/' <<<"$demo_line")
  demo_password=$(sed -E 's/^Demo account: (.*) \/ (.*)$/\2/' <<<"$demo_line")
}

seeder_says() {
  local line
  if ! read -r -t 300 -u "${SEEDER[0]}" line; then
    say "the seeder did not answer (see $demo_dir/seeder.log)"; exit 1
  fi
  printf '%s\n' "$line"
}

start_demo_peers() {
  local size_mib=$1
  # The peers: in the peers' namespace behind the tunnel servers when the stack has one (root);
  # otherwise on loopback, where the tunnel servers' proxies reach them too.
  local seeder_listen
  if grep -q '^Peers: ' "$stack_log"; then
    peers_address=198.19.100.1
    seeder_listen=$peers_address
    in_peers=(bash "$here/scripts/local-stack.sh" in-peers)
  else
    say "no network namespaces (they need root): the tracker and the seeder run on loopback"
    peers_address=127.0.0.1
    seeder_listen=127.0.0.1
    in_peers=()
  fi
  local tracker_port=6969
  seeder_port=6881
  demo_dir="$run_dir/demo"
  rm -rf "$demo_dir"
  mkdir -p "$demo_dir/tracker"
  chmod 0755 "$run_dir" "$demo_dir" "$demo_dir/tracker"

  # The seeder generates the demo content and its .torrent, then seeds it once the tracker
  # lists it. Commands and answers go line by line through its standard input and output.
  coproc SEEDER { "${in_peers[@]}" /usr/bin/python3 "$here/tests/support/torrentpeer.py" seed \
    --dir "$demo_dir/seeder" --listen "$seeder_listen:$seeder_port" 2>"$demo_dir/seeder.log"; }
  seeder_started=1
  pids+=("$SEEDER_PID")
  [ "$(seeder_says)" = ready ] || { say "the seeder did not start"; exit 1; }
  say "making the demo content ($size_mib MiB)"
  local demo_file_name="corvalis-demo-$size_mib-MiB.bin" made torrent_path
  # By address, not by the name the servers know the peers by: the engine takes a tracker's
  # word on the address it sees only from a tracker whose address it knows, and a name goes
  # to the proxy to resolve.
  announce="http://$peers_address:$tracker_port/announce"
  echo "make $(printf '%s' "$demo_file_name" | od -An -tx1 | tr -d ' \n') $((size_mib * 1048576)) 1 256 $announce" >&"${SEEDER[1]}"
  read -r made info_hash torrent_path content_path <<<"$(seeder_says)"
  [ "$made" = made ] || { say "the seeder could not make the demo torrent"; exit 1; }

  # The stand-in's tracker tells each client the address its announce came from, as public
  # trackers do: the program shows it ("Peers see you as ...") and checks it against the exit
  # address the server list publishes. It answers before the seeder's first announce.
  "${in_peers[@]}" "$here/localservice/service" tracker --address "$peers_address" --port "$tracker_port" \
    --daemon --pid-file "$demo_dir/tracker/pid" --log-file "$demo_dir/tracker.log" >/dev/null \
    || { say "the tracker did not start (see $demo_dir/tracker.log)"; exit 1; }
  pids+=("$(cat "$demo_dir/tracker/pid")")
  echo "seed $torrent_path" >&"${SEEDER[1]}"
  local seeding
  seeding=$(seeder_says)
  [ "${seeding%% *}" = seeding ] || { say "the seeder could not seed: $seeding"; exit 1; }

  demo_torrent="$run_dir/corvalis-demo-${info_hash:0:8}.torrent"
  cp "$torrent_path" "$demo_torrent"
  magnet="magnet:?xt=urn:btih:$info_hash&dn=$demo_file_name&tr=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$announce")"
}

add_demo_torrent() {
  local name=$1 size_mib=$2 rate=$3 made hash answer
  echo "make $(printf '%s' "$name" | od -An -tx1 | tr -d ' \n') $((size_mib * 1048576)) 1 256 $announce" >&"${SEEDER[1]}"
  read -r made hash extra_torrent extra_content <<<"$(seeder_says)"
  [ "$made" = made ] || { say "the seeder could not make $name"; exit 1; }
  echo "seed $extra_torrent" >&"${SEEDER[1]}"
  answer=$(seeder_says)
  [ "${answer%% *}" = seeding ] || { say "the seeder could not seed $name: $answer"; exit 1; }
  if [ "$rate" -gt 0 ]; then
    echo "limit $hash $rate" >&"${SEEDER[1]}"
    answer=$(seeder_says)
    [ "${answer%% *}" = limited ] || { say "the seeder could not limit $name: $answer"; exit 1; }
  fi
}

# An X display of its own (Xvfb) with a tray host, as the headless runs use; exports DISPLAY.
start_headless_display() {
  local display=:77
  while [ -e "/tmp/.X11-unix/X${display#:}" ] || [ -e "/tmp/.X${display#:}-lock" ]; do
    display=":$(( ${display#:} + 1 ))"
  done
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
  export DISPLAY=$display
  # No session bus: Qt shows the tray icon in the tray host and its messages in its own balloon.
  unset DBUS_SESSION_BUS_ADDRESS
  trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}
