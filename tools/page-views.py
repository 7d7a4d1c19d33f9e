#!/usr/bin/env python3
"""Lists and pages the views of an on-disk project with quillet-cli.

Designer's on-disk projects keep each view or folder in a file of its own,
either in design form (<view>, <folder>) or, with "binary DXL", as the note
Notes stores (<note class='view'>: compiled formulas, $ViewFormat). This puts
the files of each database (the folder holding its Views and Folders) into
one DXL database (no documents), asks `quillet-cli views` for its views and
pages each one, and prints one line per view: "ok", or the reason it failed,
with any warning quillet-cli gave (a column whose formula cannot be used names
its function). A database file given instead of a folder (.nsf, .ntf, DXL)
is listed and paged as it is, with its documents.

    tools/page-views.py [--cli build/quillet-cli] FOLDER|DATABASE...

The exit status is 1 when a view is not listed or does not page.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOTS = re.compile(rb"<(view|folder)[\s>]|<note\b[^>]*\bclass=['\"](view|folder)['\"]")
HEAD = "<?xml version='1.0' encoding='utf-8'?>\n<database xmlns='http://www.lotus.com/dxl' title='views'>\n"


def view_files(folders):
    for folder in folders:
        for base, _, names in os.walk(folder):
            for name in sorted(names):
                path = os.path.join(base, name)
                with open(path, "rb") as f:
                    if ROOTS.search(f.read(800)):
                        yield path


def element(path):
    """The file's root element, without its XML declaration and doctype."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for lead in ("<?xml", "<!DOCTYPE"):
        at = text.find(lead)
        if at >= 0:
            text = text[:at] + text[text.index(">", at) + 1:]
    return text


def cli(args, program):
    p = subprocess.run([program] + args, capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr.strip()


def database_of(path):
    """Views/X.view and Folders/Y.folder belong to the database folder above them."""
    folder = os.path.dirname(path)
    return os.path.dirname(folder) if os.path.basename(folder) in ("Views", "Folders") else folder


def page_database(folder, files, program, tmp):
    """Lists and pages a database: a file as it is, or one made of the view files."""
    db = folder
    if files:
        db = os.path.join(tmp, "views.dxl")
        with open(db, "w", encoding="utf-8") as out:
            out.write(HEAD + "".join(element(p) for p in files) + "</database>\n")
    code, listed, err = cli(["views", db, "--format", "tsv"], program)
    if code != 0:
        print(f"FAILED\t{folder}: views: {err}")
        return 0, max(len(files), 1)
    names = [line.split("\t")[0] for line in listed.splitlines()]
    failed = 0
    for name in names:
        code, rows, err = cli(["page", db, name, "--count", "50"], program)
        status = "ok" if code == 0 and rows.strip() else "FAILED"
        failed += status != "ok"
        detail = (" — " + " | ".join(err.splitlines())) if err else ""
        print(f"{status}\t{name or '(untitled)'}{detail}")
    print(f"# {folder}: {len(files) or 'its'} files, {len(names)} views listed, {len(names) - failed} page")
    return len(names) - failed, len(files) or len(names)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cli", default=os.path.join(os.path.dirname(__file__), "..", "build", "quillet-cli"))
    ap.add_argument("folders", nargs="+")
    a = ap.parse_args()
    databases = {}
    for path in a.folders:
        if os.path.isfile(path) and not ROOTS.search(open(path, "rb").read(800)):
            databases[path] = []
    for path in view_files(p for p in a.folders if os.path.isdir(p)):
        databases.setdefault(database_of(path), []).append(path)
    if not databases:
        sys.exit("no view or folder files under " + ", ".join(a.folders))
    paged = total = 0
    with tempfile.TemporaryDirectory() as tmp:
        for folder in sorted(databases):
            ok, files = page_database(folder, databases[folder], a.cli, tmp)
            paged += ok
            total += files
    print(f"{total} views in {len(databases)} databases, {paged} page")
    return 0 if paged == total else 1


if __name__ == "__main__":
    sys.exit(main())
