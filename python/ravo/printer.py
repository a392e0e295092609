"""Printers opened from libravo URIs, and their decoded status."""

import ctypes
import dataclasses
import threading

from ._library import STATUS_FLAGS, CStatus, lib
from .errors import check


@dataclasses.dataclass(frozen=True)
class Status:
    """The printer's state, decoded from its answers to DLE EOT 1 to 4 (raw: those four bytes)."""

    raw: bytes
    online: bool
    cover_open: bool
    feed_button: bool
    paper_near_end: bool
    paper_out: bool
    drawer_high: bool
    error: bool
    cutter_error: bool
    unrecoverable_error: bool
    auto_recoverable_error: bool

    @classmethod
    def _from_c(cls, status):
        return cls(bytes(status.raw), *(bool(getattr(status, name)) for name in STATUS_FLAGS))

    @property
    def ready(self):
        """Online, with paper and without an error or an open cover."""
        return self.online and not (self.paper_out or self.cover_open or self.error)

    def __str__(self):
        """In words, "online" or "offline" first, then each condition ("online, paper near end")."""
        status = CStatus()
        status.raw[:] = list(self.raw)
        for name in STATUS_FLAGS:
            setattr(status, name, int(getattr(self, name)))
        buffer = ctypes.create_string_buffer(256)
        length = check(lib.ravo_status_text(ctypes.byref(status), buffer, len(buffer)))
        return buffer.raw[:length].decode()


class Printer:
    """A printer opened from a URI (tcp://HOST[:PORT], serial:NAME[?baud=N], lpt:NAME, usb:[VVVV:PPPP],
    file:PATH). `timeout` (milliseconds) bounds the connection and is each call's time-out unless the
    call gives its own. Use it in a with statement, or close() it."""

    def __init__(self, uri, timeout=5000):
        handle = ctypes.c_void_p()
        check(lib.ravo_open(uri.encode("utf-8"), timeout, ctypes.byref(handle)), lambda: lib.ravo_os_error(None))
        self._handle = handle
        self._calls = 0  # calls under way, which a close waits for: libravo frees the printer it closes
        self._state = threading.Condition()
        self.uri = uri
        self.timeout = timeout

    def _call(self, function, *arguments):
        """function(printer, *arguments), its failure raised with the printer's system error."""
        with self._state:
            if self._handle is None:
                raise ValueError("the printer is closed")
            handle = self._handle
            self._calls += 1
        try:
            return check(function(handle, *arguments), lambda: lib.ravo_os_error(handle))
        finally:
            with self._state:
                self._calls -= 1
                self._state.notify_all()

    def _ms(self, timeout):
        return self.timeout if timeout is None else timeout

    @property
    def closed(self):
        return self._handle is None

    def close(self):
        """Ends the transfers under way (they raise RavoError ERR_CANCELLED) and closes the printer."""
        with self._state:
            if self._handle is None:
                return
            handle, self._handle = self._handle, None
            while self._calls:
                lib.ravo_cancel(handle)
                self._state.wait(0.05)  # a cancel that came before its transfer began is sent again
        lib.ravo_close(handle)

    def __del__(self):
        if getattr(self, "_handle", None) is not None:
            self.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def write(self, data, timeout=None):
        """Sends the bytes; RavoTimeoutError when the printer did not take them all in time (what went
        before stays sent)."""
        data = bytes(data)
        self._call(lib.ravo_write, data, len(data), self._ms(timeout))

    def read(self, size=256, timeout=None):
        """What the printer sent, up to size bytes, as soon as any came."""
        if size < 1:
            raise ValueError("a read needs room for a byte")
        buffer = ctypes.create_string_buffer(size)
        count = self._call(lib.ravo_read, buffer, size, self._ms(timeout))
        return buffer.raw[:count]

    def status(self, timeout=None):
        """Asks for the four real-time statuses and decodes them, all within the time-out."""
        status = CStatus()
        self._call(lib.ravo_query_status, self._ms(timeout), ctypes.byref(status))
        return Status._from_c(status)

    def send(self, job, timeout=None):
        """Writes the job's bytes in one write."""
        self._call(lib.ravo_send, job._h(), self._ms(timeout))

    def cancel(self):
        """From another thread: the write or read under way ends with RavoError ERR_CANCELLED."""
        with self._state:
            if self._handle is None:
                raise ValueError("the printer is closed")
            check(lib.ravo_cancel(self._handle))
