"""libravo's results as exceptions."""

import os
import sys

from . import constants
from ._library import lib

# Results that come from the operating system: their exceptions are OSErrors too, with the system's
# error number (errno, or on Windows winerror) of the failure.
_FROM_SYSTEM = {constants.ERR_NOT_FOUND, constants.ERR_REFUSED, constants.ERR_TIMEOUT, constants.ERR_CLOSED,
                constants.ERR_IO}


def strerror(code):
    """libravo's words for a result."""
    return lib.ravo_strerror(code).decode()


class RavoError(Exception):
    """A libravo call failed: `code` is its RAVO_ERR_ result, `text` libravo's words for it."""

    def __init__(self, code, text=None, *args):
        self.code = code
        self.text = text if text is not None else strerror(code)
        super().__init__(code, self.text, *args)

    def __str__(self):
        return "%s (%d)" % (self.text, self.code)


class RavoOSError(RavoError, OSError):
    """A failure the operating system reported: also an OSError, errno set when the system gave one."""

    def __init__(self, code, os_error=0):
        text = strerror(code)
        OSError.__init__(self, *self._os_arguments(os_error, text))
        self.code = code
        self.text = text
        self.os_error = os_error

    @staticmethod
    def _os_arguments(os_error, text):
        if not os_error:
            return (None, text)
        if sys.platform == "win32":
            return (None, text, None, os_error)  # OSError derives errno from winerror
        return (os_error, text)

    def __str__(self):
        detail = ""
        if self.os_error:
            detail = ": " + (os.strerror(self.os_error) if self.errno == self.os_error else "system error %d"
                             % self.os_error)
        return "%s (%d)%s" % (self.text, self.code, detail)


class RavoTimeoutError(RavoOSError, TimeoutError):
    """The time-out passed first."""


def error_for(code, os_error=0):
    """The exception for a failed result."""
    if code == constants.ERR_TIMEOUT:
        return RavoTimeoutError(code, os_error)
    if code in _FROM_SYSTEM:
        return RavoOSError(code, os_error)
    return RavoError(code)


def check(result, os_error=None):
    """result when it is not a failure, else raises; os_error() gives the system's error of the failure."""
    if result < 0:
        raise error_for(result, os_error() if os_error else 0)
    return result
