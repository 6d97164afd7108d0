"""Running a server in the foreground (for test fixtures: one "ready" line on standard
output once it accepts) or as a daemon (for scripts: the starting command returns with that
line once the server accepts, or with the reason it could not start)."""

import os
import select
import signal
import sys
import time

READY_TIMEOUT = 60


class _Stop(BaseException):
    pass


def _raise_stop(signum, frame):
    raise _Stop()


def _serve(start, serve, stop, report):
    try:
        ready = start()
    except Exception as error:  # noqa: BLE001 (any failure to start is reported, then ends us)
        report(f"error: {error}")
        return 1
    signal.signal(signal.SIGTERM, _raise_stop)
    signal.signal(signal.SIGINT, _raise_stop)
    try:
        report(f"ready {ready}")
        serve()
    except _Stop:
        pass
    finally:
        stop()
    return 0


def run(start, serve, stop, daemon=False, pid_file=None, log_file=None):
    """start() binds and returns the text after "ready"; serve() blocks until a signal;
    stop() releases everything."""
    if not daemon:
        def report(line):
            sys.stdout.write(line + "\n")
            sys.stdout.flush()
        return _serve(start, serve, stop, report)

    reader, writer = os.pipe()
    child = os.fork()
    if child:
        os.close(writer)
        line, deadline = b"", time.monotonic() + READY_TIMEOUT
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([reader], [], [], 0.2)[0]:
                chunk = os.read(reader, 4096)
                if not chunk:
                    break
                line += chunk
        text = line.decode(errors="replace").strip() or "error: the server ended without a word"
        print(text, file=sys.stdout if text.startswith("ready") else sys.stderr)
        return 0 if text.startswith("ready") else 1

    os.close(reader)
    os.setsid()
    null = os.open(os.devnull, os.O_RDWR)
    log = os.open(log_file or os.devnull, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    os.dup2(null, 0)
    os.dup2(log, 1)
    os.dup2(log, 2)

    def report(line):
        if line.startswith("ready") and pid_file:
            with open(pid_file, "w", encoding="ascii") as out:
                out.write(f"{os.getpid()}\n")
        print(line, flush=True)
        os.write(writer, (line + "\n").encode())

    try:
        status = _serve(start, serve, stop, report)
    finally:
        if pid_file:
            try:
                with open(pid_file, encoding="ascii") as current:
                    if current.read().strip() == str(os.getpid()):
                        os.remove(pid_file)
            except OSError:
                pass
    os._exit(status)
