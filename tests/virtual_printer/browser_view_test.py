#!/usr/bin/env python3
"""The live view in a real browser: headless Chromium opens the page, driven over its DevTools protocol.

    browser_view_test.py PRINTER SCREENSHOT job        a job sent over TCP appears, its page's picture
                                                       loads at the size the printer wrote; a screenshot
                                                       of the view is saved to SCREENSHOT and is not blank
    browser_view_test.py PRINTER SCREENSHOT paper-out  the page's "paper out" box is clicked, and DLE EOT 4
                                                       over TCP answers with the paper-end bits

Exits 77 (skipped) when there is no chromium. Every process it starts is bounded and ended by it; the
browser reaches nothing but loopback.
"""

import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
import zlib

SKIPPED = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Lines:
    """A child's output collected line by line on a thread, so waiting for a line never blocks for ever."""

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in iter(stream.readline, ""):
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def wait(self, pattern, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                for line in self.lines:
                    match = re.search(pattern, line)
                    if match:
                        return match
            time.sleep(0.02)
        with self.lock:
            raise Failure("no line matching %r in:\n%s" % (pattern, "\n".join(self.lines)))


class DevTools:
    """Just enough of a WebSocket client (text frames, client-masked) for the DevTools protocol."""

    def __init__(self, url, timeout=10):
        u = urllib.parse.urlparse(url)
        self.sock = socket.create_connection((u.hostname, u.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(
            ("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (u.path, u.hostname, u.port, key)).encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            check(chunk, "DevTools closed during the handshake")
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        check(head.startswith(b"HTTP/1.1 101"), "DevTools refused the WebSocket: %r" % head[:80])
        self.next_id = 0

    def _exact(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            check(chunk, "DevTools closed the connection")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def _send(self, opcode, payload):
        n = len(payload)
        head = bytes([0x80 | opcode])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _message(self):
        parts = b""
        while True:
            b0, b1 = self._exact(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._exact(8))[0]
            mask = self._exact(4) if b1 & 0x80 else None
            payload = self._exact(n)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            opcode = b0 & 0x0F
            if opcode == 0x8:
                raise Failure("DevTools closed the WebSocket")
            if opcode == 0x9:
                self._send(0xA, payload)
                continue
            if opcode in (0x0, 0x1, 0x2):
                parts += payload
                if b0 & 0x80:
                    return json.loads(parts.decode())

    def call(self, method, **params):
        self.next_id += 1
        self._send(0x1, json.dumps({"id": self.next_id, "method": method, "params": params}).encode())
        while True:
            message = self._message()
            if message.get("id") == self.next_id:
                check("error" not in message, "%s failed: %s" % (method, message.get("error")))
                return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        check("exceptionDetails" not in result, "script failed: %s" % result.get("exceptionDetails"))
        return result["result"].get("value")

    def wait_for(self, expression, timeout, what):
        end = time.monotonic() + timeout
        value = None
        while time.monotonic() < end:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.05)
        raise Failure("%s: not within %g s (last: %r)" % (what, timeout, value))


def loopback_get(port, path):
    # no proxy from the environment: this is loopback only
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open("http://127.0.0.1:%d%s" % (port, path), timeout=5) as r:
        return r.read()


def png_pixels(data):
    """Width, height and the rows of an 8-bit RGB or RGBA PNG, as Chromium's screenshots are."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    check(depth == 8 and colour in (2, 6), "unexpected PNG format %d/%d" % (depth, colour))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def check_not_blank(data, picture):
    """The screenshot shows the view, and in it the receipt's picture with ink on paper."""
    width, height, channels, rows = png_pixels(data)
    colours = set()
    for y in range(0, height, 4):
        for x in range(0, width, 4):
            colours.add(rows[y][x * channels:x * channels + 3])
    check(len(colours) >= 16, "screenshot has only %d colours" % len(colours))
    x0, y0 = int(picture["x"]) + 2, int(picture["y"]) + 2
    x1, y1 = min(width, int(picture["x"] + picture["width"]) - 2), min(height, int(picture["y"] + picture["height"]) - 2)
    check(x1 - x0 > 100 and y1 - y0 > 100, "the picture is not on the screenshot: %r" % picture)
    dark = light = 0
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            level = sum(row[x * channels:x * channels + 3])
            dark += level < 3 * 100
            light += level > 3 * 220
    total = (x1 - x0) * (y1 - y0)
    # A receipt: mostly paper, some ink (its text and QR code).
    check(light / total > 0.5 and 0.02 < dark / total < 0.5,
          "the picture on the screenshot is %.1f %% ink, %.1f %% paper" % (100 * dark / total, 100 * light / total))
    return width, height


def receipt():
    qr = b"https://example.invalid/receipt/42"
    store = len(qr) + 3
    return (b"\x1b@"                                              # ESC @: initialise
            + b"\x1ba\x01"                                        # ESC a 1: centre
            + b"\x1b!\x30" + b"THE CORNER SHOP\n"                 # ESC ! 48: double width and height
            + b"\x1b!\x00" + b"12 Example Street\n\n"
            + b"\x1ba\x00"                                        # ESC a 0: left
            + b"Coffee                    2.50\n"
            + b"Croissant                 1.80\n"
            + b"\x1bE\x01" + b"TOTAL                     4.30\n" + b"\x1bE\x00\n"  # ESC E: bold
            + b"\x1ba\x01"
            + b"\x1d(k\x04\x001A2\x00"                            # GS ( k: QR model 2
            + b"\x1d(k\x03\x001C\x06"                             # module size 6
            + b"\x1d(k\x03\x001E1"                                # error correction M
            + b"\x1d(k" + bytes([store & 0xFF, store >> 8]) + b"1P0" + qr
            + b"\x1d(k\x03\x001Q0"                                # print the symbol
            + b"\nThank you\n\n\n"
            + b"\x1dV\x00")                                       # GS V 0: cut


def tcp_exchange(port, data, answer_bytes, timeout=5):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        got = b""
        end = time.monotonic() + timeout
        while len(got) < answer_bytes and time.monotonic() < end:
            chunk = s.recv(16)
            if not chunk:
                break
            got += chunk
        return got


def browser_flags(profile):
    flags = ["--headless", "--disable-gpu", "--disable-dev-shm-usage", "--user-data-dir=" + profile,
             "--remote-debugging-port=0", "--window-size=1400,900", "--hide-scrollbars",
             # Nothing leaves the machine: no background services, no name resolved, and anything not on
             # loopback goes to a proxy on loopback where nothing listens.
             "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-default-apps", "--disable-extensions",
             "--disable-domain-reliability", "--disable-client-side-phishing-detection", "--disable-breakpad",
             "--metrics-recording-only", "--safebrowsing-disable-auto-update", "--password-store=basic",
             "--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider",
             "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--proxy-server=http://127.0.0.1:9"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox does not run as root
    return flags + ["about:blank"]


def run(printer_path, screenshot_path, mode, work):
    printer = subprocess.Popen([printer_path, "--tcp", "0", "--http", "0", "--out", os.path.join(work, "pages"),
                                "--run-for", "60"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    browser = None
    try:
        out = Lines(printer.stdout)
        tcp = int(out.wait(r"tcp: listening on 127\.0\.0\.1:(\d+)", 10).group(1))
        http = int(out.wait(r"http: live view on http://127\.0\.0\.1:(\d+)/", 10).group(1))
        out.wait(r"^ready$", 10)

        chromium = shutil.which("chromium")
        browser = subprocess.Popen([chromium] + browser_flags(os.path.join(work, "profile")),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        err = Lines(browser.stderr)
        devtools_port = int(err.wait(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", 30).group(1))
        targets = json.loads(loopback_get(devtools_port, "/json/list"))
        page = next(t for t in targets if t.get("type") == "page")
        tab = DevTools(page["webSocketDebuggerUrl"])
        tab.call("Page.enable")
        tab.call("Runtime.enable")
        tab.call("Page.navigate", url="http://127.0.0.1:%d/" % http)
        tab.wait_for("document.readyState === 'complete' && "
                     "document.getElementById('connection').textContent === 'live'", 15, "the page goes live")
        check(tab.evaluate("document.querySelectorAll('.job').length") == 0, "a job shown before any was sent")

        if mode == "job":
            check(tcp_exchange(tcp, receipt() + b"\x10\x04\x01", 1) == b"\x12", "no answer to DLE EOT 1")
            size = out.wait(r"page: .*page-0001\.png \((\d+)x(\d+)\)", 10)
            width, height = int(size.group(1)), int(size.group(2))
            # The job appears without a reload, its picture loaded at the size the printer wrote it.
            shown = tab.wait_for(
                "(() => { const img = document.querySelector('.job img.page');"
                " const listing = document.querySelector('.job .listing');"
                " return img && img.complete && img.naturalWidth > 0 && listing.textContent.length > 0 &&"
                " {title: document.querySelector('.job-title').textContent, width: img.naturalWidth,"
                "  height: img.naturalHeight, listing: listing.textContent,"
                "  jobs: document.querySelectorAll('.job').length}; })()", 15, "the job's picture loads")
            check(shown["jobs"] == 1, "%d jobs shown for one" % shown["jobs"])
            check(shown["title"].startswith("Job 1 (tcp)"), "job title: %r" % shown["title"])
            check((shown["width"], shown["height"]) == (width, height),
                  "picture %dx%d, page written %dx%d" % (shown["width"], shown["height"], width, height))
            check("THE CORNER SHOP" in shown["listing"] and "GS ( k" in shown["listing"],
                  "listing lacks the job's text or its QR code:\n" + shown["listing"][:2000])
            check(tab.evaluate("document.getElementById('no-jobs').hidden") is True, "the empty note still shows")
            picture = tab.evaluate("(() => { const r = document.querySelector('.job img.page')"
                                   ".getBoundingClientRect(); return {x: r.x, y: r.y, width: r.width, height: r.height};"
                                   " })()")
            shot = base64.b64decode(tab.call("Page.captureScreenshot", format="png")["data"])
            with open(screenshot_path, "wb") as f:
                f.write(shot)
            w, h = check_not_blank(shot, picture)
            print("job %d bytes shown, picture %dx%d; screenshot %dx%d saved to %s" %
                  (len(receipt()), width, height, w, h, screenshot_path))
        else:
            check(tcp_exchange(tcp, b"\x10\x04\x04", 1) == b"\x12", "paper not present at the start")
            tab.evaluate("document.getElementById('paper-out').click()")
            end = time.monotonic() + 5
            answer = b""
            while time.monotonic() < end:
                answer = tcp_exchange(tcp, b"\x10\x04\x04", 1)  # DLE EOT 4: paper sensors
                if answer and answer[0] & 0x60 == 0x60:
                    break
                time.sleep(0.05)
            check(answer and answer[0] & 0x60 == 0x60, "DLE EOT 4 answered %r after the click" % answer)
            tab.wait_for("document.getElementById('conditions').textContent === 'paper-out' &&"
                         " document.querySelectorAll('#answers td')[3].textContent === '%02X'" % answer[0], 5,
                         "the page shows the condition and the answer")
            out.wait(r"state: paper-out \(from the live view\)", 5)
            # And a second click puts the paper back.
            tab.evaluate("document.getElementById('paper-out').click()")
            end = time.monotonic() + 5
            while time.monotonic() < end and tcp_exchange(tcp, b"\x10\x04\x04", 1) != b"\x12":
                time.sleep(0.05)
            check(tcp_exchange(tcp, b"\x10\x04\x04", 1) == b"\x12", "paper still out after the second click")
            print("paper out clicked: DLE EOT 4 answered %02X, then 12 again" % answer[0])
        try:
            tab.call("Browser.close")
        except Failure:
            pass
    finally:
        for child in (browser, printer):
            if child is None:
                continue
            try:
                child.wait(timeout=5 if child is browser else 0.1)
            except subprocess.TimeoutExpired:
                child.terminate()
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("job", "paper-out"):
        print(__doc__)
        return 2
    if shutil.which("chromium") is None:
        print("skipped: no chromium (scripts/install-deps.sh installs it)")
        return SKIPPED
    work = tempfile.mkdtemp(prefix="ravo-vp-browser-")
    try:
        run(sys.argv[1], sys.argv[2], sys.argv[3], work)
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
