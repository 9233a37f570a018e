"""Builds the Debian package of a build tree, checks it with lintian, appstreamcli and desktop-file-validate,
unpacks it into a scratch root and checks that the desktop entry, its icons, the executables, the helper,
the help and the demo distributor lie where the entry and the programs expect, that only the two programs
are commands, and that no installed file names the build or source folder."""
import configparser
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check_tool(args, what):
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode != 0:
        fail("%s: %s%s" % (what, run.stdout, run.stderr))
    return run.stdout


def main():
    build = os.path.realpath(sys.argv[1])
    source = os.path.realpath(sys.argv[2])
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "out")
        run = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
                              "-B", out], capture_output=True, text=True)
        if run.returncode != 0:
            fail("cpack: " + run.stdout + run.stderr)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        if len(debs) != 1:
            fail("expected one package, got %s" % debs)
        deb = os.path.join(out, debs[0])
        root = os.path.join(scratch, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)

        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Depends"], capture_output=True,
                                text=True, check=True).stdout
        if "Package: velotrix" not in fields:
            fail("package name: " + fields)
        for dependency in ("libqt6svg6", "libsqlite3", "libqt6widgets6", "libxlsxwriter", "qt6-translations-l10n"):
            if dependency not in fields:
                fail("missing dependency %s in %s" % (dependency, fields))
        recommends = subprocess.run(["dpkg-deb", "-f", deb, "Recommends"], capture_output=True, text=True,
                                    check=True).stdout
        for recommended in ("xdg-utils", "python3-pyftpdlib"):
            if recommended not in recommends:
                fail("missing recommendation %s in %s" % (recommended, recommends))

        # Errors fail; warnings and notes are the maintainer's to weigh.
        lintian = subprocess.run(["lintian", "--no-tag-display-limit", deb], capture_output=True, text=True)
        errors = [line for line in lintian.stdout.splitlines() if line.startswith("E:")]
        if errors or lintian.returncode not in (0, 1) or "E:" in lintian.stderr:
            fail("lintian:\n" + lintian.stdout + lintian.stderr)

        commands = sorted(os.listdir(os.path.join(root, "usr/bin")))
        if commands != ["velotrix", "velotrix-cli"]:
            fail("commands in /usr/bin: %s" % commands)
        for exe in commands:
            path = os.path.join(root, "usr/bin", exe)
            if not os.access(path, os.X_OK):
                fail("not an executable: " + path)
        helper = os.path.join(root, "usr/lib/velotrix/velotrix-mdb-dump")
        if not os.access(helper, os.X_OK):
            fail("no Access reader helper at " + helper)
        for relative in ("usr/share/velotrix/demo/demo_ftp_server.py", "usr/share/man/man1/velotrix.1.gz",
                         "usr/share/man/man1/velotrix-cli.1.gz", "usr/share/doc/velotrix/copyright",
                         "usr/share/doc/velotrix/changelog.gz"):
            if not os.path.isfile(os.path.join(root, relative)):
                fail("not installed: " + relative)

        for folder, _, files in os.walk(root):
            for name in files:
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    continue
                with open(path, "rb") as f:
                    content = f.read()
                for named in (build, source):
                    if named.encode() in content:
                        fail("%s names %s" % (os.path.relpath(path, root), named))
                if content.startswith(b"\x7fELF"):
                    sections = subprocess.run(["readelf", "-S", path], capture_output=True, text=True).stdout
                    if ".debug_info" in sections or ".symtab" in sections:
                        fail("not stripped: " + os.path.relpath(path, root))

        metainfo = os.path.join(root, "usr/share/metainfo/ru.velotrix.Velotrix.metainfo.xml")
        check_tool(["appstreamcli", "validate", "--no-net", metainfo], "appstreamcli validate")

        entry_path = os.path.join(root, "usr/share/applications/velotrix.desktop")
        check = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
        if check.returncode != 0 or check.stdout.strip():
            fail("desktop entry: " + check.stdout + check.stderr)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path, encoding="utf-8")
        desktop = entry["Desktop Entry"]
        exec_name = desktop["Exec"].split()[0]
        if not os.access(os.path.join(root, "usr/bin", exec_name), os.X_OK):
            fail("Exec=%s is not an installed executable" % exec_name)
        icon = os.path.join(root, "usr/share/icons/hicolor/scalable/apps", desktop["Icon"] + ".svg")
        if not os.path.isfile(icon):
            fail("Icon=%s has no scalable icon" % desktop["Icon"])
        if not ET.parse(icon).getroot().tag.endswith("svg"):
            fail("the icon is not an SVG image")
        for size in (16, 22, 24, 32, 48, 64, 128, 256):
            png = os.path.join(root, "usr/share/icons/hicolor/%dx%d/apps" % (size, size), desktop["Icon"] + ".png")
            with open(png, "rb") as f:
                head = f.read(24)
            if head[:8] != b"\x89PNG\r\n\x1a\n" or int.from_bytes(head[16:20], "big") != size:
                fail("no %d px PNG icon" % size)

        # The main window looks for the help under ../share/velotrix beside its executable.
        help_file = os.path.join(root, "usr/bin", "../share/velotrix/help/index.html")
        if not os.path.isfile(help_file):
            fail("no help at " + help_file)
    print("package ok")


if __name__ == "__main__":
    main()
