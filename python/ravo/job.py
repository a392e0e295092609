"""Receipts built in memory: a Job holds a libravo job, each method adds to it and returns the job."""

import ctypes
import os

from . import constants
from ._commands import Commands
from ._library import lib
from ._strings import c_text as _text
from .errors import check


class Job(Commands):
    """A receipt for a printer profile ("80mm", "58mm", "80mm-cjk", "58mm-cjk"), starting with ESC @.

    Each method adds its command and returns the job, so that calls chain; a call that refuses its input
    raises RavoError and adds nothing. Besides the receipt methods here, every printer command of the
    library is a method of its own name (Commands: job.selectFont(1), job.setLeftSpace(0, 1), ...)."""

    def __init__(self, profile="80mm"):
        handle = ctypes.c_void_p()
        check(lib.ravo_job_new(None if profile is None else _text(profile, "profile"), ctypes.byref(handle)))
        self._handle = handle
        self.profile = profile
        self.replaced = 0  # characters the last text() had to send as '?'

    def _h(self):
        if self._handle is None:
            raise ValueError("the job is closed")
        return self._handle

    def close(self):
        """Frees the job now rather than when it is collected."""
        if self._handle is not None:
            lib.ravo_job_free(self._handle)
            self._handle = None

    def __del__(self):
        if getattr(self, "_handle", None) is not None:
            self.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def text(self, text):
        """UTF-8 text in the profile's code pages ('\\n' ends a line). Characters that no code page holds
        go out as '?'; how many did is left in self.replaced."""
        self.replaced = check(lib.ravo_job_text(self._h(), _text(text, "text")))
        return self

    def style(self, flags=0):
        """The style of the text that follows: an OR of the STYLE_ flags, 0 for plain."""
        check(lib.ravo_job_style(self._h(), flags))
        return self

    def align(self, align):
        """ALIGN_LEFT, ALIGN_CENTER or ALIGN_RIGHT for what follows, from the start of a line."""
        check(lib.ravo_job_align(self._h(), align))
        return self

    def feed(self, lines=1):
        """Prints the line started and feeds 0 to 255 lines."""
        check(lib.ravo_job_feed(self._h(), lines))
        return self

    def barcode(self, symbology, data):
        """A barcode (BARCODE_), its data checked against the symbology, on a line of its own."""
        check(lib.ravo_job_barcode(self._h(), symbology, _text(data, "barcode data")))
        return self

    def qr(self, data, module_size=6, ec_level=constants.QR_M):
        """A QR code of 1 to 7089 bytes, modules of 1 to 16 dots, error correction QR_L to QR_H."""
        check(lib.ravo_job_qr(self._h(), _text(data, "QR data"), module_size, ec_level))
        return self

    def pdf417(self, data, columns=0, ec_level=2):
        """A PDF417 symbol of 1 to 2710 bytes in 1 to 30 data columns (0: the printer chooses), error
        correction level 0 to 8."""
        check(lib.ravo_job_pdf417(self._h(), _text(data, "PDF417 data"), columns, ec_level))
        return self

    def image(self, source, width=None, height=None, dither=constants.DITHER_FLOYD_STEINBERG, stride=None):
        """A picture: a file path (PNG, JPEG, GIF, BMP), or bytes of RGBA pixels with their width and
        height (rows `stride` bytes apart, 4 * width when not given). Dithered, and narrowed to the
        profile's width when wider."""
        if isinstance(source, (str, os.PathLike)):
            if width is not None or height is not None or stride is not None:
                raise TypeError("a picture file has its own size")
            check(lib.ravo_job_image_file(self._h(), _text(os.fsencode(source), "path"), dither))
            return self
        if width is None or height is None:
            raise TypeError("RGBA pixels need their width and height")
        pixels = bytes(source)
        if stride is None:
            stride = 4 * width
        # libravo reads what the size says: a shorter buffer would be read past its end.
        if width > 0 and height > 0 and stride >= 4 * width and len(pixels) < stride * (height - 1) + 4 * width:
            raise ValueError("%d bytes of pixels for %d x %d (rows %d bytes apart)"
                             % (len(pixels), width, height, stride))
        check(lib.ravo_job_image_rgba(self._h(), pixels, width, height, stride, dither))
        return self

    def cut(self, partial=False):
        """Ends the line, feeds it past the cutter and cuts, fully or leaving a point uncut."""
        check(lib.ravo_job_cut(self._h(), 1 if partial else 0))
        return self

    def drawer(self, pin=0):
        """A pulse that opens the cash drawer on connector pin 2 (pin 0) or pin 5 (pin 1)."""
        check(lib.ravo_job_drawer(self._h(), pin))
        return self

    def raw(self, data):
        """Bytes as they are, uninterpreted."""
        data = bytes(data)
        check(lib.ravo_job_raw(self._h(), data, len(data)))
        return self

    def bytes(self):
        """The job's bytes so far."""
        length = ctypes.c_size_t()
        pointer = lib.ravo_job_bytes(self._h(), ctypes.byref(length))
        return ctypes.string_at(pointer, length.value)

    def __len__(self):
        length = ctypes.c_size_t()
        lib.ravo_job_bytes(self._h(), ctypes.byref(length))
        return length.value
