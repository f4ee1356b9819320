#!/usr/bin/python3
"""Makes the seed workbooks of fuzz/corpus/sheet from tst_sheet_reader's
fixtures: each as it is, and each .xlsx once more with its parts stored
instead of deflated, so a mutation lands in the XML rather than in the
compressed stream. Standard library only; the output is committed."""

import os
import shutil
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "data", "sheets")
OUT = os.path.join(HERE, "corpus", "sheet")

os.makedirs(OUT, exist_ok=True)
for name in sorted(os.listdir(FIXTURES)):
    if not name.endswith((".xlsx", ".xls")):
        continue
    source = os.path.join(FIXTURES, name)
    shutil.copyfile(source, os.path.join(OUT, name))
    if not zipfile.is_zipfile(source):
        continue
    try:
        with zipfile.ZipFile(source) as zin:
            parts = [(i, zin.read(i.filename)) for i in zin.infolist()]
    except (zipfile.BadZipFile, zipfile.LargeZipFile, OSError, RuntimeError, EOFError):
        continue  # a damaged fixture stays as it is
    if sum(len(data) for _, data in parts) > 64 * 1024:
        continue  # keeps the corpus small and each run quick
    stored = os.path.join(OUT, "stored_" + name)
    with zipfile.ZipFile(stored, "w", zipfile.ZIP_STORED) as zout:
        for info, data in parts:
            copy = zipfile.ZipInfo(info.filename, date_time=(2024, 1, 1, 0, 0, 0))
            zout.writestr(copy, data, zipfile.ZIP_STORED)
