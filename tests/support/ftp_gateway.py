#!/usr/bin/python3
"""A small FTP gateway for the tests of the login-style proxy modes.

Takes the client's login in the style of --mode, connects to the real server it names (or to
--target-host/--target-port in the Transparent mode), then relays the control channel. Passive data
connections are relayed too: the gateway answers PASV and EPSV with a listener of its own and pipes the
bytes to the server's passive port. Every line the client sends is appended to --record, so that the test
can check the exact login lines.

Prints the port it listens on as the first line of stdout; stops when killed or when its stdin closes.

    ftp_gateway.py --mode UserSite|UserPass|Site|Transparent|Open --record FILE
                   [--proxy-user NAME --proxy-password SECRET] [--target-host H --target-port P]
"""

import argparse
import os
import re
import socket
import sys
import threading


def split_site(site):
    host, _, port = site.partition(":")
    return host, int(port) if port else 21


class Session(threading.Thread):
    def __init__(self, conn, args):
        super().__init__(daemon=True)
        self.client = conn
        self.client_in = conn.makefile("rb")
        self.target = None
        self.target_in = None
        self.target_host = None
        self.args = args

    # --- the client side

    def read_client(self):
        raw = self.client_in.readline()
        if not raw:
            raise EOFError
        line = raw.rstrip(b"\r\n").decode("utf-8", "surrogateescape")
        with open(self.args.record, "a", encoding="utf-8", errors="surrogateescape") as record:
            record.write(line + "\n")
        return line

    def answer(self, text):
        self.client.sendall(text.encode("utf-8", "surrogateescape") + b"\r\n")

    # --- the server side

    def connect(self, host, port):
        self.target = socket.create_connection((host, port), timeout=30)
        self.target_in = self.target.makefile("rb")
        self.target_host = host
        return self.read_target()

    def read_target(self):
        """One reply of the server, multi-line ones whole, as raw lines."""
        lines = []
        while True:
            raw = self.target_in.readline()
            if not raw:
                raise EOFError
            lines.append(raw.rstrip(b"\r\n"))
            first = lines[0]
            if len(lines) == 1 and first[3:4] != b"-":
                return lines
            if len(lines) > 1 and raw[:3] == first[:3] and raw[3:4] == b" ":
                return lines

    def send_target(self, line):
        self.target.sendall(line.encode("utf-8", "surrogateescape") + b"\r\n")

    def forward(self, lines):
        self.client.sendall(b"".join(line + b"\r\n" for line in lines))

    def log_in_target(self, user, password):
        """USER and, when asked, PASS on the server; its last reply goes to the client."""
        self.send_target("USER " + user)
        reply = self.read_target()
        if reply[0][:3] == b"331":
            self.send_target("PASS " + password)
            reply = self.read_target()
        self.forward(reply)

    # --- login styles

    def proxy_login(self):
        """USER puser / PASS ppass of the gateway itself."""
        while True:
            user = self.read_client()
            if not user.upper().startswith("USER "):
                self.answer("530 Please log in to the proxy first.")
                continue
            self.answer("331 Proxy password required.")
            password = self.read_client()
            if user[5:] == self.args.proxy_user and password[5:] == self.args.proxy_password:
                self.answer("230 Proxy login successful.")
                return
            self.answer("530 Proxy login incorrect.")

    def open_site(self, verb):
        while True:
            line = self.read_client()
            if line.upper().startswith(verb + " "):
                host, port = split_site(line[len(verb) + 1:])
                self.connect(host, port)
                self.answer("200 Connected to %s." % host)
                return
            self.answer("530 Say %s host first." % verb)

    def login(self):
        mode = self.args.mode
        self.answer("220 Test gateway ready.")
        if mode == "UserSite":
            line = self.read_client()
            user, _, site = line[5:].rpartition("@")
            self.connect(*split_site(site))
            self.send_target("USER " + user)
            self.forward(self.read_target())
        elif mode == "UserPass":
            parts = self.read_client()[5:].split("@")
            if len(parts) != 3 or parts[1] != self.args.proxy_user:
                self.answer("530 Proxy login incorrect.")
                raise EOFError
            self.answer("331 Password required.")
            password, _, proxy_password = self.read_client()[5:].rpartition("@")
            if proxy_password != self.args.proxy_password:
                self.answer("530 Proxy login incorrect.")
                raise EOFError
            self.connect(*split_site(parts[2]))
            self.log_in_target(parts[0], password)
        elif mode == "Site":
            self.proxy_login()
            self.open_site("SITE")
        elif mode == "Transparent":
            self.proxy_login()
            self.connect(self.args.target_host, self.args.target_port)
        elif mode == "Open":
            self.open_site("OPEN")

    # --- relaying

    def passive(self, verb):
        self.send_target("PASV")
        reply = self.read_target()
        numbers = re.search(rb"(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)", reply[0])
        if not reply[0].startswith(b"227") or not numbers:
            self.forward(reply)
            return
        target_port = int(numbers.group(5)) * 256 + int(numbers.group(6))
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(30)
        port = listener.getsockname()[1]
        threading.Thread(target=self.pipe_data, args=(listener, target_port), daemon=True).start()
        if verb == "EPSV":
            self.answer("229 Entering Extended Passive Mode (|||%d|)." % port)
        else:
            self.answer("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port // 256, port % 256))

    def pipe_data(self, listener, target_port):
        try:
            client, _ = listener.accept()
        except OSError:
            return
        finally:
            listener.close()
        try:
            server = socket.create_connection((self.target_host, target_port), timeout=30)
        except OSError:
            client.close()
            return
        pumps = [threading.Thread(target=pump, args=(a, b), daemon=True) for a, b in ((client, server), (server, client))]
        for p in pumps:
            p.start()
        for p in pumps:
            p.join()
        client.close()
        server.close()

    def relay(self):
        while True:
            line = self.read_client()
            verb = line.split(" ", 1)[0].upper()
            if verb in ("PASV", "EPSV"):
                self.passive(verb)
                continue
            self.send_target(line)
            reply = self.read_target()
            self.forward(reply)
            while reply[0][:1] == b"1":
                reply = self.read_target()
                self.forward(reply)
            if verb == "QUIT":
                return

    def run(self):
        try:
            self.login()
            self.relay()
        except (EOFError, OSError):
            pass
        finally:
            for s in (self.client, self.target):
                if s is not None:
                    s.close()


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    try:
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True, choices=["UserSite", "UserPass", "Site", "Transparent", "Open"])
    parser.add_argument("--record", required=True)
    parser.add_argument("--proxy-user", default="")
    parser.add_argument("--proxy-password", default="")
    parser.add_argument("--target-host", default="127.0.0.1")
    parser.add_argument("--target-port", type=int, default=21)
    args = parser.parse_args()

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(5)
    print(listener.getsockname()[1], flush=True)

    def stop_when_orphaned():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_orphaned, daemon=True).start()
    while True:
        conn, _ = listener.accept()
        Session(conn, args).start()


if __name__ == "__main__":
    main()
