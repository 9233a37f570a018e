"""Builds the Debian package of a build tree, unpacks it into a scratch root and checks that the
desktop entry, its icon, the executables and the help lie where the entry and the program expect."""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    build = sys.argv[1]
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
        for dependency in ("libqt6svg6", "libsqlite3", "libqt6widgets6", "libxlsxwriter"):
            if dependency not in fields:
                fail("missing dependency %s in %s" % (dependency, fields))

        for exe in ("velotrix", "velotrix-cli"):
            path = os.path.join(root, "usr/bin", exe)
            if not os.access(path, os.X_OK):
                fail("not an executable: " + path)

        entry_path = os.path.join(root, "usr/share/applications/velotrix.desktop")
        if shutil.which("desktop-file-validate"):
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

        # The main window looks for the help under ../share/velotrix beside its executable.
        help_file = os.path.join(root, "usr/bin", "../share/velotrix/help/index.html")
        if not os.path.isfile(help_file):
            fail("no help at " + help_file)
    print("package ok")


if __name__ == "__main__":
    main()
