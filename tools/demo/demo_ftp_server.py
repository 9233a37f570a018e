#!/usr/bin/python3
"""The demo distributor's FTP server for tools/run.

Serves ROOT on 127.0.0.1 on a free port for the account of the home's velotrix.ini ([Ftp] User and
Password, "Velotrix" and "q7Hn3wZa" when not set): the login folder takes orders (store, rename, delete)
and Log/ the run logs. Points the ini's [Ftp] Host and Port at itself, prints the port and serves until it
is terminated or its parent process ends.

The server speaks only explicit TLS (AUTH TLS) with a self-signed certificate of its own, made on its first
start and kept beside ROOT as ROOT.pem (readable by the user only); its SHA-256 fingerprint goes into the
ini's [Ftp] Fingerprint, so that the program takes it without asking. Without python3-openssl it serves in
plain.

The demo distributor answers every order "<stem>_<key>.prd" that has lain unchanged for --answer-after
seconds with its confirmation "<stem>_<key>.prc": the ordered lines at the prices of the served price files
(special prices first), quantities cut to the stock of the remains file, and an invoice number. The
confirmation appears whole (written under another name, then renamed). Answered orders are remembered in
ROOT.answered, so that a restarted server does not answer them again.
"""
import argparse
import ctypes
import logging
import os
import re
import signal
import sys
import tempfile
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib import handlers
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


ORDER_NAME = re.compile(r"^(.+)_(\d+)\.prd$")
ENCODING = "cp1251"


def read_ansi_lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode(ENCODING, errors="replace").splitlines()
    except OSError:
        return []


def split_fields(line):
    """The program's field rule: ";" separates, leading blanks skipped, empty fields dropped."""
    return [f.lstrip() for f in line.split(";") if f.lstrip()]


def number_values(root, suffix, column):
    """number -> field `column` of the first served file ending in suffix."""
    values = {}
    for name in sorted(os.listdir(root)):
        if not name.endswith(suffix):
            continue
        for line in read_ansi_lines(os.path.join(root, name)):
            fields = split_fields(line)
            if len(fields) > column:
                values.setdefault(fields[0], fields[column])
        break
    return values


def money(text):
    try:
        return round(float(text.replace(",", ".")), 2)
    except ValueError:
        return 0.0


def comma(value):
    """A Russian distributor's number: decimal comma."""
    return ("%.2f" % value).replace(".", ",")


def confirmation_text(root, order_lines, key):
    """The .prc text for the lines of an order file."""
    prices = number_values(root, "GoodsBasePR.ppr", 1)
    special = number_values(root, ".psp", 1)
    stock = number_values(root, ".prm", 1)
    header = split_fields(order_lines[0]) if order_lines else []
    lines = []
    total = 0.0
    for line in order_lines[1:]:
        fields = split_fields(line)
        if len(fields) < 2:
            continue
        number = fields[0]
        try:
            ordered = int(fields[1])
        except ValueError:
            continue
        price = money(special.get(number) or prices.get(number, "0"))
        confirmed = ordered
        on_hand = stock.get(number, "")
        if on_hand.isdigit():
            confirmed = min(ordered, int(on_hand))
        total += price * confirmed
        lines.append("%s;%s;%d;%d" % (number, comma(price), confirmed, ordered))
    customer = header[0] if header else "-"
    version = header[1] if len(header) > 1 else "-"
    invoice = "ДМ-%05d" % key
    return "\r\n".join(["%s;%s;%s;%s" % (customer, version, invoice, comma(total))] + lines) + "\r\n"


class DemoDistributor:
    """Watches the login folder for orders and answers each once."""

    def __init__(self, root, answer_after):
        self.root = root
        self.answer_after = answer_after
        self.state_path = root.rstrip(os.sep) + ".answered"
        self.answered = set(read_lines(self.state_path))
        self.seen = {}  # name -> (size, mtime, first seen unchanged)

    def remember(self, name):
        self.answered.add(name)
        with open(self.state_path, "a", encoding="utf-8") as f:
            f.write(name + "\n")

    def answer(self, name, key):
        order_lines = read_ansi_lines(os.path.join(self.root, name))
        text = confirmation_text(self.root, order_lines, key)
        target = os.path.join(self.root, name[: -len(".prd")] + ".prc")
        temp = os.path.join(self.root, ".answer.tmp")
        with open(temp, "wb") as f:
            f.write(text.encode(ENCODING, errors="replace"))
        os.replace(temp, target)
        self.remember(name)

    def scan(self):
        now = time.monotonic()
        for name in os.listdir(self.root):
            match = ORDER_NAME.match(name)
            if not match or name in self.answered:
                continue
            try:
                st = os.stat(os.path.join(self.root, name))
            except OSError:
                continue
            stamp = (st.st_size, st.st_mtime_ns)
            previous = self.seen.get(name)
            if previous is None or previous[:2] != stamp:
                self.seen[name] = stamp + (now,)
                continue
            if now - previous[2] >= self.answer_after and st.st_size > 0:
                self.answer(name, int(match.group(2)))

    def run(self):
        while True:
            try:
                self.scan()
            except OSError as e:
                logging.warning("demo distributor: %s", e)
            time.sleep(0.5)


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


def certificate(path):
    """The PEM file at path (certificate and key), made when missing; its SHA-256 fingerprint "AB:CD:..."."""
    from OpenSSL import crypto

    if not os.path.exists(path):
        key = crypto.PKey()
        key.generate_key(crypto.TYPE_RSA, 2048)
        cert = crypto.X509()
        cert.get_subject().CN = "127.0.0.1"
        cert.set_serial_number(int.from_bytes(os.urandom(8), "big"))
        cert.gmtime_adj_notBefore(-3600)
        cert.gmtime_adj_notAfter(10 * 365 * 24 * 3600)
        cert.set_issuer(cert.get_subject())
        cert.set_pubkey(key)
        cert.sign(key, "sha256")
        fd, temp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".demo-cert.")
        with os.fdopen(fd, "wb") as f:
            f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
            f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
        os.replace(temp, path)
    with open(path, "rb") as f:
        cert = crypto.load_certificate(crypto.FILETYPE_PEM, f.read())
    return cert.digest("sha256").decode("ascii").upper()


BASE_HANDLER = getattr(handlers, "TLS_FTPHandler", FTPHandler)


class OrderReceivingHandler(BASE_HANDLER):
    """Stores only order files in the served root; the update files stay as they are."""

    def ftp_STOR(self, file, mode="w"):
        in_root = os.path.realpath(os.path.dirname(file)) == self.authorizer.get_home_dir(self.username)
        if in_root and not file.endswith((".prd", ".prd.part")):
            self.respond("550 Not enough privileges.")
            return
        return super().ftp_STOR(file, mode)

    def ftp_STOU(self, line):
        self.respond("550 Not enough privileges.")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="the folder served")
    parser.add_argument("--ini", required=True, help="velotrix.ini of the demo home")
    parser.add_argument("--answer-after", type=float, default=3.0,
                        help="seconds an order lies unchanged before its confirmation is written")
    args = parser.parse_args()

    end_with_parent()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))

    root = os.path.abspath(args.root)
    log = os.path.join(root, "Log")
    os.makedirs(log, exist_ok=True)
    lines = read_lines(args.ini)
    account = ftp_account(lines)

    authorizer = DummyAuthorizer()
    # Orders (*.prd, uploaded as *.prd.part and renamed) may be stored in the root, as the distributor
    # receives them; its confirmations are read and deleted there.
    authorizer.add_user(account["User"], account["Password"], root, perm="elradfmw")
    handler = OrderReceivingHandler
    values = {"Host": "127.0.0.1"}
    if BASE_HANDLER is not FTPHandler:
        pem = root.rstrip(os.sep) + ".pem"
        values["Fingerprint"] = certificate(pem)
        handler.certfile = pem
        handler.tls_control_required = True
        handler.tls_data_required = True
    else:
        logging.warning("demo distributor: no python3-openssl, serving without TLS")
    handler.authorizer = authorizer
    handler.banner = "Velotrix demo server"
    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 32
    port = server.socket.getsockname()[1]
    values["Port"] = str(port)
    point_ini(args.ini, lines, values)
    print(port, flush=True)
    logging.basicConfig(level=logging.WARNING)
    distributor = DemoDistributor(root, args.answer_after)
    threading.Thread(target=distributor.run, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    sys.exit(main())
