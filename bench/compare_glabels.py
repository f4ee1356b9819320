#!/usr/bin/env python3
"""Waybills per second against gLabels' batch tool, in one run.

bench_waybills prints its 1 000 waybills and e-waybills and writes both
layouts with their values (--export-layouts); the same items, positions,
fonts, barcodes and values then go into two gLabels documents merged from
those values, and glabels-3-batch prints each into a PDF. The last line:

  waybills_per_s= ewaybills_per_s= glabels_waybills_per_s=
  glabels_ewaybills_per_s= ratio_waybills= ratio_ewaybills=

Needs glabels-3-batch (Debian package glabels, not installed by
scripts/setup-deps: the comparison is no part of the tests).

  bench/compare_glabels.py [BENCH_WAYBILLS_BINARY]
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import quoteattr

BLACK = '"0x000000ff"'
# gLabels reads a missing matrix as all zeros: nothing would show.
PLAIN = 'a0="1" a1="0" a2="0" a3="1" a4="0" a5="0"'
POINT_MM = 25.4 / 72


def mm(value):
    return quoteattr(f"{float(value):g}mm")


def items_of(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    paper = next(r for r in rows if r["column"] == "paper")
    return float(paper["w"]), float(paper["h"]), [r for r in rows if r["column"] != "paper"]


def object_of(item, merged, paper_width):
    x, y, w, h = (float(item[k] or 0) for k in ("x", "y", "w", "h"))
    line = mm(item["line"] or 0.3)
    kind = item["kind"]
    if kind == "BOX":
        return (f"<Object-box {PLAIN} x={mm(x)} y={mm(y)} w={mm(w)} h={mm(h)} line_width={line} "
                f'line_color={BLACK} fill_color="0x00000000"/>')
    if kind == "LINE":
        return (f"<Object-line {PLAIN} x={mm(x)} y={mm(y)} dx={mm(w)} dy={mm(h)} line_width={line} "
                f"line_color={BLACK}/>")
    if item["column"] not in merged:
        return ""
    field = quoteattr(item["column"])
    if kind == "BARCODE":
        if item["symbology"] == "QR":
            kind_attrs = 'backend="libqrencode" style="IEC18004" text="False"'
        else:
            kind_attrs = 'backend="gnu-barcode" style="Code128" text="True"'
        return (f"<Object-barcode {PLAIN} x={mm(x)} y={mm(y)} w={mm(w)} h={mm(h)} {kind_attrs} "
                f'checksum="True" color={BLACK} field={field}/>')
    points = float(item["points"] or 9)
    # The program wraps a text after its number of Chinese characters.
    width = min(float(item["chars"] or 25) * points * POINT_MM, paper_width - x)
    weight = "Bold" if item["bold"] == "1" else "Regular"
    return (f"<Object-text {PLAIN} x={mm(x)} y={mm(y)} w={mm(width)} h={mm(points * POINT_MM * 3.6)} "
            f'justify="Left" valign="Top" auto_shrink="False">'
            f'<Span font_family="Noto Serif CJK SC" font_size="{points:g}" '
            f'font_weight="{weight}" font_italic="False" color={BLACK} line_spacing="1">'
            f"<Field name={field}/></Span></Object-text>")


def write_document(stem, document):
    width, height, items = items_of(stem + "-items.tsv")
    with open(stem + ".csv", encoding="utf-8") as f:
        merged = set(f.readline().strip().split(","))
    objects = "\n    ".join(o for o in (object_of(i, merged, width) for i in items) if o)
    with open(document, "w", encoding="utf-8") as f:
        f.write(f"""<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="Bench" part="waybill" size="Other" width={mm(width)} height={mm(height)}
            description="one waybill a page">
    <Meta category="label"/>
    <Label-rectangle id="0" width={mm(width)} height={mm(height)} round="0mm" x_waste="0mm"
                     y_waste="0mm">
      <Layout nx="1" ny="1" x0="0mm" y0="0mm" dx={mm(width)} dy={mm(height)}/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    {objects}
  </Objects>
  <Merge type="Text/Comma/Line1Keys" src={quoteattr(os.path.abspath(stem + ".csv"))}/>
</Glabels-document>
""")


def glabels_rate(stem, records):
    document = stem + ".glabels"
    write_document(stem, document)
    output = stem + "-glabels.pdf"
    started = time.monotonic()
    subprocess.run(["glabels-3-batch", "-o", output, document], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.monotonic() - started
    if not os.path.exists(output):
        sys.exit(f"glabels-3-batch wrote no {output}")
    return records / seconds


def main():
    if not shutil.which("glabels-3-batch"):
        sys.exit("glabels-3-batch is missing: apt-get install glabels")
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench_waybills"
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([binary, "--export-layouts", folder], check=True,
                             capture_output=True, text=True)
        print(run.stdout, end="")
        ours = dict(pair.split("=") for pair in run.stdout.strip().splitlines()[-1].split())
        figures = {}
        for name in ("waybills", "ewaybills"):
            stem = os.path.join(folder, name[:-1])
            with open(stem + ".csv", encoding="utf-8") as f:
                records = sum(1 for _ in f) - 1
            theirs = glabels_rate(stem, records)
            print(f"gLabels, {records} {name}: {records / theirs:.2f} s")
            figures[f"glabels_{name}_per_s"] = theirs
            figures[f"ratio_{name}"] = float(ours[f"{name}_per_s"]) / theirs
        print(" ".join([f"waybills_per_s={ours['waybills_per_s']}",
                        f"ewaybills_per_s={ours['ewaybills_per_s']}"] +
                       [f"{key}={value:.1f}" for key, value in figures.items()]))


if __name__ == "__main__":
    main()
