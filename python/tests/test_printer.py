"""Printers from Python against the virtual printer on loopback TCP, and file: printers."""

import errno
import socket
import threading
import time

import pytest

import ravo


def test_a_job_sent_is_printed(virtual_printer):
    printer_process = virtual_printer()
    job = ravo.Job("80mm").align(ravo.ALIGN_CENTER).text("PYTHON RECEIPT\n").qr("https://example.com/7", 4).cut()
    with ravo.Printer(printer_process.uri, timeout=3000) as printer:
        printer.send(job)
    listing = printer_process.wait_for_listing("GS V")
    assert "PYTHON RECEIPT" in listing
    assert "GS ( k" in listing
    assert len(printer_process.pages()) == 1


def test_write_and_read(virtual_printer):
    with ravo.Printer(virtual_printer().uri, timeout=3000) as printer:
        printer.write(b"\x10\x04\x01")  # DLE EOT 1: printer status
        assert printer.read(16) == b"\x12"  # its fixed bits: online, drawer closed
        printer.write(bytearray(b"\x10\x04\x04"))  # DLE EOT 4: paper roll sensor
        assert printer.read(16, timeout=2000) == b"\x12"


@pytest.mark.parametrize("state, raw, flags, words", [
    ("online", b"\x12\x12\x12\x12", set(), "online"),
    # DLE EOT 2's bit 6: printing stopped by the condition, which the status calls an error.
    ("paper-out", b"\x1a\x72\x12\x7e", {"paper_out", "paper_near_end", "error"}, "paper out"),
    ("cover-open", b"\x1a\x56\x12\x12", {"cover_open", "error"}, "cover open"),
    ("paper-near-end", b"\x12\x12\x12\x1e", {"online", "paper_near_end"}, "paper near end"),
    ("drawer-open", b"\x16\x12\x12\x12", {"online", "drawer_high"}, None),
], ids=["online", "paper-out", "cover-open", "paper-near-end", "drawer-open"])
def test_status(virtual_printer, state, raw, flags, words):
    with ravo.Printer(virtual_printer("--state", state).uri, timeout=3000) as printer:
        status = printer.status()
    assert isinstance(status, ravo.Status)
    assert status.raw == raw
    if state == "online":
        flags = {"online"}
    named = {name for name in ("online", "cover_open", "feed_button", "paper_near_end", "paper_out", "drawer_high",
                               "error", "cutter_error", "unrecoverable_error", "auto_recoverable_error")
             if getattr(status, name)}
    assert named == flags
    assert status.ready == (state in ("online", "paper-near-end", "drawer-open"))
    text = str(status)
    assert text.startswith("online" if status.online else "offline")
    if words:
        assert words in text


def test_a_printer_that_never_answers_times_out(virtual_printer):
    with ravo.Printer(virtual_printer("--status-never").uri, timeout=3000) as printer:
        started = time.monotonic()
        with pytest.raises(ravo.RavoTimeoutError) as caught:
            printer.status(timeout=300)
        assert time.monotonic() - started >= 0.29
        with pytest.raises(TimeoutError):
            printer.read(1, timeout=50)
    error = caught.value
    assert error.code == ravo.ERR_TIMEOUT
    assert isinstance(error, ravo.RavoError) and isinstance(error, OSError)


def test_a_refused_connection_is_an_os_error_with_its_errno():
    # A port that is bound but not listening: connections to it are refused.
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    port = holder.getsockname()[1]
    try:
        with pytest.raises(ravo.RavoError) as caught:
            ravo.Printer("tcp://127.0.0.1:%d" % port, timeout=2000)
    finally:
        holder.close()
    error = caught.value
    assert error.code == ravo.ERR_REFUSED
    assert isinstance(error, OSError) and isinstance(error, ravo.RavoOSError)
    assert error.errno == errno.ECONNREFUSED
    assert "refused" in str(error)


def test_a_dropped_connection(virtual_printer):
    with ravo.Printer(virtual_printer("--drop-after", "4").uri, timeout=3000) as printer:
        printer.write(b"\x1b\x40ab")
        with pytest.raises(ravo.RavoError) as caught:
            for _ in range(50):  # the drop is seen once the printer has closed its side
                printer.write(b"x" * 65536)
                time.sleep(0.02)
        assert caught.value.code in (ravo.ERR_CLOSED, ravo.ERR_IO)
        assert isinstance(caught.value, OSError)


def test_cancel_ends_a_read_from_another_thread(virtual_printer):
    with ravo.Printer(virtual_printer().uri, timeout=3000) as printer:
        outcome = {}

        def read():
            started = time.monotonic()
            try:
                printer.read(1, timeout=20000)
            except ravo.RavoError as error:
                outcome["error"] = error
            outcome["took"] = time.monotonic() - started

        reader = threading.Thread(target=read)
        reader.start()
        time.sleep(0.3)  # the read is under way (and holds no Python lock while it waits)
        printer.cancel()
        reader.join(10)
        assert not reader.is_alive()
        assert outcome["error"].code == ravo.ERR_CANCELLED
        assert not isinstance(outcome["error"], OSError)
        assert outcome["took"] < 10
        # Later transfers are not affected.
        printer.write(b"\x10\x04\x01")
        assert printer.read(1) == b"\x12"


def test_file_printers(tmp_path):
    path = tmp_path / "job.bin"
    job = ravo.Job("58mm").text("to a file\n").cut(partial=True)
    with ravo.Printer("file:" + str(path)) as printer:
        printer.send(job)
        printer.write(b"\x1b\x40")
        with pytest.raises(ravo.RavoError) as caught:
            printer.read(1)
        assert caught.value.code == ravo.ERR_UNSUPPORTED
    assert path.read_bytes() == job.bytes() + b"\x1b\x40"


@pytest.mark.parametrize("uri, code, os_error", [
    ("ftp://127.0.0.1", ravo.ERR_ARGUMENT, None),
    ("tcp://", ravo.ERR_ARGUMENT, None),
    ("serial:/dev/null?baud=fast", ravo.ERR_ARGUMENT, None),
    ("file:/nonexistent-directory/job.bin", ravo.ERR_NOT_FOUND, errno.ENOENT),
], ids=["scheme", "no-host", "baud", "no-directory"])
def test_opens_that_fail(uri, code, os_error):
    with pytest.raises(ravo.RavoError) as caught:
        ravo.Printer(uri, timeout=1000)
    assert caught.value.code == code
    assert isinstance(caught.value, OSError) == (os_error is not None)
    if os_error is not None:
        assert caught.value.errno == os_error


def test_a_closed_printer_refuses_calls(tmp_path):
    printer = ravo.Printer("file:" + str(tmp_path / "x.bin"))
    printer.close()
    printer.close()
    assert printer.closed
    with pytest.raises(ValueError):
        printer.write(b"x")
    with pytest.raises(ValueError):
        printer.send(ravo.Job())


def test_close_ends_the_calls_under_way_before_freeing_the_printer(virtual_printer):
    printer = ravo.Printer(virtual_printer("--status-never").uri, timeout=3000)
    errors = []

    def wait_for_status():
        try:
            printer.status(timeout=20000)
        except (ravo.RavoError, ValueError) as error:
            errors.append(error)

    waiters = [threading.Thread(target=wait_for_status) for _ in range(3)]
    for waiter in waiters:
        waiter.start()
    time.sleep(0.3)
    started = time.monotonic()
    printer.close()
    took = time.monotonic() - started
    for waiter in waiters:
        waiter.join(10)
    assert took < 5
    assert [e.code for e in errors if isinstance(e, ravo.RavoError)] == [ravo.ERR_CANCELLED] * 3
    with pytest.raises(ValueError):
        printer.status()
    with pytest.raises(ValueError):
        printer.cancel()
