#!/usr/bin/python3
"""Makes the workbooks tst_sheet_reader reads.

Needs python3-openpyxl and python3-xlwt. Run it from anywhere; the files are
written next to this script and kept in the repository, the tests do not run
python. Workbooks openpyxl cannot write (rich text, cached formula values,
cells without references, damaged parts) are put together from their XML.
"""

import datetime
import os
import struct
import zipfile

import openpyxl
import xlwt
from openpyxl.styles import Font
from openpyxl.utils.datetime import CALENDAR_MAC_1904

HERE = os.path.dirname(os.path.abspath(__file__))


def out(name):
    return os.path.join(HERE, name)


def fixed_zip_dates(name):
    """Rewrites a zip with fixed entry times, so a re-run changes no byte."""
    with zipfile.ZipFile(out(name)) as zin:
        parts = [(i.filename, zin.read(i.filename)) for i in zin.infolist()]
    with zipfile.ZipFile(out(name), "w", zipfile.ZIP_DEFLATED) as zout:
        for part, data in parts:
            zout.writestr(zipfile.ZipInfo(part, (2024, 1, 1, 0, 0, 0)), data,
                          zipfile.ZIP_DEFLATED)


def patch_part(name, part, old, new):
    """Replaces a text in one part of a written workbook."""
    with zipfile.ZipFile(out(name)) as zin:
        parts = [(i.filename, zin.read(i.filename)) for i in zin.infolist()]
    with zipfile.ZipFile(out(name), "w", zipfile.ZIP_DEFLATED) as zout:
        for each, data in parts:
            if each == part:
                assert old in data
                data = data.replace(old, new)
            zout.writestr(zipfile.ZipInfo(each, (2024, 1, 1, 0, 0, 0)), data,
                          zipfile.ZIP_DEFLATED)


def save(wb, name):
    wb.properties.created = datetime.datetime(2024, 1, 1)
    wb.properties.modified = datetime.datetime(2024, 1, 1)
    wb.save(out(name))
    fixed_zip_dates(name)


# -- Workbooks from their XML ------------------------------------------------

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"


def sheet_xml(rows_xml, tail=""):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}"><sheetData>'
            f"{rows_xml}</sheetData>{tail}</worksheet>")


def hand_made(name, sheets, shared=None, workbook_pr=""):
    """sheets: (sheet name, part file name, sheet XML) in workbook order."""
    types = ['<Default Extension="rels" ContentType="application/'
             'vnd.openxmlformats-package.relationships+xml"/>',
             '<Default Extension="xml" ContentType="application/xml"/>']
    wb_sheets, wb_rels = [], []
    for n, (title, part, _) in enumerate(sheets, 1):
        wb_sheets.append(f'<sheet name="{title}" sheetId="{n}" r:id="rId{n}"/>')
        wb_rels.append(f'<Relationship Id="rId{n}" Type="{REL}/worksheet" '
                       f'Target="worksheets/{part}"/>')
    if shared is not None:
        wb_rels.append(f'<Relationship Id="rIdS" Type="{REL}/sharedStrings" '
                       'Target="sharedStrings.xml"/>')
    with zipfile.ZipFile(out(name), "w", zipfile.ZIP_DEFLATED) as z:
        def put(part, text):
            z.writestr(zipfile.ZipInfo(part, (2024, 1, 1, 0, 0, 0)),
                       text.encode("utf-8"), zipfile.ZIP_DEFLATED)
        put("[Content_Types].xml",
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://'
            'schemas.openxmlformats.org/package/2006/content-types">'
            + "".join(types) + "</Types>")
        put("_rels/.rels",
            f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL}">'
            f'<Relationship Id="rId1" Type="{REL}/officeDocument" '
            'Target="xl/workbook.xml"/></Relationships>')
        put("xl/workbook.xml",
            f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" '
            f'xmlns:r="{REL}">{workbook_pr}<sheets>{"".join(wb_sheets)}</sheets>'
            "</workbook>")
        put("xl/_rels/workbook.xml.rels",
            f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL}">'
            + "".join(wb_rels) + "</Relationships>")
        if shared is not None:
            put("xl/sharedStrings.xml",
                f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN}">'
                + "".join(f"<si>{s}</si>" for s in shared) + "</sst>")
        for _, part, xml in sheets:
            put("xl/worksheets/" + part, xml)


def strings_and_values():
    shared = [
        "<t>收件人</t>",
        '<r><rPr><b/></rPr><t>电</t></r><r><t xml:space="preserve">话 </t></r>'
        "<rPh sb=\"0\" eb=\"1\"><t>でんわ</t></rPh><phoneticPr fontId=\"1\"/>",
        "<t>张三</t>",
        "<t>第一行_x000D_\n第二行</t>",
    ]
    rows = (
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
        '<c r="C1" t="inlineStr"><is><t>备注</t></is></c>'
        '<c r="D1" t="inlineStr"><is><r><t>公</t></r><r><rPr><i/></rPr><t>式</t></r>'
        '<rPh><t>こうしき</t></rPh></is></c>'
        '<c r="E1" t="inlineStr"><is><t>真假</t></is></c>'
        '<c r="F1" t="inlineStr"><is><t>错误</t></is></c></row>'
        '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>13800138000</v></c>'
        '<c r="C2" t="s"><v>3</v></c>'
        '<c r="D2" t="str"><f>A2&amp;"先生"</f><v>张三先生</v></c>'
        '<c r="E2" t="b"><v>1</v></c><c r="F2" t="e"><f>NA()</f><v>#N/A</v></c></row>'
        '<row r="3"><c r="A3" t="inlineStr"><is><t>李四</t></is></c>'
        '<c r="B3"><f>1+2</f><v>3</v></c><c r="D3"><f>B3/4</f><v>0.75</v></c>'
        '<c r="E3" t="b"><v>0</v></c><c r="F3" t="e"><v>#DIV/0!</v></c></row>'
    )
    hand_made("strings.xlsx", [("订单", "sheet1.xml", sheet_xml(rows))], shared)


def cells_without_references():
    # Rows and cells without "r" follow the one before them.
    rows = (
        "<row><c t=\"inlineStr\"><is><t>A</t></is></c>"
        "<c t=\"inlineStr\"><is><t>B</t></is></c>"
        "<c t=\"inlineStr\"><is><t>C</t></is></c></row>"
        "<row><c><v>1</v></c><c r=\"C2\"><v>3</v></c></row>"
        "<row r=\"4\"><c r=\"B4\"><v>5</v></c><c><v>6</v></c></row>"
        "<row><c><v>7</v></c></row>"
    )
    hand_made("no_refs.xlsx", [("表", "sheet1.xml", sheet_xml(rows))])


def hostile():
    """A value in the last column beside 3 000 short rows, and shared
    strings that inflate a thousandfold (a zip bomb, kept small here)."""
    rows = ['<row r="1"><c r="A1" t="inlineStr"><is><t>单号</t></is></c>'
            '<c r="B1" t="inlineStr"><is><t>收件人</t></is></c></row>']
    for r in range(2, 3002):
        far = '<c r="XFD2" t="inlineStr"><is><t>远</t></is></c>' if r == 2 else ""
        rows.append(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c>'
                    f'<c r="B{r}" t="inlineStr"><is><t>张三</t></is></c>{far}</row>')
    hand_made("far_column.xlsx", [("表", "sheet1.xml", sheet_xml("".join(rows)))])
    hand_made("strings_bomb.xlsx",
              [("表", "sheet1.xml",
                sheet_xml('<row r="1"><c r="A1" t="s"><v>0</v></c></row>'))],
              shared=["<t>a</t>"] * 600000)


def refusals():
    inline = '<c r="A1" t="inlineStr"><is><t>单号</t></is></c>'
    hand_made("bad_string_index.xlsx",
              [("表", "sheet1.xml",
                sheet_xml(f'<row r="1">{inline}</row><row r="2">'
                          '<c r="A2" t="s"><v>99999999</v></c></row>'))],
              shared=["<t>只有一个</t>"])
    hand_made("bad_column.xlsx",
              [("表", "sheet1.xml",
                sheet_xml(f'<row r="1">{inline}<c r="XFE1"><v>1</v></c></row>'))])
    hand_made("bad_row.xlsx",
              [("表", "sheet1.xml",
                sheet_xml(f'<row r="1">{inline}</row><row r="99999999">'
                          '<c r="A99999999"><v>1</v></c></row>'))])
    hand_made("bad_xml.xlsx",
              [("表", "sheet1.xml",
                sheet_xml(f'<row r="1">{inline}</row><row r="2"><c r="A2"><v>1</c>'))])
    hand_made("no_sheets.xlsx", [])
    hand_made("styled_only.xlsx",
              [("表", "sheet1.xml",
                sheet_xml('<row r="1"><c r="A1" s="0"/><c r="B1" s="0"/></row>'))])

    # A zip that holds no workbook.
    with zipfile.ZipFile(out("plain.zip.xlsx"), "w") as z:
        z.writestr(zipfile.ZipInfo("readme.txt", (2024, 1, 1, 0, 0, 0)), "不是表格\n")

    # The first half of a good workbook.
    with open(out("numbers.xlsx"), "rb") as f:
        data = f.read()
    with open(out("truncated.xlsx"), "wb") as f:
        f.write(data[: len(data) // 2])

    with open(out("text.xlsx"), "w", encoding="utf-8") as f:
        f.write("收件人,电话\n张三,13800138000\n")
    open(out("empty.xlsx"), "wb").close()


def encrypted():
    """An OLE2 file shaped as Excel saves a workbook with a password: the
    streams EncryptionInfo and EncryptedPackage (their content is filler)."""
    sector = 512
    stream_size = 4096  # at the mini-stream cutoff: kept in normal sectors
    per_stream = stream_size // sector
    # Sector 0: FAT, 1: directory, then the two streams.
    fat = [0xFFFFFFFD, 0xFFFFFFFE]
    first_info, first_package = 2, 2 + per_stream
    for first in (first_info, first_package):
        fat += [first + i + 1 for i in range(per_stream - 1)] + [0xFFFFFFFE]
    fat += [0xFFFFFFFF] * (sector // 4 - len(fat))

    def entry(name, kind, start, size, child=0xFFFFFFFF, right=0xFFFFFFFF):
        raw = name.encode("utf-16-le") + b"\0\0"
        return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1)
                + struct.pack("<III", 0xFFFFFFFF, right, child) + b"\0" * 16
                + struct.pack("<I", 0) + b"\0" * 16
                + struct.pack("<IQ", start, size))

    directory = (entry("Root Entry", 5, 0xFFFFFFFE, 0, child=1)
                 + entry("EncryptionInfo", 2, first_info, stream_size, right=2)
                 + entry("EncryptedPackage", 2, first_package, stream_size)
                 + b"\0" * 128)
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
              + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 0xFFFFFFFE, 0,
                            0xFFFFFFFE, 0)
              + struct.pack("<I", 0) + struct.pack("<I", 0xFFFFFFFF) * 108)
    assert len(header) == 512 and len(directory) == 512
    with open(out("encrypted.xlsx"), "wb") as f:
        f.write(header + struct.pack("<128I", *fat) + directory
                + b"\x5a" * (2 * stream_size))


# -- Workbooks written by openpyxl -------------------------------------------

def numbers():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "数值"
    ws.append(["名称", "数值"])
    for label, value in [("和", 0.1 + 0.2), ("整数", 42), ("整的小数", 42.0),
                         ("负数", -3.5), ("电话", 13800138000),
                         ("金额", 1234567.891), ("小", 0.000123),
                         ("三分之一", 1 / 3), ("负零", -0.0), ("大", 1e20)]:
        ws.append([label, value])
    # A number with a number format that is not a date.
    ws.append(["格式", 45000])
    ws.cell(ws.max_row, 2).number_format = '0.00" d";[Red]-0.00'
    save(wb, "numbers.xlsx")
    # openpyxl writes 0.1 + 0.2 as 0.3; Excel keeps all 17 digits.
    patch_part("numbers.xlsx", "xl/worksheets/sheet1.xml", b"<v>0.3</v>",
               b"<v>0.30000000000000004</v>")


def dates(name, epoch=None):
    wb = openpyxl.Workbook()
    if epoch:
        wb.epoch = epoch
    ws = wb.active
    ws.title = "日期"
    ws.append(["种类", "值"])
    rows = [
        ("日期", datetime.date(2024, 3, 5), "yyyy-mm-dd"),
        ("内置日期", datetime.datetime(2024, 3, 5), "mm-dd-yy"),
        ("日期时间", datetime.datetime(2024, 3, 5, 14, 30, 15), "yyyy-mm-dd hh:mm:ss"),
        ("零点", datetime.datetime(2024, 3, 5), "yyyy-mm-dd hh:mm"),
        ("时间", datetime.time(8, 5, 0), "h:mm:ss"),
        ("中文格式", datetime.date(2023, 12, 31), '[$-804]yyyy"年"m"月"d"日";@'),
        ("红色", datetime.date(2024, 2, 29), "[Red]d/m/yyyy"),
    ]
    for label, value, fmt in rows:
        ws.append([label, value])
        ws.cell(ws.max_row, 2).number_format = fmt
    if not epoch:
        # Serial days around the 1900 leap-year bug.
        for serial in (59, 60, 61):
            ws.append([f"序号{serial}", serial])
            ws.cell(ws.max_row, 2).number_format = "yyyy-mm-dd"
    save(wb, name)


def gaps():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "稀疏"
    ws["A1"] = "单号"
    ws["C1"] = "电话"
    ws["A2"] = "D001"
    ws["C2"] = "13800138000"
    # Row 3 is missing; row 4 reaches past the header.
    ws["B4"] = "只在B"
    ws["E4"] = "超出"
    # Row 5 and 6 missing, row 7 holds a value again; rows 8-9 only styled.
    ws["A7"] = "D007"
    ws["A8"].font = Font(bold=True)
    ws["F9"].font = Font(bold=True)
    save(wb, "gaps.xlsx")


def merged():
    """The top-left cell of a merge holds its value; what Calc keeps in the
    covered cells (B3 here) stays hidden, as on screen."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "合并"
    ws.append(["省", "市", "区"])
    ws.append(["广东", "深圳", "南山"])
    ws.append([None, None, "福田"])
    ws.append(["浙江", "杭州", None])
    ws.merge_cells("A2:A3")
    ws.merge_cells("B2:B3")
    ws.merge_cells("B4:C4")
    # A merge reaching past the data does not widen the sheet.
    ws["A6"] = "备注"
    ws.merge_cells("A6:H9")
    save(wb, "merged.xlsx")
    patch_part("merged.xlsx", "xl/worksheets/sheet1.xml", b'<c r="C3" ',
               b'<c r="B3" t="inlineStr"><is><t>hidden</t></is></c><c r="C3" ')


def formats():
    """Number formats an import must honour besides dates, and numbers too
    long for the 15 digits a workbook keeps."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "格式"
    ws.append(["种类", "值"])
    for label, value, fmt in [("邮编", 10020, "000000"), ("负的邮编", -42, "00000"),
                              ("带小数的邮编", 10020.5, "000000"),
                              ("百分比", 0.5, "0%"), ("两位百分比", 0.1234, "0.00%"),
                              ("自定百分比", 0.075, "[Blue]0.0%"),
                              ("文本格式的数", 10020, "@"), ("文本格式的文本", "007", "@"),
                              ("文本格式的日期数", 45000, "@"),
                              ("长单号", 98765432109876543210, "General"),
                              ("长单号文本", "98765432109876543210", "@")]:
        ws.append([label, value])
        ws.cell(ws.max_row, 2).number_format = fmt
    save(wb, "formats.xlsx")


def second_part():
    """The first sheet is stored as sheet2.xml and the second as sheet1.xml."""
    wb = openpyxl.Workbook()
    first = wb.active
    first.title = "订单"
    first.append(["单号", "件数"])
    first.append(["D100", 2])
    second = wb.create_sheet("旧数据")
    second.append(["不是", "这一张"])
    save(wb, "second_part.xlsx")
    with zipfile.ZipFile(out("second_part.xlsx")) as zin:
        parts = [(i.filename, zin.read(i.filename)) for i in zin.infolist()]
    swap = {"xl/worksheets/sheet1.xml": "xl/worksheets/sheet2.xml",
            "xl/worksheets/sheet2.xml": "xl/worksheets/sheet1.xml"}
    with zipfile.ZipFile(out("second_part.xlsx"), "w", zipfile.ZIP_DEFLATED) as zout:
        for part, data in parts:
            if part == "xl/_rels/workbook.xml.rels":
                data = (data.replace(b"sheet1.xml", b"@").replace(b"sheet2.xml", b"sheet1.xml")
                        .replace(b"@", b"sheet2.xml"))
            zout.writestr(zipfile.ZipInfo(swap.get(part, part), (2024, 1, 1, 0, 0, 0)),
                          data, zipfile.ZIP_DEFLATED)


def empty_sheet():
    save(openpyxl.Workbook(), "empty_sheet.xlsx")


# -- The old binary format ---------------------------------------------------

def xls():
    book = xlwt.Workbook(encoding="utf-8")
    ws = book.add_sheet("快件")
    for col, text in enumerate(["收件人", "件数", "重量", "日期", "时间点", "时间"]):
        ws.write(0, col, text)
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    stamp_style = xlwt.easyxf(num_format_str="YYYY-MM-DD hh:mm:ss")
    time_style = xlwt.easyxf(num_format_str="hh:mm:ss")
    ws.write(1, 0, "张三")
    ws.write(1, 1, 3)
    ws.write(1, 2, 0.1 + 0.2)
    ws.write(1, 3, datetime.date(2024, 3, 5), date_style)
    ws.write(1, 4, datetime.datetime(2024, 3, 5, 14, 30, 15), stamp_style)
    ws.write(1, 5, datetime.time(8, 5, 0), time_style)
    # Row 3 (index 2) left out.
    ws.write(3, 0, "李四")
    ws.write(3, 1, 13800138000)
    ws.write(3, 2, -2.5)
    ws.write(3, 4, datetime.datetime(2024, 3, 6), stamp_style)
    book.save(out("waybills.xls"))


def xls_merged_and_long():
    book = xlwt.Workbook(encoding="utf-8")
    ws = book.add_sheet("快件")
    ws.write(0, 0, "快递单号")
    ws.write(0, 1, "件数")
    ws.write(1, 0, 12345678901234567890)
    ws.write(1, 1, 3)
    ws.write_merge(2, 3, 0, 1, "合并")
    ws.write(4, 0, "SF1")
    book.save(out("merged_long.xls"))


def shipments():
    """A day's shipments as an office sends them: a bad date, an empty row."""
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "发件"
    ws.append(["单号", "收件人", "日期", "费用", "地址"])
    ws.append(["S001", "张三", datetime.date(2026, 3, 1), 12.5, "杭州市中山路1号"])
    ws.append(["S002", "李四", "三月一日", 8, "上海市南京路2号"])
    ws.append([None, None, None, None, None])
    ws.append(["S003", "王五", datetime.date(2026, 3, 2), 0.1 + 0.2, "广州市天河路3号"])
    for row in (2, 5):
        ws.cell(row=row, column=3).number_format = "yyyy-mm-dd"
    save(wb, "shipments.xlsx")


if __name__ == "__main__":
    strings_and_values()
    cells_without_references()
    numbers()
    dates("dates.xlsx")
    dates("dates_1904.xlsx", CALENDAR_MAC_1904)
    gaps()
    merged()
    formats()
    hostile()
    xls_merged_and_long()
    second_part()
    empty_sheet()
    xls()
    encrypted()
    refusals()
    shipments()
