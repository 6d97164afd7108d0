#!/usr/bin/env bash
# The local stand-in of the Corvalis service, on loopback only:
#   the web interface on https://127.0.0.1:8443 (localservice/service serve), with its own CA;
#   three tunnel servers on 127.0.0.2, 127.0.0.3 and 127.0.0.4, each sshd on port 2222 with
#   password login for the service's SSH accounts and a SOCKS5 proxy on port 1080 accepting
#   their SSH login and password (localservice/service tunnel-server; needs root, via sudo).
# start also writes the server list into user.conf and the CA certificate as service-ca.pem
# in the program's configuration folder (created from resources/config when missing; the
# account in user.conf stays), creates a demo account on the first start, and prints it at
# every start as "Demo account: NAME / PASSWORD".
#
# Usage: local-stack.sh start|stop|status
# Environment: CORVALIS_STACK_STATE  state folder (default ~/.local/state/corvalis-local-stack)
#              CORVALIS_CONFIG_DIR   configuration folder (default: the one qvclient uses)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
service="$here/localservice/service"
state="${CORVALIS_STACK_STATE:-${XDG_STATE_HOME:-$HOME/.local/state}/corvalis-local-stack}"
service_state="$state/service"

web_address=127.0.0.1
web_port=8443
server_names=("Local server A" "Local server B" "Local server C")
server_addresses=(127.0.0.2 127.0.0.3 127.0.0.4)
ssh_port=2222
socks_port=1080

problems=()

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo -- "$@"
  else
    echo "local stack: '$(basename "$1") $*' needs root, and sudo is missing" >&2
    return 1
  fi
}

# Runs a command (as root) where tunnel server number $1 lives. Today that is this host's
# network; a set-up that puts each server in its own namespace changes only this function.
in_server_net() {
  shift
  as_root "$@"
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

# Tunnel server number $1 at address $2.
start_tunnel_server() {
  local index=$1 address=$2
  local pid_file="$state/tunnel-$address.pid"
  if pid=$(running_pid "$pid_file"); then
    echo "Tunnel server $address: already running (pid $pid)"
    return 0
  fi
  if in_server_net "$index" "$service" --state "$service_state" tunnel-server \
      --address "$address" --ssh-port "$ssh_port" --socks-port "$socks_port" --daemon \
      --pid-file "$pid_file" --log-file "$state/tunnel-$address.log" >/dev/null; then
    echo "Tunnel server $address: ssh port $ssh_port, SOCKS5 port $socks_port"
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
  svc clear-servers
  for i in "${!server_addresses[@]}"; do
    svc add-server "${server_names[$i]}" --ip "${server_addresses[$i]}" \
      --ssh-port "$ssh_port" --proxy-port "$socks_port"
  done
  ensure_demo_account
  start_web
  for i in "${!server_addresses[@]}"; do
    start_tunnel_server "$i" "${server_addresses[$i]}"
  done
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
  local ok=0
  for address in "${server_addresses[@]}"; do
    stop_pid_file "$state/tunnel-$address.pid" || ok=1
  done
  stop_pid_file "$state/web.pid" || ok=1
  return $ok
}

status() {
  local pid
  if pid=$(running_pid "$state/web.pid"); then
    echo "Web interface https://$web_address:$web_port: running (pid $pid)"
  else
    echo "Web interface https://$web_address:$web_port: stopped"
  fi
  for address in "${server_addresses[@]}"; do
    if pid=$(running_pid "$state/tunnel-$address.pid"); then
      echo "Tunnel server $address: running (pid $pid)"
    else
      echo "Tunnel server $address: stopped"
    fi
  done
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
