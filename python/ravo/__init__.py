"""ESC/POS receipt printers over libravo.

    with ravo.Printer("tcp://192.0.2.10", timeout=2000) as printer:
        printer.send(ravo.Job("80mm").text("Hello\\n").cut())
"""

from ._library import lib as _lib
from .constants import *  # noqa: F401,F403 (the RAVO_ constants, without the prefix)
from .discovery import NetworkPrinter, discover, set_network
from .errors import RavoError, RavoOSError, RavoTimeoutError, strerror
from .job import Job
from .printer import Printer, Status


def version():
    """libravo's version, "MAJOR.MINOR.PATCH"."""
    return _lib.ravo_version().decode()


__version__ = "0.2.0"
__all__ = ["Job", "Printer", "Status", "NetworkPrinter", "RavoError", "RavoOSError", "RavoTimeoutError",
           "discover", "set_network", "strerror", "version"]
