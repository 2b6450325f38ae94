#!/usr/bin/python3
"""Checks the built vorpelk.exe: PE headers, imports, and the bytes of its resources."""
import struct
import sys
import unittest

import pefile

EXE = None
PICTURE = None

RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION = 3, 5, 14, 16
BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82
WS_CHILD, WS_VISIBLE, WS_TABSTOP, WS_GROUP = 0x40000000, 0x10000000, 0x00010000, 0x00020000
WS_BORDER, WS_VSCROLL, WS_HSCROLL = 0x00800000, 0x00200000, 0x00100000
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_GROUPBOX = 0, 1, 7
SS_LEFT = 0
ES_MULTILINE, ES_AUTOVSCROLL, ES_AUTOHSCROLL = 0x4, 0x40, 0x80
ES_WANTRETURN, ES_NUMBER = 0x1000, 0x2000
KEY_FIELD = ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_TABSTOP

# class, id, text, x, y, width, height, styles beyond WS_CHILD | WS_VISIBLE
CONTROLS = [
    (BUTTON, -1, "Nachricht", 5, 5, 370, 145, BS_GROUPBOX),
    (STATIC, -1, "Klartext", 15, 20, 25, 8, SS_LEFT | WS_GROUP),
    (EDIT, 200, "", 15, 30, 150, 110,
     ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | WS_BORDER | WS_VSCROLL
     | WS_HSCROLL | WS_TABSTOP),
    (BUTTON, 100, "-->", 175, 65, 30, 14, BS_PUSHBUTTON | WS_TABSTOP),
    (BUTTON, 101, "<--", 175, 90, 30, 14, BS_PUSHBUTTON | WS_TABSTOP),
    (STATIC, -1, "Geheimtext", 215, 20, 40, 8, SS_LEFT | WS_GROUP),
    (EDIT, 201, "", 215, 30, 150, 110,
     ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER | WS_VSCROLL | WS_TABSTOP),
    (BUTTON, -1, "Parameter", 5, 155, 370, 115, BS_GROUPBOX),
    (STATIC, -1, "alpha", 15, 170, 20, 8, SS_LEFT | WS_GROUP),
    (EDIT, 202, "", 15, 180, 110, 35, KEY_FIELD),
    (STATIC, -1, "beta", 15, 220, 20, 8, SS_LEFT | WS_GROUP),
    (EDIT, 203, "", 15, 230, 110, 30, KEY_FIELD),
    (STATIC, -1, "p", 140, 170, 5, 8, SS_LEFT | WS_GROUP),
    (EDIT, 204, "", 140, 180, 100, 35, KEY_FIELD),
    (STATIC, -1, "Bitl\u00e4nge: ", 140, 231, 30, 8, SS_LEFT | WS_GROUP),
    (EDIT, 206, "", 180, 230, 60, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP),
    (BUTTON, 102, "erzeuge neues Schl\u00fcsselpaar", 140, 245, 100, 14,
     BS_DEFPUSHBUTTON | WS_TABSTOP),
    (STATIC, -1, "a", 255, 170, 5, 8, SS_LEFT | WS_GROUP),
    (EDIT, 205, "", 255, 180, 110, 35, KEY_FIELD),
    (BUTTON, 103, "Public-Key speichern", 255, 230, 110, 14, BS_PUSHBUTTON | WS_TABSTOP),
    (BUTTON, 104, "Geheimtext speichern", 255, 245, 110, 14, BS_PUSHBUTTON | WS_TABSTOP),
]

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "comdlg32.dll", "msvcrt.dll", "gdi32.dll",
               "advapi32.dll"}


def resources(pe):
    """Every resource as (type, name, language) -> bytes; names are upper-case strings or ids."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for named in kind.directory.entries:
            name = str(named.name) if named.name is not None else named.id
            for language in named.directory.entries:
                data = language.data.struct
                found[(kind.id, name, language.id)] = pe.get_data(data.OffsetToData, data.Size)
    return found


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, form):
        values = struct.unpack_from("<" + form, self.data, self.at)
        self.at += struct.calcsize("<" + form)
        return values if len(values) > 1 else values[0]

    def text(self):
        end = self.at
        while self.data[end:end + 2] != b"\0\0":
            end += 2
        value = self.data[self.at:end].decode("utf-16-le")
        self.at = end + 2
        return value

    def name_or_ordinal(self):
        if self.data[self.at:self.at + 2] == b"\xff\xff":
            self.at += 2
            return self.take("H")
        return self.text()

    def align(self):
        self.at = (self.at + 3) & ~3


class PeFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)
        cls.resources = resources(cls.pe)

    def test_headers_make_a_32_bit_gui_program_with_a_big_stack(self):
        optional = self.pe.OPTIONAL_HEADER
        self.assertEqual(self.pe.FILE_HEADER.Machine, 0x14C)  # i386
        self.assertEqual(optional.Magic, 0x10B)  # PE32
        self.assertEqual(optional.Subsystem, 2)  # Windows GUI
        self.assertEqual((optional.MajorSubsystemVersion, optional.MinorSubsystemVersion), (4, 0))
        self.assertEqual(optional.SizeOfStackReserve, 33554432)

    def test_imports_only_system_dlls(self):
        imported = {entry.dll.decode().lower(): {i.name.decode() for i in entry.imports if i.name}
                    for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(set(imported), SYSTEM_DLLS, "GMP and the C++ runtime are linked in")
        self.assertIn("GetSaveFileNameA", imported["comdlg32.dll"])
        for name in ("DialogBoxParamA", "EndDialog", "MessageBoxA", "GetDlgItemTextA",
                     "SetDlgItemTextA", "GetDlgItemInt", "SetDlgItemInt", "SendDlgItemMessageA",
                     "LoadIconA"):
            self.assertIn(name, imported["user32.dll"])
        for name in ("CreateFileA", "WriteFile", "CloseHandle", "GetCommandLineA"):
            self.assertIn(name, imported["kernel32.dll"])

    def test_resources_are_icon_dialog_and_version_in_english_us(self):
        kinds = {kind for kind, _, _ in self.resources}
        self.assertEqual(kinds, {RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION})
        self.assertEqual({language for _, _, language in self.resources}, {0x0409})
        self.assertIn((RT_DIALOG, "VORPELK", 0x0409), self.resources)
        self.assertIn((RT_GROUP_ICON, "VORPELK", 0x0409), self.resources)

    def test_dialog_template_holds_the_dialog_and_its_controls(self):
        r = Reader(self.resources[(RT_DIALOG, "VORPELK", 0x0409)])
        style, ex_style, count, x, y, width, height = r.take("IIHhhhh")
        self.assertEqual(style, 0x10CA0040)
        self.assertNotEqual(style >> 16, 0xFFFF, "a classic, not an extended template")
        self.assertEqual(ex_style, 0)
        self.assertEqual((count, x, y, width, height), (21, -32768, 0, 384, 277))
        self.assertEqual(r.name_or_ordinal(), "", "no menu")
        self.assertEqual(r.name_or_ordinal(), "", "the dialog class")
        self.assertEqual(r.text(), "Vorpelk")
        self.assertEqual(r.take("H"), 8)
        self.assertEqual(r.text(), "MS Sans Serif")
        for row in CONTROLS:
            with self.subTest(control=row[2] or row[1]):
                r.align()
                style, ex_style, x, y, width, height, control_id = r.take("IIhhhhH")
                kind = r.name_or_ordinal()
                text = r.name_or_ordinal()
                extra = r.take("H")
                expected_kind, expected_id, expected_text, *place, further = row
                self.assertEqual(kind, expected_kind)
                self.assertEqual(control_id, expected_id & 0xFFFF)
                self.assertEqual(text, expected_text)
                self.assertEqual([x, y, width, height], place)
                self.assertEqual(style, WS_CHILD | WS_VISIBLE | further, hex(style))
                self.assertEqual(ex_style, 0)
                self.assertEqual(extra, 0)
        self.assertEqual(r.at + (-r.at % 4), len(r.data) + (-len(r.data) % 4))

    def test_icon_is_the_text_picture_in_black_and_white(self):
        group = self.resources[(RT_GROUP_ICON, "VORPELK", 0x0409)]
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind, count), (0, 1, 1))
        width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from(
            "<BBBBHHIH", group, 6)
        self.assertEqual((width, height, colours, planes, bits), (32, 32, 2, 1, 1))
        image = self.resources[(RT_ICON, icon_id, 0x0409)]
        self.assertEqual(len(image), size)
        header = struct.unpack_from("<IiiHHI", image)
        self.assertEqual(header, (40, 32, 64, 1, 1, 0))
        self.assertEqual(image[40:48], b"\0\0\0\0\xff\xff\xff\0")  # black, white
        colour, mask = image[48:48 + 128], image[48 + 128:48 + 256]
        with open(PICTURE, encoding="ascii") as picture:
            rows = [line.rstrip("\n") for line in picture if not line.startswith(";")]
        for row_number, row in enumerate(rows):
            stored = 31 - row_number  # bottom-up
            colour_bits = int.from_bytes(colour[4 * stored:4 * stored + 4], "big")
            mask_bits = int.from_bytes(mask[4 * stored:4 * stored + 4], "big")
            for column, pixel in enumerate(row):
                bit = 1 << (31 - column)
                seen = "." if mask_bits & bit else ("-" if colour_bits & bit else "#")
                if seen == "." and colour_bits & bit:
                    seen = "?"  # would invert the screen, not leave it
                self.assertEqual(seen, pixel, f"row {row_number}, column {column}")
        # The picture: a rounded white card with a black two-pixel outline over the middle
        # twenty rows, letters on it, transparent above, below and at the corners.
        self.assertTrue(all(set(rows[r]) == {"."} for r in list(range(6)) + list(range(26, 32))))
        for r in range(6, 26):
            self.assertNotIn(".", rows[r][3:29])
        for corner in (rows[6][0], rows[6][31], rows[25][0], rows[25][31]):
            self.assertEqual(corner, ".")
        for r in range(9, 23):
            self.assertEqual(rows[r][:2] + rows[r][30:], "####")
        self.assertEqual(rows[6][3:29] + rows[7][3:29], "#" * 52)
        self.assertGreater(sum(row[4:29].count("#") for row in rows[10:22]), 60, "letters")

    def test_version_block(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00010000, 0))
        self.assertEqual((fixed.FileFlagsMask, fixed.FileFlags), (0, 0))
        self.assertEqual((fixed.FileOS, fixed.FileType, fixed.FileSubtype), (0x4, 0x1, 0))
        self.assertEqual((fixed.FileDateMS, fixed.FileDateLS), (0, 0))
        tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                tables += info.StringTable
            elif info.Key == b"VarFileInfo":
                translations += [v.entry for v in info.Var]
        self.assertEqual([t.LangID for t in tables], [b"040704e4"])
        entries = tables[0].entries
        expected = {
            b"FileDescription": b"Asymmetrische Chiffrierung nach Vorpelk",
            b"FileVersion": b"1.00",
            b"ProductVersion": b"1.00",
            b"ProductName": b"Vorpelk",
            b"InternalName": b"vorpelk",
            b"OriginalFilename": b"vorpelk.exe",
        }
        for key, value in expected.items():
            self.assertEqual(entries.get(key), value, key)
        self.assertEqual([{k: v.encode() if isinstance(v, str) else v for k, v in t.items()}
                          for t in translations], [{b"Translation": b"0x0407 0x04e4"}])


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check_pe.py vorpelk.exe vorpelk-icon.txt")
    EXE, PICTURE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=1)
