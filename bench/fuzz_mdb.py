#!/usr/bin/python3
"""Mutates the shared Access test files and a cross-reference file made by shared/tools/mdbgen and feeds them to
velotrix-cli for a while (listing tables, importing them, and converting the file as a delivered
DB/DataBase.mdb): every run must end with exit code 0 or 1 within its time limit (a crash or hang of the
reader process is its own affair; the program must report it), a failed conversion must leave no
DataBase.db, and an import that succeeds must have read at least the rows the unmutated table holds (fewer is
a silent partial read). Usage: fuzz_mdb.py BUILD_DIR SECONDS"""
import os
import random
import re
import subprocess
import sys
import tempfile
import time

DATA = os.path.join(os.environ["VELOTRIX_TESTDATA"], "mdb") if os.environ.get("VELOTRIX_TESTDATA") else \
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "testdata", "mdb")
MDBGEN = os.environ.get("VELOTRIX_MDBGEN") or \
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "tools", "mdbgen", "mdbgen")
CROSS_ROWS = 1500
RUN_LIMIT = 120  # seconds one command may take before it counts as hung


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
        try:
            r = subprocess.run([cli, "--home", home, "convert"], capture_output=True, timeout=RUN_LIMIT)
        except subprocess.TimeoutExpired:
            return subprocess.CompletedProcess([], 124, b"", b"hung")
        if r.returncode != 0 and os.path.exists(os.path.join(home, "DB", "DataBase.db")):
            return None
        return r


def run(args, counts):
    """Runs one command; a run past RUN_LIMIT is killed and counted as hung (None)."""
    try:
        return subprocess.run(args, capture_output=True, timeout=RUN_LIMIT)
    except subprocess.TimeoutExpired:
        counts["hangs"] += 1
        print("hung:", " ".join(args[-4:]))
        return None


def generated_cross(folder):
    """A cross-reference table of CROSS_ROWS rows made by mdbgen; None without it."""
    if not os.access(MDBGEN, os.X_OK):
        return None
    path = os.path.join(folder, "cross.mdb")
    subprocess.run([MDBGEN, path, "cross", str(CROSS_ROWS), "number1", "producer1", "number2", "producer2"],
                   check=True, capture_output=True)
    return open(path, "rb").read()


def main():
    build, seconds = sys.argv[1], float(sys.argv[2])
    cli = os.path.join(build, "src", "app", "velotrix-cli")
    sources = [(open(os.path.join(DATA, f), "rb").read(), None)
               for f in sorted(os.listdir(DATA)) if f.endswith(".mdb")]
    rng = random.Random(16)
    runs = failures = reported = files = imported = 0
    counts = {"hangs": 0, "partial": 0}
    end = time.time() + seconds
    with tempfile.TemporaryDirectory() as home:
        cross = generated_cross(home)
        if cross is not None:
            sources += [(cross, CROSS_ROWS)] * 2  # the table whose rows are known is fuzzed most
        else:
            print("mdbgen not found: rows read are not compared")
        subprocess.run([cli, "--home", home, "init"], check=True, capture_output=True)
        path = os.path.join(home, "fuzz.mdb")
        while time.time() < end:
            data, held = rng.choice(sources)
            with open(path, "wb") as f:
                f.write(mutate(data, rng))
            listed = run([cli, "tables", path], counts)
            runs += 1
            results = [listed]
            if listed is not None and listed.returncode == 0:
                for table in listed.stdout.decode("utf-8", "replace").splitlines()[:4]:
                    r = run([cli, "--home", home, "import", "cross", path, "--table", table], counts)
                    runs += 1
                    results.append(r)
                    if r is None or r.returncode != 0 or held is None or table != "cross":
                        continue
                    imported += 1
                    total = re.search(r"Итого: (\d+)", r.stdout.decode("utf-8", "replace"))
                    if total is None or int(total.group(1)) < held:
                        counts["partial"] += 1
                        print("silent partial read:", total.group(0) if total else "no total", "of", held)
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
                if r is None:
                    continue
                if r.returncode not in (0, 1):
                    failures += 1
                    print("unexpected exit", r.returncode, r.stderr.decode("utf-8", "replace")[:200])
                elif any(w in r.stderr.decode("utf-8", "replace") for w in ("повреждён", "не полностью")):
                    reported += 1
    print(f"runs {runs}, reported as damaged {reported}, unexpected exits {failures}, hangs {counts['hangs']}, "
          f"successful imports of the known table {imported}, silent partial reads {counts['partial']}")
    return 1 if failures or counts["hangs"] or counts["partial"] else 0


if __name__ == "__main__":
    sys.exit(main())
