#!/usr/bin/python3
"""Makes the Debian package of the client from a build folder (what `make package` runs once
the programs are built):

  build_deb.py --build DIR [--out DIR]

The programs and what they load are staged with `cmake --install --component korvani` under
<out>/root/usr (the programs in usr/lib/korvani/), the menu entry's icons are drawn in the
hicolor sizes, the documents and control files are added, the dependencies come from the
programs' shared libraries (dpkg-shlibdeps), and dpkg-deb builds <out>/korvani_<version>_<arch>.deb.
Its path is the last line printed.
"""
import argparse
import email.utils
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HERE = os.path.join(SOURCE, "packaging")
PACKAGE = "korvani"
PROGRAMS = ("Korvani", "StartupAgent")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# Loaded by name at run time, so no library dependency shows them: Qt's SQLite driver (the
# local database), and the toolkit's own Chinese texts, linked from where Debian keeps them.
RUNTIME_DEPENDS = "libqt5sql5-sqlite, qttranslations5-l10n"
QT_TRANSLATIONS = "/usr/share/qt5/translations"
# The Chinese texts want a font that has them.
RECOMMENDS = "fonts-noto-cjk | fonts-wqy-microhei"
MAINTAINER = "Korvani Developers <developers@korvani.example>"
DESCRIPTION = """\
Description: desktop client for a hosted video-meeting service
 Korvani signs in to the meeting service, keeps contacts with presence and
 chat, schedules and joins meetings, and in a meeting gives audio and video,
 chat, a whiteboard with annotation, screen sharing, a document library and
 control of a meeting-room device.
"""


def fail(text):
    sys.stderr.write("make package: %s\n" % text)
    sys.exit(1)


def run(argv, **kw):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if done.returncode != 0:
        fail("%s failed:\n%s%s" % (" ".join(argv), done.stdout, done.stderr))
    return done.stdout


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(\s*Korvani\b[^)]*\bVERSION\s+([0-9.]+)", f.read())
    if not found:
        fail("no project version in CMakeLists.txt")
    return found.group(1)


def draw_icons(root):
    """The tray picture (a blue rounded square with a white camera) at every hicolor size."""
    sys.path.insert(0, os.path.join(SOURCE, "resources", "app", "image"))
    from make_tray_image import SIZE, sample
    from pngdraw import write_png
    for size in ICON_SIZES:
        folder = os.path.join(root, "usr/share/icons/hicolor/%dx%d/apps" % (size, size))
        os.makedirs(folder, exist_ok=True)
        scale = SIZE / size
        write_png(os.path.join(folder, PACKAGE + ".png"), size,
                  lambda x, y: sample(x * scale, y * scale), ss=2 if size > 64 else 4)


def changelog_date():
    try:
        stamp = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True).stdout.strip()
        return email.utils.formatdate(int(stamp)) if stamp else email.utils.formatdate()
    except OSError:
        return email.utils.formatdate()


def write_documents(root, version):
    doc = os.path.join(root, "usr/share/doc", PACKAGE)
    os.makedirs(doc, exist_ok=True)
    shutil.copyfile(os.path.join(HERE, "copyright"), os.path.join(doc, "copyright"))
    text = ("%s (%s) unstable; urgency=medium\n\n  * Packaged from the client's build.\n\n -- %s  %s\n"
            % (PACKAGE, version, MAINTAINER, changelog_date()))
    # mtime 0 and no name inside: the same text gives the same bytes.
    with open(os.path.join(doc, "changelog.gz"), "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as z:
            z.write(text.encode("utf-8"))


def link_toolkit_translations(root):
    """The toolkit's catalogues copied beside the program by the build become links to
    Debian's own (package qttranslations5-l10n)."""
    languages = os.path.join(root, "usr/lib", PACKAGE, "languages")
    for name in sorted(os.listdir(languages)):
        if not name.startswith("qt") or not name.endswith(".qm"):
            continue
        if not os.path.exists(os.path.join(QT_TRANSLATIONS, name)):
            fail("%s is not in %s (package qttranslations5-l10n)" % (name, QT_TRANSLATIONS))
        os.remove(os.path.join(languages, name))
        os.symlink(os.path.relpath(os.path.join("/usr/share/qt5/translations", name), "/usr/lib/korvani/languages"),
                   os.path.join(languages, name))


def normalise_modes(root):
    for folder, dirs, files in os.walk(root):
        os.chmod(folder, 0o755)
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            executable = name in PROGRAMS and folder.endswith("/usr/lib/" + PACKAGE)
            os.chmod(path, 0o755 if executable else 0o644)


def shlib_depends(root):
    """The Depends of the programs' shared libraries, from dpkg-shlibdeps (which wants a
    debian/control beside it)."""
    programs = [os.path.join(root, "usr/lib", PACKAGE, p) for p in PROGRAMS]
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "debian"))
        with open(os.path.join(work, "debian", "control"), "w", encoding="utf-8") as f:
            f.write("Source: %s\n\nPackage: %s\nArchitecture: any\n" % (PACKAGE, PACKAGE))
        out = run(["dpkg-shlibdeps", "-O", "--warnings=0"] + programs, cwd=work)
    found = re.search(r"^shlibs:Depends=(.*)$", out, re.M)
    if not found:
        fail("dpkg-shlibdeps gave no dependencies:\n" + out)
    return found.group(1).strip()


def write_control(root, version, arch):
    meta = os.path.join(root, "DEBIAN")
    os.makedirs(meta, exist_ok=True)
    sums = []
    size = 0
    for folder, _, files in os.walk(root):
        if folder.startswith(meta):
            continue
        for name in sorted(files):
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            size += os.path.getsize(path)
            with open(path, "rb") as f:
                sums.append("%s  %s\n" % (hashlib.md5(f.read()).hexdigest(), os.path.relpath(path, root)))
    with open(os.path.join(meta, "md5sums"), "w", encoding="utf-8") as f:
        f.writelines(sorted(sums, key=lambda line: line[34:]))
    control = ("Package: %s\nVersion: %s\nArchitecture: %s\nMaintainer: %s\nInstalled-Size: %d\n"
               "Depends: %s, %s\nRecommends: %s\nSection: net\nPriority: optional\n%s"
               % (PACKAGE, version, arch, MAINTAINER, (size + 1023) // 1024, shlib_depends(root), RUNTIME_DEPENDS,
                  RECOMMENDS, DESCRIPTION))
    with open(os.path.join(meta, "control"), "w", encoding="utf-8") as f:
        f.write(control)
    for name in ("control", "md5sums"):
        os.chmod(os.path.join(meta, name), 0o644)
    os.chmod(meta, 0o755)


def main(argv):
    parser = argparse.ArgumentParser(description="Makes the Debian package of the Korvani client.")
    parser.add_argument("--build", required=True, help="the build folder (build/default)")
    parser.add_argument("--out", help="where the package goes (default <build>/package)")
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build)
    out = os.path.abspath(args.out or os.path.join(build, "package"))
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "dpkg"):
        if shutil.which(tool) is None:
            fail("%s is not installed (package dpkg-dev)" % tool)
    for name in PROGRAMS:
        if not os.path.exists(os.path.join(build, "src", "app", name)):
            fail("%s is not built in %s" % (name, build))

    version = project_version()
    arch = run(["dpkg", "--print-architecture"]).strip()
    root = os.path.join(out, "root")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    run(["cmake", "--install", build, "--component", PACKAGE, "--prefix", os.path.join(root, "usr"), "--strip"])
    link_toolkit_translations(root)
    draw_icons(root)
    write_documents(root, version)
    normalise_modes(root)
    write_control(root, version, arch)
    deb = os.path.join(out, "%s_%s_%s.deb" % (PACKAGE, version, arch))
    if os.path.exists(deb):
        os.remove(deb)
    run(["dpkg-deb", "--root-owner-group", "--build", root, deb])
    print(deb)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
