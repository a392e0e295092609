"""Finds libravo and declares the C functions the package calls."""

import ctypes
import ctypes.util
import os
import sys

_NAMES = ("ravo.dll",) if sys.platform == "win32" else ("libravo.so.1", "libravo.so")
_HERE = os.path.dirname(os.path.abspath(__file__))


def _installed_dirs():
    """The library directory of the installation this package is part of, when cmake installed it."""
    try:
        from . import _installed  # written by the install step, absent in the source tree
    except ImportError:
        return []
    return [os.path.normpath(os.path.join(_HERE, _installed.LIBRARY_DIR))]


def candidates():
    """Where the library is looked for, in order: a copy inside the package (or the installation's
    library directory beside it), the path in RAVO_LIBRARY, the system's search."""
    found = [os.path.join(d, name) for d in [_HERE] + _installed_dirs() for name in _NAMES]
    env = os.environ.get("RAVO_LIBRARY")
    if env:
        found.append(env)
    system = ctypes.util.find_library("ravo")
    found.extend(n for n in (system,) + _NAMES if n)
    return found


def _load():
    tried = []
    for path in candidates():
        if os.path.isabs(path) and not os.path.exists(path):
            tried.append(path)
            continue
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            tried.append("%s (%s)" % (path, error))
    raise ImportError("libravo not found; set RAVO_LIBRARY to its path. Tried: " + "; ".join(tried))


class NetworkPrinter(ctypes.Structure):
    _fields_ = [
        ("ip", ctypes.c_char * 16),
        ("mac", ctypes.c_char * 18),
        ("mask", ctypes.c_char * 16),
        ("gateway", ctypes.c_char * 16),
        ("port", ctypes.c_int),
        ("setting", ctypes.c_ubyte),
    ]


STATUS_FLAGS = ("online", "cover_open", "feed_button", "paper_near_end", "paper_out", "drawer_high", "error",
                "cutter_error", "unrecoverable_error", "auto_recoverable_error")


class CStatus(ctypes.Structure):
    _fields_ = [("raw", ctypes.c_ubyte * 4)] + [(name, ctypes.c_int) for name in STATUS_FLAGS]


_c = ctypes
_P = _c.c_void_p
_INT = _c.c_int
_STR = _c.c_char_p
_SIZE = _c.c_size_t

# name: (result type, argument types)
_PROTOTYPES = {
    "ravo_version": (_STR, []),
    "ravo_strerror": (_STR, [_INT]),
    "ravo_open": (_INT, [_STR, _INT, _c.POINTER(_P)]),
    "ravo_close": (None, [_P]),
    "ravo_write": (_INT, [_P, _c.c_char_p, _SIZE, _INT]),
    "ravo_read": (_INT, [_P, _c.c_char_p, _SIZE, _INT]),
    "ravo_cancel": (_INT, [_P]),
    "ravo_os_error": (_INT, [_P]),
    "ravo_query_status": (_INT, [_P, _INT, _c.POINTER(CStatus)]),
    "ravo_status_text": (_INT, [_c.POINTER(CStatus), _c.c_char_p, _SIZE]),
    "ravo_job_new": (_INT, [_STR, _c.POINTER(_P)]),
    "ravo_job_free": (None, [_P]),
    "ravo_job_text": (_INT, [_P, _STR]),
    "ravo_job_style": (_INT, [_P, _c.c_uint]),
    "ravo_job_align": (_INT, [_P, _INT]),
    "ravo_job_feed": (_INT, [_P, _INT]),
    "ravo_job_barcode": (_INT, [_P, _INT, _STR]),
    "ravo_job_qr": (_INT, [_P, _STR, _INT, _INT]),
    "ravo_job_pdf417": (_INT, [_P, _STR, _INT, _INT]),
    "ravo_job_image_file": (_INT, [_P, _STR, _INT]),
    "ravo_job_image_rgba": (_INT, [_P, _c.c_char_p, _INT, _INT, _INT, _INT]),
    "ravo_job_cut": (_INT, [_P, _INT]),
    "ravo_job_drawer": (_INT, [_P, _INT]),
    "ravo_job_raw": (_INT, [_P, _c.c_char_p, _SIZE]),
    "ravo_job_bytes": (_c.POINTER(_c.c_ubyte), [_P, _c.POINTER(_SIZE)]),
    "ravo_send": (_INT, [_P, _P, _INT]),
    "ravo_discover": (_INT, [_INT, _c.POINTER(NetworkPrinter), _INT]),
    "ravo_set_network": (_INT, [_STR, _STR, _STR, _STR, _INT]),
}

lib = _load()
for _name, (_result, _arguments) in _PROTOTYPES.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments
