"""Command line of the service stand-in; see localservice/README.md."""

import argparse
import ipaddress
import json
import os
import sys

from . import certs, daemon, echoresponder, identity, store as store_module, sysusers, tracker, userconf

DATABASE = "service.sqlite3"


def default_state_dir():
    base = os.environ.get("XDG_STATE_HOME") or os.path.join(os.path.expanduser("~"), ".local", "state")
    return os.path.join(base, "corvalis-local-service")


def open_store(args, readonly=False):
    os.makedirs(args.state, mode=0o700, exist_ok=True)
    return store_module.Store(os.path.join(args.state, DATABASE), readonly=readonly)


def print_records(records, as_json, columns):
    if as_json:
        print(json.dumps(records, ensure_ascii=False))
        return
    for record in records:
        print("\t".join(str(record[column]) for column in columns))


# Commands

def cmd_init(args):
    open_store(args)
    print(certs.ensure_certificates(args.state)[0])


def cmd_serve(args):
    from .web import WebServer, log
    state = {}

    def start():
        data = open_store(args)
        _, cert, key = certs.ensure_certificates(args.state)
        state["server"] = WebServer(args.listen, args.port, data, cert, key)
        host = f"[{args.listen}]" if ":" in args.listen else args.listen
        log(f"serving https://{host}:{state['server'].port}")
        return f"https://{host}:{state['server'].port}"

    def stop():
        if "server" in state:
            state["server"].server_close()

    return daemon.run(start, lambda: state["server"].serve_forever(), stop,
                      args.daemon, args.pid_file, args.log_file)


def cmd_tunnel_server(args):
    import time
    from .tunnel import TunnelServer
    server = TunnelServer(None, args.state, args.address, args.ssh_port, args.socks_port)

    def start():
        # Read-only: a root process must leave no file in the owner's folder it cannot write.
        server.store = open_store(args, readonly=True)
        server.start()
        return f"ssh {args.address}:{args.ssh_port} socks {args.address}:{args.socks_port}"

    def serve():
        while server.sshd.poll() is None:
            time.sleep(1)
        raise SystemExit("sshd ended")

    return daemon.run(start, serve, server.stop, args.daemon, args.pid_file, args.log_file)


def cmd_echo_responder(args):
    responder = echoresponder.EchoResponder(args.address, args.delay_ms)

    def start():
        responder.start()
        return f"echo {args.address} after {args.delay_ms} ms"

    return daemon.run(start, responder.serve, responder.stop, args.daemon, args.pid_file, args.log_file)


def cmd_tracker(args):
    server = tracker.Tracker(args.address, args.port, args.report)
    return daemon.run(server.start, server.serve, server.stop, args.daemon, args.pid_file, args.log_file)


def cmd_add_account(args):
    data = open_store(args)
    subscriptions = [store_module.parse_subscription(spec) for spec in args.subscription]
    if args.system_user and sysusers.is_root():
        sysusers.ensure_user(args.ssh_login, args.ssh_password)
    try:
        data.add_account(args.name, args.password, args.ssh_login, args.ssh_password, subscriptions)
    except store_module.StoreError:
        if args.system_user and sysusers.is_root():
            # Undo only a user this command made: an account of that login may exist already.
            if args.ssh_login not in [a["ssh_login"] for a in data.accounts()]:
                sysusers.remove_user(args.ssh_login)
        raise
    if args.system_user and not sysusers.is_root():
        print(f"note: not root, so no SSH user '{args.ssh_login}' was created; "
              "run 'sync-system-users' as root", file=sys.stderr)


def cmd_remove_account(args):
    data = open_store(args)
    login = data.remove_account(args.name)
    if login is None:
        raise store_module.StoreError(f"no account named '{args.name}'")
    if sysusers.is_root():
        sysusers.remove_user(login)
    elif sysusers.is_ours(login):
        print(f"note: not root, so the SSH user '{login}' stays; remove it with userdel as root",
              file=sys.stderr)


def cmd_sync_system_users(args):
    if not sysusers.is_root():
        raise sysusers.SysUserError("sync-system-users needs root")
    for account in open_store(args, readonly=True).accounts():
        sysusers.ensure_user(account["ssh_login"], account["ssh_password"])


def cmd_list_accounts(args):
    records = [{"name": a["name"], "ssh_login": a["ssh_login"],
                "subscriptions": [s["type"] for s in a["subscriptions"]]}
               for a in open_store(args).accounts()]
    print_records(records, args.json, ("name", "ssh_login", "subscriptions"))


def cmd_add_server(args):
    open_store(args).add_server(args.name, args.ip, args.ssh_port, args.proxy_port,
                                identity.stored_key_policy(args.host_key),
                                identity.stored_exit_address(args.exit_ip))


def cmd_set_server(args):
    changes = {}
    if args.host_key is not None:
        changes["hostkey"] = identity.stored_key_policy(args.host_key)
    if args.exit_ip is not None:
        changes["exitip"] = identity.stored_exit_address(args.exit_ip)
    open_store(args).set_server_identity(args.name, **changes)


def cmd_clear_servers(args):
    open_store(args).clear_servers()


def cmd_list_servers(args):
    """As the list publishes them: each server's key read from its tunnel server now."""
    records = identity.published(args.state, open_store(args).servers())
    print_records(records, args.json, ("name", "ip", "portssh", "portproxy", "hostkey", "exitip"))


def cmd_list_support(args):
    print_records(open_store(args).support(), args.json,
                  ("received", "account", "qv_version", "os_version", "user_text"))


def cmd_list_logins(args):
    print_records(open_store(args).logins(), args.json,
                  ("received", "account", "succeeded", "fields"))


def cmd_ca_path(args):
    print(certs.ensure_certificates(args.state)[0])


def cmd_install_config(args):
    ca = certs.ensure_certificates(args.state)[0]
    servers = identity.published(args.state, open_store(args).servers())
    print(userconf.install(args.config_dir, args.templates, servers, ca))


def build_parser():
    parser = argparse.ArgumentParser(prog="service", description="Local stand-in of the Corvalis service.")
    parser.add_argument("--state", default=default_state_dir(),
                        help="state folder: database, certificates (default: %(default)s)")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    def command(name, function, text):
        sub = commands.add_parser(name, help=text, description=text)
        sub.set_defaults(function=function)
        return sub

    def runnable(sub):
        sub.add_argument("--daemon", action="store_true", help="detach once ready")
        sub.add_argument("--pid-file")
        sub.add_argument("--log-file")

    command("init", cmd_init, "create the database and the certificates; print the CA path")
    serve = command("serve", cmd_serve, "serve the web interface over HTTPS")
    serve.add_argument("--listen", default="127.0.0.1")
    serve.add_argument("--port", type=int, default=8443, help="0 picks a free port")
    runnable(serve)
    tunnel = command("tunnel-server", cmd_tunnel_server, "run one tunnel server: sshd and its SOCKS5 proxy (root)")
    tunnel.add_argument("--address", required=True)
    tunnel.add_argument("--ssh-port", type=int, default=2222)
    tunnel.add_argument("--socks-port", type=int, default=1080)
    runnable(tunnel)
    echo = command("echo-responder", cmd_echo_responder,
                   "answer ping to ADDRESS after a delay (root; the kernel of this network "
                   "namespace must ignore echo requests)")
    echo.add_argument("--address", required=True)
    echo.add_argument("--delay-ms", type=int, required=True)
    runnable(echo)
    swarm = command("tracker", cmd_tracker,
                    "a BitTorrent tracker over HTTP that tells each client the address its announce "
                    "came from (\"external ip\")")
    swarm.add_argument("--address", default="127.0.0.1")
    swarm.add_argument("--port", type=int, default=6969, help="0 picks a free port")
    swarm.add_argument("--report", type=ipaddress.ip_address, metavar="IP",
                       help="tell every client IP instead (a test's tracker reached past the tunnel)")
    runnable(swarm)

    add = command("add-account", cmd_add_account, "add an account (as root also its SSH system user)")
    add.add_argument("name")
    add.add_argument("password")
    add.add_argument("--ssh-login", required=True)
    add.add_argument("--ssh-password", required=True)
    add.add_argument("--subscription", action="append", default=[], metavar="SPEC",
                     help="TYPE or TYPE,STATUS,CDATE,NEXTPAYMENT,CANCELDATE; repeatable")
    add.add_argument("--no-system-user", dest="system_user", action="store_false",
                     help="do not create the SSH system user, even as root")
    remove = command("remove-account", cmd_remove_account, "remove an account (as root also its SSH user)")
    remove.add_argument("name")
    command("sync-system-users", cmd_sync_system_users, "create or update the SSH user of every account (root)")
    for name, function, text in (("list-accounts", cmd_list_accounts, "list the accounts (no passwords)"),
                                 ("list-servers", cmd_list_servers, "list the tunnel servers"),
                                 ("list-support", cmd_list_support, "list the support submissions received"),
                                 ("list-logins", cmd_list_logins, "list the login2 requests received")):
        command(name, function, text).add_argument("--json", action="store_true")
    server = command("add-server", cmd_add_server, "add a tunnel server to the list")
    server.add_argument("name")
    server.add_argument("--ip", required=True)
    server.add_argument("--ssh-port", type=int, default=22)
    server.add_argument("--proxy-port", type=int, default=1080)
    key_help = ("the SSH key the list publishes: 'own' (the tunnel server's own, once it has one), "
                "'none' (the program trusts the key it meets first) or 'TYPE BASE64'")
    exit_help = "the address the server's traffic leaves from, or 'none'"
    server.add_argument("--host-key", default=identity.OWN, metavar="KEY", help=key_help)
    server.add_argument("--exit-ip", default="", metavar="IP", help=exit_help)
    change = command("set-server", cmd_set_server, "change the key or exit address a listed server publishes")
    change.add_argument("name")
    change.add_argument("--host-key", metavar="KEY", help=key_help)
    change.add_argument("--exit-ip", metavar="IP", help=exit_help)
    command("clear-servers", cmd_clear_servers, "empty the server list")
    command("ca-path", cmd_ca_path, "print the path of the CA certificate (created if needed)")
    install = command("install-config", cmd_install_config,
                      "write the server list into DIR/user.conf and the CA as DIR/service-ca.pem")
    install.add_argument("config_dir", metavar="DIR")
    install.add_argument("--templates", help="folder of the settings templates, for missing files")
    return parser


def main(argv=None):
    args = build_parser().parse_args(argv)
    try:
        return args.function(args) or 0
    except (store_module.StoreError, sysusers.SysUserError, certs.CertificateError,
            echoresponder.EchoResponderError, OSError) as error:
        print(f"service: {error}", file=sys.stderr)
        return 1
