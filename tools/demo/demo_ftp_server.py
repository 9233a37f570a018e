#!/usr/bin/python3
"""The demo distributor's FTP server for tools/run.

Serves ROOT on 127.0.0.1 on a free port, read only except for its writable Log/ folder, for the account of
the home's velotrix.ini ([Ftp] User and Password, "Velotrix" and "q7Hn3wZa" when not set), points the ini's
[Ftp] Host and Port at itself, prints the port and serves until it is terminated or its parent process ends.
"""
import argparse
import ctypes
import logging
import os
import signal
import sys
import tempfile
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

DEFAULTS = {"User": "Velotrix", "Password": "q7Hn3wZa"}


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def unquote(value):
    value = value.strip()
    if len(value) >= 2 and value[0] == value[-1] == '"':
        return value[1:-1]
    return value


def ftp_account(lines):
    """User and password of the [Ftp] section, with the program's defaults."""
    account = dict(DEFAULTS)
    section = None
    for line in lines:
        s = line.strip()
        if s.startswith("[") and s.endswith("]"):
            section = s[1:-1]
        elif section == "Ftp" and "=" in s:
            key, value = s.split("=", 1)
            if key.strip() in account:
                account[key.strip()] = unquote(value)
    return account


def point_ini(path, lines, values):
    """Sets the [Ftp] keys to values, keeping every other line, and writes the file whole."""
    out = []
    section = None
    written = set()
    seen = False

    def add_missing():
        for key, value in values.items():
            if key not in written:
                out.append(f"{key}={value}")
                written.add(key)

    for line in lines:
        s = line.strip()
        if s.startswith("[") and s.endswith("]"):
            if section == "Ftp":
                add_missing()
            section = s[1:-1]
            seen = seen or section == "Ftp"
            out.append(line)
            continue
        if section == "Ftp" and "=" in s and s.split("=", 1)[0].strip() in values:
            key = s.split("=", 1)[0].strip()
            if key not in written:
                out.append(f"{key}={values[key]}")
                written.add(key)
            continue
        out.append(line)
    if section == "Ftp":
        add_missing()
    if not seen:
        if out and out[-1].strip():
            out.append("")
        out.append("[Ftp]")
        add_missing()
    folder = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".velotrix.ini.")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    os.replace(temp, path)


def end_with_parent():
    """Ends the server when the process that started it goes away, however it ended."""
    parent = os.getppid()
    try:
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass
    if os.getppid() != parent:
        os._exit(0)

    def watch():
        while True:
            time.sleep(1)
            if os.getppid() != parent:
                os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


class OrderReceivingHandler(FTPHandler):
    """Stores only order files in the served root; the update files stay as they are."""

    def ftp_STOR(self, file, mode="w"):
        in_root = os.path.realpath(os.path.dirname(file)) == self.authorizer.get_home_dir(self.username)
        if in_root and not file.endswith(".prd"):
            self.respond("550 Not enough privileges.")
            return
        return super().ftp_STOR(file, mode)

    def ftp_STOU(self, line):
        self.respond("550 Not enough privileges.")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="the folder served")
    parser.add_argument("--ini", required=True, help="velotrix.ini of the demo home")
    args = parser.parse_args()

    end_with_parent()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))

    root = os.path.abspath(args.root)
    log = os.path.join(root, "Log")
    os.makedirs(log, exist_ok=True)
    lines = read_lines(args.ini)
    account = ftp_account(lines)

    authorizer = DummyAuthorizer()
    # Orders (*.prd) may be stored in the root, as the distributor receives them; nothing else there.
    authorizer.add_user(account["User"], account["Password"], root, perm="elrw")
    authorizer.override_perm(account["User"], log, perm="elradfmw", recursive=True)
    handler = OrderReceivingHandler
    handler.authorizer = authorizer
    handler.banner = "Velotrix demo server"
    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 32
    port = server.socket.getsockname()[1]
    point_ini(args.ini, lines, {"Host": "127.0.0.1", "Port": str(port)})
    print(port, flush=True)
    logging.basicConfig(level=logging.WARNING)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    sys.exit(main())
