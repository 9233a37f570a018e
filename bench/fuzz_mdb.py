#!/usr/bin/python3
"""Mutates the shared Access test files and feeds them to velotrix-cli for a while (listing tables, importing
them, and converting the file as a delivered DB/DataBase.mdb): every run must end with exit code 0 or 1
within its time limit (a crash or hang of the reader process is its own affair; the program must report
it), and a failed conversion must leave no DataBase.db. Usage: fuzz_mdb.py BUILD_DIR SECONDS"""
import os
import random
import subprocess
import sys
import tempfile
import time

DATA = os.path.join(os.environ["VELOTRIX_TESTDATA"], "mdb") if os.environ.get("VELOTRIX_TESTDATA") else \
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "testdata", "mdb")


def mutate(data, rng):
    b = bytearray(data)
    kind = rng.randrange(4)
    if kind == 0:
        for _ in range(rng.randrange(1, 64)):
            b[rng.randrange(len(b))] = rng.randrange(256)
    elif kind == 1:
        page = 4096 if b[0x14] else 2048
        p = rng.randrange(len(b) // page)
        b[p * page:(p + 1) * page] = bytes(rng.randrange(256) for _ in range(page))
    elif kind == 2:
        del b[rng.randrange(len(b)):]
    else:
        start = rng.randrange(len(b))
        b[start:start + 16] = b"\xff" * 16
    return bytes(b)


def convert(cli, path):
    """Runs `convert` on a copy of path as DB/DataBase.mdb of a fresh home; None when a failed run left a
    DataBase.db."""
    with tempfile.TemporaryDirectory() as home:
        os.mkdir(os.path.join(home, "DB"))
        with open(path, "rb") as src, open(os.path.join(home, "DB", "DataBase.mdb"), "wb") as dst:
            dst.write(src.read())
        r = subprocess.run([cli, "--home", home, "convert"], capture_output=True, timeout=600)
        if r.returncode != 0 and os.path.exists(os.path.join(home, "DB", "DataBase.db")):
            return None
        return r


def main():
    build, seconds = sys.argv[1], float(sys.argv[2])
    cli = os.path.join(build, "src", "app", "velotrix-cli")
    sources = [open(os.path.join(DATA, f), "rb").read() for f in sorted(os.listdir(DATA)) if f.endswith(".mdb")]
    rng = random.Random(16)
    runs = failures = reported = files = 0
    end = time.time() + seconds
    with tempfile.TemporaryDirectory() as home:
        subprocess.run([cli, "--home", home, "init"], check=True, capture_output=True)
        path = os.path.join(home, "fuzz.mdb")
        while time.time() < end:
            with open(path, "wb") as f:
                f.write(mutate(rng.choice(sources), rng))
            listed = subprocess.run([cli, "tables", path], capture_output=True, timeout=300)
            runs += 1
            results = [listed]
            if listed.returncode == 0:
                for table in listed.stdout.decode("utf-8", "replace").splitlines()[:4]:
                    results.append(subprocess.run([cli, "--home", home, "import", "cross", path, "--table", table],
                                                  capture_output=True, timeout=300))
                    runs += 1
            # Every fourth file is also converted as a delivered database.
            files += 1
            if files % 4 == 0:
                converted = convert(cli, path)
                runs += 1
                if converted is not None:
                    results.append(converted)
                else:
                    failures += 1
                    print("a failed conversion left DataBase.db behind")
            for r in results:
                if r.returncode not in (0, 1):
                    failures += 1
                    print("unexpected exit", r.returncode, r.stderr.decode("utf-8", "replace")[:200])
                elif "повреждён" in r.stderr.decode("utf-8", "replace"):
                    reported += 1
    print(f"runs {runs}, reported as damaged {reported}, unexpected exits {failures}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
