#!/usr/bin/python3
"""A loopback FTP server for the tests: serves a folder to one account on 127.0.0.1.

Prints the port it listens on as the first line of stdout and runs until killed or until its stdin
closes (so that it never outlives the test that started it).

    ftp_server.py --root DIR --user NAME --password SECRET [--port N] [--write]
                  [--no-mlst] [--no-rename] [--dos-listing] [--odd-listing] [--no-epsv] [--drop-after BYTES] [--rate BYTES_PER_SECOND]
"""

import argparse
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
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
    parser.add_argument("--drop-after", type=int, default=-1, help="close downloads after this many bytes")
    parser.add_argument("--rate", type=int, default=0, help="limit downloads to this many bytes a second")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT" if args.write else "elr")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.banner = "Velotrix test server ready."
    Handler.proto_cmds = FTPHandler.proto_cmds.copy()
    if args.no_mlst:
        Handler.proto_cmds.pop("MLST", None)
        Handler.proto_cmds.pop("MLSD", None)
    if args.no_rename:
        Handler.proto_cmds.pop("RNFR", None)
        Handler.proto_cmds.pop("RNTO", None)
    if args.no_epsv:
        Handler.proto_cmds.pop("EPSV", None)
    if args.dos_listing:
        Handler.abstracted_fs = DosListingFS
    if args.odd_listing:
        Handler.abstracted_fs = OddListingFS
    dtp = DTPHandler
    if args.rate > 0:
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
