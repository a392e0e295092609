"""The virtual printer for the package's tests: started on a free loopback port, stopped after each test
(and by itself after a minute in any case)."""

import os
import re
import subprocess
import sys
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))  # the package of this tree, not one installed elsewhere


class VirtualPrinter:
    def __init__(self, program, directory, arguments):
        self.directory = directory
        self.listing = os.path.join(directory, "listing.txt")
        self.log = os.path.join(directory, "printer.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                [program, "--tcp", "0", "--bind", "127.0.0.1", "--out", directory, "--listing-file", self.listing,
                 "--run-for", "60"] + list(arguments), stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while "ready" not in self.output():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("the virtual printer did not start:\n" + self.output())
            time.sleep(0.05)
        self.port = int(re.search(r"^tcp: listening on 127\.0\.0\.1:(\d+)$", self.output(), re.M).group(1))
        self.uri = "tcp://127.0.0.1:%d" % self.port

    def output(self):
        with open(self.log) as log:
            return log.read()

    def wait_for_listing(self, needle, seconds=10):
        """The listing once it holds needle: it is rewritten at the end of each job."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if os.path.exists(self.listing):
                with open(self.listing, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                if needle in text:
                    return text
            time.sleep(0.05)
        raise AssertionError("no listing with %r; printer said:\n%s" % (needle, self.output()))

    def pages(self):
        return re.findall(r"^page: (\S+)", self.output(), re.M)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(2)  # SIGINT: the printer writes an open job's page and ends
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


@pytest.fixture
def virtual_printer(tmp_path):
    """start(*options) runs a virtual printer with those options (faults, --state) and returns it."""
    program = os.environ.get("RAVO_VIRTUAL_PRINTER")
    if not program:
        pytest.fail("RAVO_VIRTUAL_PRINTER must name the ravo-virtual-printer program")
    started = []

    def start(*arguments):
        directory = tmp_path / ("printer%d" % len(started))
        directory.mkdir()
        printer = VirtualPrinter(program, str(directory), arguments)
        started.append(printer)
        return printer

    yield start
    for printer in started:
        printer.stop()
