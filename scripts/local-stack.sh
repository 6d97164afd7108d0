#!/usr/bin/env bash
# The local stand-in of the Corvalis service:
#   the web interface on https://127.0.0.1:8443 (localservice/service serve), with its own CA;
#   three tunnel servers, each sshd on port 2222 with password login for the service's SSH
#   accounts and a SOCKS5 proxy on port 1080 accepting their SSH login and password
#   (localservice/service tunnel-server; needs root).
#
# As root, every tunnel server lives in a network namespace of its own, joined to this host
# by a veth pair, and answers ping after its own delay, so that the program's automatic choice
# has a real fastest server:
#   server  namespace  address      ping    host side of the pair
#   A       cvsXXXX-a  198.19.1.2   40 ms   cvsXXXX-a  198.19.1.1/24
#   B       cvsXXXX-b  198.19.2.2   15 ms   cvsXXXX-b  198.19.2.1/24
#   C       cvsXXXX-c  198.19.3.2   90 ms   cvsXXXX-c  198.19.3.1/24
# (XXXX: from the state folder's path, since namespace names are machine-wide. The kernel has
# no netem: each server's namespace ignores echo requests in the kernel and
# localservice/service echo-responder answers them after the delay). Behind the servers, the
# namespace cvsXXXX-peers holds the address 198.19.100.1 (the name peers.corvalis.test inside
# the servers' namespaces) for the tracker and the seeders: each server reaches it through a
# veth pair of its own (198.19.11-13.0/24), and this host does not: its route for the whole
# 198.19.0.0/16 (a benchmarking range no network uses) is "unreachable", apart from the three
# links above, so nothing sent into the stack's range ever leaves the machine. Programs of the
# peers run there through "local-stack.sh in-peers PROGRAM ARGS..."; stop ends them.
#
# Without root the tunnel servers run on 127.0.0.2, 127.0.0.3 and 127.0.0.4 through sudo,
# without namespaces, delays or peers; start says so.
#
# start also writes the server list into user.conf and the CA certificate as service-ca.pem
# in the program's configuration folder (created from resources/config when missing; the
# account in user.conf stays), creates a demo account on the first start, and prints it at
# every start as "Demo account: NAME / PASSWORD".
#
# Usage: local-stack.sh start|stop|status
#        local-stack.sh in-peers PROGRAM [ARGS...]   (runs it in the peers' namespace, as root)
# Environment: CORVALIS_STACK_STATE  state folder (default ~/.local/state/corvalis-local-stack)
#              CORVALIS_CONFIG_DIR   configuration folder (default: the one qvclient uses)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
service="$here/localservice/service"
state=$(realpath -m "${CORVALIS_STACK_STATE:-${XDG_STATE_HOME:-$HOME/.local/state}/corvalis-local-stack}")
service_state="$state/service"

web_address=127.0.0.1
web_port=8443
ssh_port=2222
socks_port=1080
server_keys=(a b c)
server_names=("Local server A" "Local server B" "Local server C")
# Not in address order: a program that takes the first or the last server is not the fastest.
server_delays_ms=(40 15 90)
loopback_addresses=(127.0.0.2 127.0.0.3 127.0.0.4)

stack_range=198.19.0.0/16 # test support takes its namespaces' addresses from 198.18.0.0/16
# Namespace names are global: each state folder's stack has names of its own.
netns_prefix="cvs$(printf '%s' "$state" | md5sum | cut -c1-4)"
peers_netns="$netns_prefix-peers"
peers_address=198.19.100.1
peers_host_name=peers.corvalis.test

problems=()

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo -- "$@"
  else
    echo "local stack: '$(basename "$1") ${*:2}' needs root, and sudo is missing" >&2
    return 1
  fi
}

# Where tunnel server number $1 lives: "namespaces" (as root) or "loopback".
network_mode() {
  cat "$state/network" 2>/dev/null || echo loopback
}

server_netns() { echo "$netns_prefix-${server_keys[$1]}"; }
# The pair between this host and server $1: 198.19.<n>.1 here, .2 in the server's namespace.
server_subnet() { echo "198.19.$(($1 + 1))"; }
# The pair between server $1 and the peers: 198.19.<n>.1 at the server, .2 at the peers.
peers_link_subnet() { echo "198.19.$(($1 + 11))"; }

server_address() {
  if [ "$(network_mode)" = namespaces ]; then
    echo "$(server_subnet "$1").2"
  else
    echo "${loopback_addresses[$1]}"
  fi
}

# Runs a command (as root) where tunnel server number $1 lives.
in_server_net() {
  local index=$1
  shift
  if [ "$(network_mode)" = namespaces ]; then
    as_root ip netns exec "$(server_netns "$index")" "$@"
  else
    as_root "$@"
  fi
}

# Runs a command (as root) in the peers' namespace.
in_peers_net() {
  if ! netns_exists "$peers_netns"; then
    echo "local stack: no peers namespace (it needs root and a started stack)" >&2
    return 1
  fi
  as_root ip netns exec "$peers_netns" "$@"
}

netns_exists() { [ -e "/run/netns/$1" ]; }

# The stack's namespaces that exist now.
stack_namespaces() {
  local i
  for i in "${!server_keys[@]}"; do
    netns_exists "$(server_netns "$i")" && server_netns "$i"
  done
  if netns_exists "$peers_netns"; then echo "$peers_netns"; fi
}

network_is_up() {
  local i
  netns_exists "$peers_netns" || return 1
  for i in "${!server_keys[@]}"; do
    netns_exists "$(server_netns "$i")" && ip link show "$(server_netns "$i")" >/dev/null 2>&1 || return 1
  done
  [ -n "$(ip -4 route show type unreachable "$stack_range")" ]
}

# No IPv6 on the stack's links: its neighbour discovery would be traffic nobody asked for.
disable_ipv6() {
  local netns=$1 name
  [ -d /proc/sys/net/ipv6 ] || return 0
  for name in "${@:2}"; do
    ip netns exec "$netns" sysctl -qw "net.ipv6.conf.$name.disable_ipv6=1"
  done
}

# A namespace with its loopback up, without IPv6, and names only the stack's own.
make_netns() {
  local netns=$1
  ip netns add "$netns"
  disable_ipv6 "$netns" all default
  ip -n "$netns" link set lo up
  mkdir -p "/etc/netns/$netns"
  printf '127.0.0.1 localhost\n%s %s\n' "$peers_address" "$peers_host_name" > "/etc/netns/$netns/hosts"
}

# Builds the namespaces, pairs and routes of the table above (root).
build_network() {
  local i netns subnet link
  make_netns "$peers_netns"
  # The servers' links end in one bridge, which holds the peers' address: whatever link a
  # connection comes in by, it arrives on the device that has the address, as on a real host.
  # (A peer such as a torrent engine binds its listener to the device of its address; on the
  # loopback device it would never hear the servers.)
  ip -n "$peers_netns" link add peers type bridge
  ip -n "$peers_netns" link set peers up
  ip -n "$peers_netns" address add "$peers_address/32" dev peers
  for i in "${!server_keys[@]}"; do
    netns=$(server_netns "$i")
    subnet=$(server_subnet "$i")
    link=$(peers_link_subnet "$i")
    make_netns "$netns"
    # The kernel stays silent; the echo responder answers after the server's delay.
    ip netns exec "$netns" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
    ip link add "$netns" type veth peer name host0 netns "$netns"
    if [ -d /proc/sys/net/ipv6 ]; then sysctl -qw "net.ipv6.conf.$netns.disable_ipv6=1"; fi
    ip address add "$subnet.1/24" dev "$netns"
    ip link set "$netns" up
    ip -n "$netns" address add "$subnet.2/24" dev host0
    ip -n "$netns" link set host0 up
    ip -n "$netns" link add peers0 type veth peer name "server-${server_keys[$i]}" netns "$peers_netns"
    ip -n "$netns" address add "$link.1/24" dev peers0
    ip -n "$netns" link set peers0 up
    ip -n "$peers_netns" link set "server-${server_keys[$i]}" master peers
    ip -n "$peers_netns" address add "$link.2/24" dev peers
    ip -n "$peers_netns" link set "server-${server_keys[$i]}" up
    ip -n "$netns" route add "$peers_address/32" via "$link.2"
  done
  ip route add unreachable "$stack_range"
}

# The pids of every process in the stack's namespaces.
network_pids() {
  local netns
  for netns in $(stack_namespaces); do as_root ip netns pids "$netns"; done
}

# Ends every process in the stack's namespaces (the tunnel servers, their responders, and
# whatever in-peers started), then removes the namespaces, pairs, route and files (as root).
remove_network() {
  local netns pids
  mapfile -t pids < <(network_pids)
  if [ ${#pids[@]} -gt 0 ]; then
    as_root kill "${pids[@]}" 2>/dev/null || true
    for _ in $(seq 50); do
      mapfile -t pids < <(network_pids)
      [ ${#pids[@]} -gt 0 ] || break
      sleep 0.1
    done
    [ ${#pids[@]} -eq 0 ] || as_root kill -KILL "${pids[@]}" 2>/dev/null || true
  fi
  for netns in $(stack_namespaces); do
    # The host's end first: deleting a namespace takes its links away only in the background.
    if [ "$netns" != "$peers_netns" ] && ip link show "$netns" >/dev/null 2>&1; then
      as_root ip link delete "$netns"
    fi
    as_root ip netns delete "$netns"
    as_root rm -rf "/etc/netns/$netns"
  done
  as_root rmdir /etc/netns 2>/dev/null || true # only when no other namespace has files there
  while [ -n "$(ip -4 route show type unreachable "$stack_range")" ]; do
    as_root ip route delete unreachable "$stack_range"
  done
}

# The first part of the stack's range that this host already uses for something else.
range_in_use() {
  { ip -4 -o address show to "$stack_range"; ip -4 route show table all root "$stack_range"; } | head -n 1 || true
}

# Chooses where the tunnel servers live and prepares it; a running stack keeps its place.
prepare_network() {
  if [ -e "$state/network" ] && [ -n "$(running_pids)" ]; then
    if [ "$(network_mode)" = loopback ] || network_is_up; then
      return 0
    fi
  fi
  echo loopback > "$state/network"
  if [ "$(id -u)" -ne 0 ]; then
    echo "local stack: not root, so the tunnel servers run on loopback (${loopback_addresses[*]})" \
      "without network namespaces, ping delays or a peers namespace"
    return 0
  fi
  local used
  if [ -n "$(stack_namespaces)" ]; then
    remove_network # left over from an earlier stack that was not stopped
  fi
  used=$(range_in_use)
  if [ -n "$used" ]; then
    problems+=("$stack_range is in use on this host ($used), so the tunnel servers run on loopback")
    return 0
  fi
  # In a subshell of its own, so that the first step that fails ends it (a function called
  # as a condition would go on after a failure).
  local status
  set +e
  (set -e; build_network)
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    remove_network || true
    problems+=("could not build the network namespaces, so the tunnel servers run on loopback")
    return 0
  fi
  echo namespaces > "$state/network"
}

# Whether the process runs (an ended one may wait a while to be reaped: not running).
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# The pid in the file when that process still runs the stand-in.
running_pid() {
  local pid
  [ -r "$1" ] || return 1
  pid=$(cat "$1" 2>/dev/null) || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] && alive "$pid" || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q 'localservice/service' || return 1
  echo "$pid"
}

# The pids of the stack's processes that run now.
running_pids() {
  local file
  for file in "$state"/*.pid; do
    running_pid "$file" || true
  done
}

# The folder qvclient reads its settings from: next to it when all three files are there.
config_dir() {
  local bin="$here/build/bin"
  if [ -n "${CORVALIS_CONFIG_DIR:-}" ]; then
    echo "$CORVALIS_CONFIG_DIR"
  elif [ -f "$bin/user.conf" ] && [ -f "$bin/app.conf" ] && [ -f "$bin/clients.conf" ]; then
    echo "$bin"
  else
    echo "${XDG_DATA_HOME:-$HOME/.local/share}/Corvalis"
  fi
}

svc() {
  "$service" --state "$service_state" "$@"
}

ensure_demo_account() {
  local file="$state/demo-account"
  if [ ! -s "$file" ]; then
    local password ssh_password
    password=$(openssl rand -hex 6)
    ssh_password=$(openssl rand -hex 10)
    svc remove-account demo >/dev/null 2>&1 || true
    svc add-account demo "$password" --ssh-login corvalis-demo --ssh-password "$ssh_password" \
      --subscription 3 --no-system-user
    (umask 077 && printf 'demo\n%s\n' "$password" > "$file")
  fi
  # sshd logs in real system users: one per account, made or updated from the database.
  if ! as_root "$service" --state "$service_state" sync-system-users; then
    problems+=("could not create the accounts' SSH users (tunnel logins will fail)")
  fi
}

start_web() {
  local pid_file="$state/web.pid"
  if pid=$(running_pid "$pid_file"); then
    echo "Web interface: already running (pid $pid)"
    return 0
  fi
  if svc serve --listen "$web_address" --port "$web_port" --daemon --pid-file "$pid_file" \
      --log-file "$state/web.log" >/dev/null; then
    echo "Web interface: https://$web_address:$web_port"
  else
    problems+=("could not start the web interface on $web_address:$web_port")
  fi
}

# Tunnel server number $1, and in a namespace its echo responder.
start_tunnel_server() {
  local index=$1 address key=${server_keys[$1]}
  address=$(server_address "$index")
  local pid_file="$state/tunnel-$key.pid" echo_pid_file="$state/echo-$key.pid"
  local where="${server_names[$index]} $address"
  if [ "$(network_mode)" = namespaces ]; then
    where+=" (namespace $(server_netns "$index"), ping ${server_delays_ms[$index]} ms)"
    if ! running_pid "$echo_pid_file" >/dev/null \
        && ! in_server_net "$index" "$service" --state "$service_state" echo-responder \
          --address "$address" --delay-ms "${server_delays_ms[$index]}" --daemon \
          --pid-file "$echo_pid_file" --log-file "$state/echo-$key.log" >/dev/null; then
      problems+=("could not start the echo responder of $address (ping will get no answer)")
    fi
  fi
  if pid=$(running_pid "$pid_file"); then
    echo "$where: already running (pid $pid)"
    return 0
  fi
  if in_server_net "$index" "$service" --state "$service_state" tunnel-server \
      --address "$address" --ssh-port "$ssh_port" --socks-port "$socks_port" --daemon \
      --pid-file "$pid_file" --log-file "$state/tunnel-$key.log" >/dev/null; then
    echo "$where: ssh port $ssh_port, SOCKS5 port $socks_port"
  else
    problems+=("could not start the tunnel server on $address (sshd :$ssh_port, SOCKS5 :$socks_port)")
  fi
}

# Ends the process of the pid file, as root when it runs as root; true when it is gone.
stop_pid_file() {
  local pid_file=$1 pid
  if ! pid=$(running_pid "$pid_file"); then
    rm -f "$pid_file" 2>/dev/null || true
    return 0
  fi
  if [ "$(stat -c %u "/proc/$pid")" = "$(id -u)" ]; then kill "$pid"; else as_root kill "$pid"; fi
  for _ in $(seq 100); do
    alive "$pid" || break
    sleep 0.1
  done
  if alive "$pid"; then
    echo "local stack: process $pid did not end; killing it" >&2
    as_root kill -KILL "$pid" || true
  fi
  rm -f "$pid_file" 2>/dev/null || true
  ! alive "$pid"
}

start() {
  mkdir -p "$state"
  chmod 0700 "$state"
  svc init >/dev/null
  prepare_network
  svc clear-servers
  local exit_ip
  for i in "${!server_keys[@]}"; do
    # Each server publishes its own SSH key, and in namespaces the address the peers see.
    exit_ip=none
    if [ "$(network_mode)" = namespaces ]; then exit_ip="$(peers_link_subnet "$i").1"; fi
    svc add-server "${server_names[$i]}" --ip "$(server_address "$i")" \
      --ssh-port "$ssh_port" --proxy-port "$socks_port" --exit-ip "$exit_ip"
  done
  ensure_demo_account
  start_web
  for i in "${!server_keys[@]}"; do
    start_tunnel_server "$i"
  done
  if [ "$(network_mode)" = namespaces ]; then
    echo "Peers: $peers_address ($peers_host_name) in namespace $peers_netns," \
      "reachable only through the tunnel servers' proxies"
  fi
  local dir
  dir=$(config_dir)
  if svc install-config "$dir" --templates "$here/resources/config" >/dev/null; then
    echo "Configuration: server list in $dir/user.conf, CA in $dir/service-ca.pem"
  else
    problems+=("could not write the configuration in $dir")
  fi
  echo "Demo account: $(sed -n 1p "$state/demo-account") / $(sed -n 2p "$state/demo-account")"
  if [ ${#problems[@]} -gt 0 ]; then
    for problem in "${problems[@]}"; do echo "local stack: $problem" >&2; done
    return 1
  fi
}

stop() {
  local ok=0 file
  for file in "$state"/*.pid; do
    [ -e "$file" ] || continue
    stop_pid_file "$file" || ok=1
  done
  if [ -n "$(stack_namespaces)" ] || [ -n "$(ip -4 route show type unreachable "$stack_range")" ]; then
    remove_network || ok=1
  fi
  rm -f "$state/network"
  return $ok
}

# One line: "running (pid N)" or "stopped".
process_status() {
  local pid
  if pid=$(running_pid "$1"); then echo "running (pid $pid)"; else echo stopped; fi
}

status() {
  local i netns pids
  echo "Web interface https://$web_address:$web_port: $(process_status "$state/web.pid")"
  for i in "${!server_keys[@]}"; do
    echo "${server_names[$i]} $(server_address "$i"): $(process_status "$state/tunnel-${server_keys[$i]}.pid")"
    if [ "$(network_mode)" = namespaces ]; then
      echo "  ping answered after ${server_delays_ms[$i]} ms:" \
        "$(process_status "$state/echo-${server_keys[$i]}.pid")"
    fi
  done
  for netns in $(stack_namespaces); do
    pids=$(ip netns pids "$netns" 2>/dev/null | tr '\n' ' ' || true)
    echo "Namespace $netns: ${pids:+processes $pids}"
    ip -n "$netns" -4 -brief address show 2>/dev/null | sed 's/^/  /' || true
  done
  for i in "${!server_keys[@]}"; do
    netns=$(server_netns "$i")
    if ip link show "$netns" >/dev/null 2>&1; then
      echo "Link $netns: $(ip -4 -brief address show dev "$netns" | awk '{print $2, $3}')"
    fi
  done
  ip -4 route show type unreachable "$stack_range" | sed 's/^/Route: /'
  if [ "$(network_mode)" = namespaces ]; then
    echo "Peers: $peers_address ($peers_host_name) in namespace $peers_netns"
  fi
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  in-peers)
    shift
    [ $# -gt 0 ] || { echo "usage: $0 in-peers PROGRAM [ARGS...]" >&2; exit 2; }
    in_peers_net "$@"
    ;;
  *) echo "usage: $0 start|stop|status|in-peers PROGRAM [ARGS...]" >&2; exit 2 ;;
esac
