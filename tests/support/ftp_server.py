#!/usr/bin/python3
"""A loopback FTP server for the tests: serves a folder to one account on 127.0.0.1.

Prints the port it listens on as the first line of stdout and runs until killed or until its stdin
closes (so that it never outlives the test that started it).

    ftp_server.py --root DIR --user NAME --password SECRET [--port N] [--write]
                  [--no-mlst] [--no-rename] [--dos-listing] [--odd-listing] [--no-epsv] [--no-rest]
                  [--drop-after BYTES]
                  [--rate BYTES_PER_SECOND] [--endless-listing] [--endless-reply] [--grow-after-list NAME:PATH]
                  [--tls PEM [--tls-required]]

--tls PEM offers explicit TLS (AUTH TLS) with the certificate and key of the PEM file; --tls-required
refuses logins and transfers without it.

--rate 1 makes a data channel that trickles one byte every second or two.
"""

import argparse
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class DosListingFS(AbstractedFS):
    """LIST in the MS-DOS format of IIS: "01-02-24  12:34PM       <DIR>          Log"."""

    def format_list(self, basedir, listing, ignore_err=True):
        for basename in listing:
            try:
                st = self.lstat(os.path.join(basedir, basename))
            except OSError:
                if ignore_err:
                    continue
                raise
            stamp = time.strftime("%m-%d-%y  %I:%M%p", time.gmtime(st.st_mtime))
            if os.path.isdir(os.path.join(basedir, basename)):
                size = "%-14s" % "<DIR>"
                line = "%s       %s %s\r\n" % (stamp, size, basename)
            else:
                line = "%s %20d %s\r\n" % (stamp, st.st_size, basename)
            yield line.encode("utf8", self.cmd_channel.unicode_errors)


class OddListingFS(AbstractedFS):
    """LIST in a format nobody parses (EPLF)."""

    def format_list(self, basedir, listing, ignore_err=True):
        for basename in listing:
            yield ("+i1.2,m825718503,r,s280,\t%s\r\n" % basename).encode("utf8", self.cmd_channel.unicode_errors)


class EndlessListingFS(AbstractedFS):
    """LIST and MLSD that never end: long lines as fast as the client takes them."""

    def _endless(self, line):
        data = (line * 20).encode("ascii")
        while True:
            yield data

    def format_list(self, basedir, listing, ignore_err=True):
        return self._endless("-rw-r--r--   1 owner group 1 Jan 01 00:00 " + "x" * 4000 + "\r\n")

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        return self._endless("type=file;size=1;modify=20240101000000; " + "x" * 4000 + "\r\n")


def growing_after_first_listing(base, name, path):
    """A file system that appends the bytes of `path` to the served `name` once, right after the first
    listing was made (so that a second listing shows the file larger)."""

    state = {"grown": False}

    def grow(fs):
        if state["grown"]:
            return
        state["grown"] = True
        with open(path, "rb") as src, open(os.path.join(fs.root, name), "ab") as dst:
            dst.write(src.read())

    class Growing(base):
        def format_list(self, basedir, listing, ignore_err=True):
            lines = list(super().format_list(basedir, listing, ignore_err))
            grow(self)
            return iter(lines)

        def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
            lines = list(super().format_mlsx(basedir, listing, perms, facts, ignore_err))
            grow(self)
            return iter(lines)

    return Growing


class EndlessProducer:
    """A control reply with no line end, ever."""

    def more(self):
        return b"x" * 65536


def dropping(base, limit):
    """A data handler that closes the connection after `limit` bytes of a download."""

    class Dropping(base):
        def use_sendfile(self):
            return False

        def send(self, data):
            left = limit - self.tot_bytes_sent
            if left <= 0:
                self._resp = ("426 Connection closed; transfer aborted.", logging.debug)
                self.transfer_finished = False
                self.close()
                return 0
            return super().send(data[:left])

    return Dropping


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--write", action="store_true", help="allow uploads, deletes and new folders")
    parser.add_argument("--no-mlst", action="store_true", help="no MLST/MLSD: clients must use LIST")
    parser.add_argument("--no-rename", action="store_true", help="no RNFR/RNTO: the server cannot rename")
    parser.add_argument("--dos-listing", action="store_true", help="LIST in the MS-DOS format")
    parser.add_argument("--odd-listing", action="store_true", help="LIST in a format of no known kind")
    parser.add_argument("--no-epsv", action="store_true", help="refuse EPSV so that clients use PASV")
    parser.add_argument("--no-rest", action="store_true", help="refuse REST: downloads cannot resume")
    parser.add_argument("--drop-after", type=int, default=-1, help="close downloads after this many bytes")
    parser.add_argument("--rate", type=int, default=0, help="limit downloads to this many bytes a second")
    parser.add_argument("--endless-listing", action="store_true", help="LIST and MLSD never end")
    parser.add_argument("--endless-reply", action="store_true", help="FEAT is answered by an endless line")
    parser.add_argument("--grow-after-list", default="", help="NAME:PATH: after the first listing append PATH's "
                        "bytes to the served file NAME")
    parser.add_argument("--tls", default="", help="PEM file with certificate and key: offer AUTH TLS")
    parser.add_argument("--tls-required", action="store_true", help="with --tls: refuse plain logins and data")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT" if args.write else "elr")

    base = TLS_FTPHandler if args.tls else FTPHandler

    class Handler(base):
        def ftp_FEAT(self, line):
            if not args.endless_reply:
                return super().ftp_FEAT(line)
            self.push_with_producer(EndlessProducer())

    Handler.authorizer = authorizer
    Handler.banner = "Velotrix test server ready."
    Handler.proto_cmds = base.proto_cmds.copy()
    if args.tls:
        Handler.certfile = args.tls
        Handler.tls_control_required = args.tls_required
        Handler.tls_data_required = args.tls_required
    if args.no_mlst:
        Handler.proto_cmds.pop("MLST", None)
        Handler.proto_cmds.pop("MLSD", None)
    if args.no_rename:
        Handler.proto_cmds.pop("RNFR", None)
        Handler.proto_cmds.pop("RNTO", None)
    if args.no_epsv:
        Handler.proto_cmds.pop("EPSV", None)
    if args.no_rest:
        Handler.proto_cmds.pop("REST", None)
    if args.dos_listing:
        Handler.abstracted_fs = DosListingFS
    if args.odd_listing:
        Handler.abstracted_fs = OddListingFS
    if args.endless_listing:
        Handler.abstracted_fs = EndlessListingFS
    if args.grow_after_list:
        name, path = args.grow_after_list.split(":", 1)
        Handler.abstracted_fs = growing_after_first_listing(Handler.abstracted_fs, name, path)
    dtp = TLS_DTPHandler if args.tls else DTPHandler
    if args.rate > 0 and args.tls:
        class ThrottledTLS(TLS_DTPHandler, ThrottledDTPHandler):
            pass
        dtp = ThrottledTLS
        dtp.read_limit = args.rate
        dtp.write_limit = args.rate
    elif args.rate > 0:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.rate
        dtp.write_limit = args.rate
    if args.drop_after >= 0:
        dtp = dropping(dtp, args.drop_after)
        Handler.use_sendfile = False
    Handler.dtp_handler = dtp

    server = FTPServer(("127.0.0.1", args.port), Handler)
    print(server.socket.getsockname()[1], flush=True)

    def stop_when_orphaned():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_orphaned, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
