"""Jobs from Python give the bytes libravo gives, and refuse what it refuses."""

import pathlib
import struct

import pytest

import ravo

INIT = b"\x1b\x40"  # ESC @: initialise, at the start of every job

QR_HI = (b"\x1d\x28\x6b\x04\x00\x31\x41\x32\x00"  # GS ( k 165: model 2
         b"\x1d\x28\x6b\x03\x00\x31\x43\x04"  # 167: module size 4
         b"\x1d\x28\x6b\x03\x00\x31\x45\x32"  # 169: level Q
         b"\x1d\x28\x6b\x05\x00\x31\x50\x30HI"  # 180: store the data
         b"\x1d\x28\x6b\x03\x00\x31\x51\x30")  # 181: print

PDF417_AB = (b"\x1d\x28\x6b\x03\x00\x30\x41\x03"  # GS ( k 065: 3 columns
             b"\x1d\x28\x6b\x03\x00\x30\x42\x00"  # 066: rows chosen by the printer
             b"\x1d\x28\x6b\x04\x00\x30\x45\x30\x35"  # 069: level 5
             b"\x1d\x28\x6b\x05\x00\x30\x50\x30AB"  # 080: store the data
             b"\x1d\x28\x6b\x03\x00\x30\x51\x30")  # 081: print

# 8 x 2 pixels, the left half black: one byte of dots a row.
HALF_BLACK = bytes([0, 0, 0, 255] * 4 + [255, 255, 255, 255] * 4) * 2
HALF_BLACK_RASTER = b"\x1d\x76\x30\x00\x01\x00\x02\x00\xf0\xf0"  # GS v 0: 1 byte by 2 rows


@pytest.mark.parametrize("build, expected", [
    (lambda j: j.align(ravo.ALIGN_RIGHT), b"\x1b\x61\x02"),  # ESC a
    (lambda j: j.feed(3), b"\x1b\x64\x03"),  # ESC d
    (lambda j: j.style(ravo.STYLE_DOUBLE_HEIGHT | ravo.STYLE_BOLD | ravo.STYLE_UNDERLINE),
     b"\x1b\x21\x18\x1b\x2d\x01\x1d\x42\x00\x1b\x7b\x00"),  # ESC ! 18, ESC - 1, GS B 0, ESC { 0
    (lambda j: j.style(ravo.STYLE_FONT_B | ravo.STYLE_DOUBLE_WIDTH | ravo.STYLE_DOUBLE_UNDERLINE
                       | ravo.STYLE_REVERSE | ravo.STYLE_UPSIDE_DOWN),
     b"\x1b\x21\x21\x1b\x2d\x02\x1d\x42\x01\x1b\x7b\x01"),
    (lambda j: j.qr("HI", module_size=4, ec_level=ravo.QR_Q), QR_HI),
    (lambda j: j.qr("HI", 4, ravo.QR_Q), QR_HI),
    (lambda j: j.pdf417("AB", columns=3, ec_level=5), PDF417_AB),
    (lambda j: j.barcode(ravo.BARCODE_EAN13, "400638133393"), b"\x1d\x6b\x43\x0c400638133393"),  # GS k 67
    (lambda j: j.text("x").cut(), b"x\n\x1d\x56\x41\x00"),  # GS V 65: feed and cut
    (lambda j: j.cut(partial=True), b"\x1d\x56\x42\x00"),  # GS V 66: partial
    (lambda j: j.drawer(), b"\x1b\x70\x00\x19\xfa"),  # ESC p, pin 2
    (lambda j: j.drawer(1), b"\x1b\x70\x01\x19\xfa"),  # ESC p, pin 5
    (lambda j: j.raw(b"\x10\x04\x01\x00"), b"\x10\x04\x01\x00"),  # as they are, a zero byte included
    (lambda j: j.raw(bytearray(b"\x0a")), b"\x0a"),
    (lambda j: j.text("Caf\u00e9 "), b"Caf\x82 "),  # code page 437 holds the e acute
    (lambda j: j.image(HALF_BLACK, 8, 2), HALF_BLACK_RASTER),
    (lambda j: j.image(memoryview(HALF_BLACK), width=8, height=2, dither=ravo.DITHER_THRESHOLD),
     HALF_BLACK_RASTER),
    # Rows 40 bytes apart, with padding libravo must skip.
    (lambda j: j.image(HALF_BLACK[:32] + b"\x00" * 8 + HALF_BLACK[32:], 8, 2, stride=40), HALF_BLACK_RASTER),
], ids=["align", "feed", "style-a", "style-b", "qr-keywords", "qr-positional", "pdf417", "barcode", "cut",
        "partial-cut", "drawer-pin2", "drawer-pin5", "raw-bytes", "raw-bytearray", "text", "rgba", "rgba-view",
        "rgba-stride"])
def test_bytes(build, expected):
    job = ravo.Job("80mm")
    assert build(job) is job
    assert job.bytes() == INIT + expected
    assert len(job) == len(INIT + expected)


def test_calls_chain_in_order():
    job = (ravo.Job("58mm").align(ravo.ALIGN_CENTER).style(ravo.STYLE_BOLD).text("A\n").style(0)
           .align(ravo.ALIGN_LEFT).feed(1).cut())
    assert job.bytes() == (INIT + b"\x1b\x61\x01" + b"\x1b\x21\x08\x1b\x2d\x00\x1d\x42\x00\x1b\x7b\x00" + b"A\n"
                           + b"\x1b\x21\x00\x1b\x2d\x00\x1d\x42\x00\x1b\x7b\x00" + b"\x1b\x61\x00"
                           + b"\x1b\x64\x01" + b"\x1d\x56\x41\x00")


def test_text_reports_the_characters_sent_as_question_marks():
    job = ravo.Job("80mm").text("a\u2603b")  # no code page of the profile holds the snowman
    assert job.replaced == 1
    assert job.bytes() == INIT + b"a?b"
    job.text("plain")
    assert job.replaced == 0


def write_bmp(path, rows):
    """A 24-bit BMP of rows of 0 (black) and 1 (white) pixels, bottom row first as BMP stores them."""
    width, height = len(rows[0]), len(rows)
    stride = (3 * width + 3) // 4 * 4
    data = b"".join(bytes(b for v in row for b in ((255,) * 3 if v else (0,) * 3)).ljust(stride, b"\0")
                    for row in reversed(rows))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    path.write_bytes(header + info + data)


def test_image_from_a_file_path(tmp_path):
    path = tmp_path / "half.bmp"
    write_bmp(path, [[0, 0, 0, 0, 1, 1, 1, 1]] * 2)
    from_path = ravo.Job().image(path, dither=ravo.DITHER_THRESHOLD)
    from_text = ravo.Job().image(str(path), dither=ravo.DITHER_THRESHOLD)
    assert from_path.bytes() == from_text.bytes() == INIT + HALF_BLACK_RASTER


@pytest.mark.parametrize("build, code", [
    (lambda j: j.barcode(ravo.BARCODE_EAN13, "4006381333930"), ravo.ERR_ARGUMENT),  # wrong check digit
    (lambda j: j.barcode(ravo.BARCODE_UPCA, "12345abc"), ravo.ERR_ARGUMENT),
    (lambda j: j.qr("HI", 0, ravo.QR_M), ravo.ERR_ARGUMENT),  # module size below 1
    (lambda j: j.qr("HI", 4, 4), ravo.ERR_ARGUMENT),  # no such level
    (lambda j: j.qr("", 4, ravo.QR_M), ravo.ERR_ARGUMENT),
    (lambda j: j.pdf417("AB", 31, 2), ravo.ERR_ARGUMENT),
    (lambda j: j.pdf417("AB", 3, 9), ravo.ERR_ARGUMENT),
    (lambda j: j.align(3), ravo.ERR_ARGUMENT),
    (lambda j: j.feed(256), ravo.ERR_ARGUMENT),
    (lambda j: j.drawer(2), ravo.ERR_ARGUMENT),
    (lambda j: j.style(ravo.STYLE_UNDERLINE | ravo.STYLE_DOUBLE_UNDERLINE), ravo.ERR_ARGUMENT),
    (lambda j: j.text(b"\xff\xfe"), ravo.ERR_ARGUMENT),  # not UTF-8
    (lambda j: j.image(HALF_BLACK, 8, 2, dither=7), ravo.ERR_ARGUMENT),
    (lambda j: j.image(HALF_BLACK, 8, 2, stride=31), ravo.ERR_ARGUMENT),  # rows overlap
    (lambda j: j.image(b"", 0, 0), ravo.ERR_ARGUMENT),
], ids=["ean13-check-digit", "upca-letters", "qr-module", "qr-level", "qr-empty", "pdf417-columns",
        "pdf417-level", "align", "feed", "drawer", "two-underlines", "invalid-utf8", "dither", "stride",
        "empty-picture"])
def test_refused_calls_raise_and_add_nothing(build, code):
    job = ravo.Job().text("kept")
    before = job.bytes()
    with pytest.raises(ravo.RavoError) as caught:
        build(job)
    assert caught.value.code == code
    assert caught.value.text == ravo.strerror(code)
    assert not isinstance(caught.value, OSError)  # the caller's mistake, not the system's
    assert job.bytes() == before


def test_picture_files_that_do_not_decode_or_do_not_exist(tmp_path):
    bad = tmp_path / "bad.png"
    bad.write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 20)
    job = ravo.Job()
    with pytest.raises(ravo.RavoError) as caught:
        job.image(bad)
    assert caught.value.code == ravo.ERR_PICTURE
    with pytest.raises(ravo.RavoError) as caught:
        job.image(tmp_path / "missing.png")
    assert caught.value.code == ravo.ERR_NOT_FOUND
    assert job.bytes() == INIT


def test_python_side_refusals_keep_libravo_from_reading_past_a_buffer():
    job = ravo.Job()
    with pytest.raises(ValueError):
        job.image(HALF_BLACK[:-1], 8, 2)  # one byte short of two rows
    with pytest.raises(ValueError):
        job.image(HALF_BLACK[:32] + b"\0" * 8 + HALF_BLACK[32:-1], 8, 2, stride=40)
    with pytest.raises(ValueError):
        job.text("a\0b")  # a C string would end at the NUL
    with pytest.raises(TypeError):
        job.image(HALF_BLACK)  # pixels without their size
    assert job.bytes() == INIT


def test_profiles():
    for profile in ravo.PROFILES:
        assert ravo.Job(profile).bytes() == INIT
    assert ravo.Job(None).bytes() == INIT  # the 80 mm profile
    with pytest.raises(ravo.RavoError) as caught:
        ravo.Job("76mm")
    assert caught.value.code == ravo.ERR_ARGUMENT
    # The CJK profiles print Chinese as GB18030 between FS & and FS . (double-byte mode on and off).
    assert ravo.Job("80mm-cjk").text("\u4e2d\u00e9").bytes() == INIT + b"\x1c\x26\xd6\xd0\x1c\x2e\x82"


def test_a_closed_job_refuses_calls():
    job = ravo.Job()
    job.close()
    job.close()
    with pytest.raises(ValueError):
        job.text("x")
    with ravo.Job() as job:
        job.text("x")
    with pytest.raises(ValueError):
        job.bytes()


def test_version_and_words():
    assert ravo.version() == ravo.__version__
    assert ravo.strerror(ravo.ERR_TIMEOUT) != ravo.strerror(ravo.ERR_CLOSED)
    assert ravo.strerror(-12345) == "unknown result"
    assert pathlib.Path(ravo.__file__).parent.name == "ravo"


def _job_members_of_the_header():
    header = pathlib.Path(__file__).resolve().parents[2] / "include" / "ravo" / "ravo_commands.h"
    import re
    return re.findall(r"RAVO_PUBLIC int ravo_job_([A-Za-z0-9_]+)\(", header.read_text(encoding="utf-8"))


def test_every_command_of_the_library_is_a_job_method():
    names = _job_members_of_the_header()
    assert len(names) > 80
    missing = [name for name in names if not callable(getattr(ravo.Job, name, None))]
    assert missing == []


@pytest.mark.parametrize("build, expected", [
    (lambda j: j.selectFont(1), b"\x1b\x4d\x01"),  # ESC M
    (lambda j: j.setLeftSpace(0x10, 0x01), b"\x1d\x4c\x10\x01"),  # GS L nL nH
    (lambda j: j.selectPrintModel(0x38), b"\x1b\x21\x38"),  # ESC !
    (lambda j: j.setHorizontalmovementPosition(b"\x08\x10", 2), b"\x1b\x44\x08\x10\x00"),  # ESC D
    # ESC & 3: data with zero bytes in it go out whole.
    (lambda j: j.defineuserDefinedCharacters(0x41, 0x41, b"\x0c\x00\x00\x00", 4),
     b"\x1b\x26\x03\x41\x41\x0c\x00\x00\x00"),
], ids=["ESC M", "GS L", "ESC !", "ESC D", "ESC &"])
def test_command_methods(build, expected):
    job = ravo.Job("80mm")
    assert build(job) is job
    assert job.bytes() == INIT + expected


def test_command_methods_refuse_short_data_before_libravo_reads_it():
    job = ravo.Job("80mm")
    with pytest.raises(ValueError):
        job.defineuserDefinedCharacters(0x41, 0x41, b"\x0c", 40)
    with pytest.raises(ValueError):
        job.selectBmpModel(33, 2, 0, b"\xff" * 5)  # 24-dot columns: 6 bytes
    assert job.bytes() == INIT
