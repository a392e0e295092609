#!/ usr / bin / env python3
"""Writes the text encoder's tables: the single-byte code pages, GB18030 and the printer profiles.

Every table is read from the build machine's iconv (glibc) through ctypes, so the Linux build and the
cross-built Windows DLL carry the same bytes. A character is in a page when iconv converts it alone, from a
fresh state, to exactly one byte that is not a control (0x00-0x1F, 0x7F): a printer would obey such a byte
as a command. Control characters (C0, DEL and C1: U+0000-U+001F, U+007F-U+009F) are never text either,
in whatever page iconv would place them. Characters that a page reaches only as two bytes (base letter and combining mark in CP1255 and
CP1258) are left out: the printer is sent one byte per character.
"""

import argparse
import ctypes
import os
import sys
#ESC t number, iconv name, what the printer calls it.All are glibc converters; CP775 is the Baltic Rim
#DOS page(IBM775).
CODE_PAGES = [
    (0, "CP437", "PC437 USA, standard Europe"),
    (2, "CP850", "PC850 Multilingual"),
    (3, "CP860", "PC860 Portuguese"),
    (4, "CP863", "PC863 Canadian-French"),
    (5, "CP865", "PC865 Nordic"),
    (13, "CP857", "PC857 Turkish"),
    (14, "CP737", "PC737 Greek"),
    (15, "ISO-8859-7", "ISO 8859-7 Greek"),
    (16, "CP1252", "Windows-1252 Latin 1"),
    (17, "CP866", "PC866 Cyrillic #2"),
    (18, "CP852", "PC852 Latin 2"),
    (19, "CP858", "PC858 Euro"),
    (33, "CP775", "PC775 Baltic Rim"),
    (34, "CP855", "PC855 Cyrillic"),
    (35, "CP861", "PC861 Icelandic"),
    (36, "CP862", "PC862 Hebrew"),
    (37, "CP864", "PC864 Arabic"),
    (38, "CP869", "PC869 Greek"),
    (39, "ISO-8859-2", "ISO 8859-2 Latin 2"),
    (40, "ISO-8859-15", "ISO 8859-15 Latin 9"),
    (45, "CP1250", "Windows-1250 Latin 2"),
    (46, "CP1251", "Windows-1251 Cyrillic"),
    (47, "CP1253", "Windows-1253 Greek"),
    (48, "CP1254", "Windows-1254 Turkish"),
    (49, "CP1255", "Windows-1255 Hebrew"),
    (50, "CP1256", "Windows-1256 Arabic"),
    (51, "CP1257", "Windows-1257 Baltic"),
    (52, "CP1258", "Windows-1258 Vietnamese"),
]
NAMES = {number: name for number, name, _ in CODE_PAGES}

libc = ctypes.CDLL(None)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
FAILED = ctypes.c_size_t(-1).value


class Converter:
    def __init__(self, to, from_):
        self.cd = libc.iconv_open(to.encode(), from_.encode())
        if self.cd is None or self.cd == FAILED:
            sys.exit(f"make_text_tables: iconv has no converter from {from_} to {to}")

    def convert(self, data):
        """The whole conversion of data from a fresh state, or None if iconv refuses any of it."""
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(64)
        in_ptr = ctypes.c_void_p(ctypes.addressof(source))
        in_left = ctypes.c_size_t(len(data))
        out_ptr = ctypes.c_void_p(ctypes.addressof(target))
        out_left = ctypes.c_size_t(64)
        libc.iconv(self.cd, None, None, None, None)
        if libc.iconv(self.cd, ctypes.byref(in_ptr), ctypes.byref(in_left), ctypes.byref(out_ptr),
                      ctypes.byref(out_left)) == FAILED or in_left.value:
            return None
#Flush what a stateful converter(CP1255, CP1258) holds back waiting for a combining mark.
        if libc.iconv(self.cd, None, None, ctypes.byref(out_ptr), ctypes.byref(out_left)) == FAILED:
            return None
        return target.raw[:64 - out_left.value]


def is_control(byte):
    return byte < 0x20 or byte == 0x7F


def is_control_character(cp):
    return cp < 0x20 or 0x7F <= cp < 0xA0


def bmp_code_points():
    return (cp for cp in range(0x10000) if not 0xD800 <= cp < 0xE000)


def code_page_tables(iconv_name):
    """(byte -> code point, code point -> byte) of one page, text bytes only."""
    decode = Converter("UTF-32LE", iconv_name)
    encode = Converter(iconv_name, "UTF-32LE")
    forward = [0] * 256
    for byte in range(256):
        if is_control(byte):
            continue
        text = decode.convert(bytes([byte]))
        if text is not None and len(text) == 4 and not is_control_character(int.from_bytes(text, "little")):
            forward[byte] = int.from_bytes(text, "little")
    reverse = {}
    for cp in bmp_code_points():
        if is_control_character(cp):
            continue
        out = encode.convert(cp.to_bytes(4, "little"))
        if out is not None and len(out) == 1 and not is_control(out[0]):
            reverse[cp] = out[0]
    return forward, reverse


def gb18030_linear(code):
    return (((code[0] - 0x81) * 10 + (code[1] - 0x30)) * 126 + (code[2] - 0x81)) * 10 + (code[3] - 0x30)


def gb18030_tables():
    """Two-byte codes of the BMP, and the runs of four-byte codes whose linear index is cp + delta."""
    encode = Converter("GB18030", "UTF-32LE")
    two_byte = [0] * 0x10000
    runs = []  # [first, last, delta]
    for cp in bmp_code_points():
        if cp < 0xA0:  # ASCII goes as single bytes; controls never go
            continue
        out = encode.convert(cp.to_bytes(4, "little"))
        if out is None:
            continue
        if len(out) == 2:
            two_byte[cp] = out[0] << 8 | out[1]
        elif len(out) == 4:
            delta = gb18030_linear(out) - cp
            if runs and runs[-1][1] == cp - 1 and runs[-1][2] == delta:
                runs[-1][1] = cp
            else:
                runs.append([cp, cp, delta])
        else:
            sys.exit(f"make_text_tables: GB18030 gives {len(out)} bytes for U+{cp:04X}")
#Beyond the BMP the four - byte codes are one linear run from 90 30 81 30; the encoder computes them.
    for cp in (0x10000, 0x1F600, 0x10FFFF):
        out = encode.convert(cp.to_bytes(4, "little"))
        if out is None or len(out) != 4 or gb18030_linear(out) != 189000 + cp - 0x10000:
            sys.exit(f"make_text_tables: iconv's GB18030 is not linear beyond the BMP at U+{cp:X}")
    return two_byte, runs


def gb18030_two_byte_beyond_bmp():
    """Two-byte codes that iconv reads as characters beyond the BMP: (code, code point), for a reader."""
    decode = Converter("UTF-32LE", "GB18030")
    found = []
    for lead in range(0x81, 0xFF):
        for trail in [*range(0x40, 0x7F), *range(0x80, 0xFF)]:
            out = decode.convert(bytes([lead, trail]))
            if out is not None and len(out) == 4 and int.from_bytes(out, "little") > 0xFFFF:
                found.append((lead << 8 | trail, int.from_bytes(out, "little")))
    return found


def read_profiles(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cells = line.split()
            if len(cells) != 6:
                sys.exit(f"{path}:{number}: a profile row has six cells")
            name, width, font_a, font_b, pages, double_byte = cells
            page_numbers = [int(page) for page in pages.split(",")]
            if len(set(page_numbers)) != len(page_numbers):
                sys.exit(f"{path}:{number}: a code page is listed twice")
            for page in page_numbers:
                if page not in NAMES:
                    sys.exit(f"{path}:{number}: code page {page} has no table")
            if double_byte not in ("gb18030", "-"):
                sys.exit(f"{path}:{number}: the last cell is gb18030 or -")
            rows.append((name, int(width), int(font_a), int(font_b), page_numbers, double_byte == "gb18030"))
    if len({row[0] for row in rows}) != len(rows):
        sys.exit(f"{path}: a profile name is used twice")
    return rows


def numbers(values, per_line, width):
    lines = []
    for start in range(0, len(values), per_line):
        lines.append("    " + ", ".join(f"{value:#0{width}x}" for value in values[start:start + per_line]) + ",")
    return "\n".join(lines)


def write_tables(out, profiles):
    pages = [(number, name, description, *code_page_tables(name)) for number, name, description in CODE_PAGES]
#Blocks of 256 code points, shared between pages; block 0 is empty.
    blocks = [bytes(256)]
    block_ids = {bytes(256): 0}
    page_blocks = []
    for _, _, _, _, reverse in pages:
        index = []
        for high in range(256):
            block = bytes(reverse.get(high << 8 | low, 0) for low in range(256))
            if block not in block_ids:
                block_ids[block] = len(blocks)
                blocks.append(block)
            index.append(block_ids[block])
        page_blocks.append(index)
    two_byte, runs = gb18030_tables()

    w = out.write
    w("// Generated by src/api/text/make_text_tables.py from iconv and src/api/profiles.tbl. DO NOT EDIT.\n")
    w('#include "api/text/text_tables.h"\n\nnamespace ravo::text {\n\n')
    w(f"const unsigned char code_page_blocks[{len(blocks)}][256] = {{\n")
    for block in blocks:
        w("  {\n" + numbers(list(block), 16, 4) + "\n  },\n")
    w("};\n\n")
    for (number, name, description, forward, _), index in zip(pages, page_blocks):
        w(f"// ESC t {number}: {description} (iconv {name}).\n")
        w(f"static const char32_t page_{number}_characters[256] = {{\n{numbers(forward, 8, 6)}\n}};\n")
        w(f"static const unsigned short page_{number}_blocks[256] = {{\n{numbers(index, 16, 4)}\n}};\n\n")
    w(f"const CodePage code_pages[{len(pages)}] = {{\n")
    for number, name, _, _, _ in pages:
        w(f'    {{{number}, "{name}", page_{number}_characters, page_{number}_blocks}},\n')
    w("};\nconst std::size_t code_page_count = sizeof code_pages / sizeof code_pages[0];\n\n")
    w("// GB18030 two-byte codes of the BMP (lead byte high), 0 where the code is four bytes or none.\n")
    w(f"const unsigned short gb18030_two_byte[0x10000] = {{\n{numbers(two_byte, 16, 6)}\n}};\n\n")
    w("// Runs of BMP code points whose four-byte GB18030 code has the linear index cp + delta.\n")
    w("const Gb18030Run gb18030_four_byte_runs[] = {\n")
    for first, last, delta in runs:
        w(f"    {{{first:#06x}, {last:#06x}, {delta}}},\n")
    w("};\nconst std::size_t gb18030_four_byte_run_count = sizeof gb18030_four_byte_runs / sizeof gb18030_four_byte_runs[0];\n\n")
    w("// Two-byte GB18030 codes that read as characters beyond the BMP.\n")
    w("const Gb18030Pair gb18030_two_byte_beyond_bmp[] = {\n")
    for code, cp in gb18030_two_byte_beyond_bmp():
        w(f"    {{{code:#06x}, {cp:#07x}}},\n")
    w("};\nconst std::size_t gb18030_two_byte_beyond_bmp_count =\n"
      "    sizeof gb18030_two_byte_beyond_bmp / sizeof gb18030_two_byte_beyond_bmp[0];\n\n")
    for name, _, _, _, page_numbers, _ in profiles:
        ident = "".join(c if c.isalnum() else "_" for c in name)
        w(f"static const unsigned char profile_{ident}_pages[] = {{{', '.join(map(str, page_numbers))}}};\n")
    w("\nconst Profile profiles[] = {\n")
    for name, width, font_a, font_b, page_numbers, gb in profiles:
        ident = "".join(c if c.isalnum() else "_" for c in name)
        w(f'    {{"{name}", {width}, {font_a}, {font_b}, {{profile_{ident}_pages, {len(page_numbers)}}}, '
          f'{"true" if gb else "false"}}},\n')
    w("};\nconst std::size_t profile_count = sizeof profiles / sizeof profiles[0];\n\n}  // namespace ravo::text\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--profiles", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    profiles = read_profiles(args.profiles)
    temporary = args.out + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        write_tables(out, profiles)
    os.replace(temporary, args.out)


if __name__ == "__main__":
    main()
