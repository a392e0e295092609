#!/usr/bin/env python3
"""Printers on a test segment: answers the discovery request and records the settings datagram.

Runs in the printer's network namespace. It listens on UDP port 9000 for the library's broadcasts and on
a control port, where the test chooses how the printers answer the next request:

  scenario NAME   -> "ok"      how to answer the next "QM0001FIND" (see SCENARIOS)
  wait            -> "done"    once a request since the scenario was chosen has been answered in full
                               ("nofind" if none came within 3 s)
  saved           -> hex of every "QM0001SAVE" datagram received since the last "saved", one per line
  quit            -> "bye"

Besides the fixed scenarios, three run for a while (each bounded by FLOOD_SECONDS, longer than the
library's 3 s limit on a search): "flood" (valid replies, each with its own MAC, as fast as they go),
"steady" (a valid reply every 50 ms) and "trickle" (a 1-byte datagram every 140 ms, inside the 200 ms
silence).

It stops by itself after --lifetime seconds.
"""

import argparse
import select
import socket
import time

PORT = 9000


def reply(mac, address, mask, gateway, port=9100, setting=0, leading=b"QM0001FOUND"):
    body = bytes(mac) + b"\x00\x00" + bytes(address) + bytes(mask) + bytes(gateway)
    body += bytes([port & 0xFF, port >> 8, setting])
    return leading + body


A = reply([0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC], [192, 168, 1, 100], [255, 255, 255, 0], [192, 168, 1, 1])
B = reply([0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F], [192, 0, 2, 3], [255, 255, 255, 0], [192, 0, 2, 254],
          port=9101, setting=7)
LOWER = reply([0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01], [10, 0, 0, 5], [255, 0, 0, 0], [10, 0, 0, 1],
              leading=b"qm0001found")

FLOOD_SECONDS = 4.5


def numbered(i):
    return reply([0x02, 0, 0, (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF], [192, 0, 2, 2], [255, 255, 255, 0],
                 [192, 0, 2, 254])


def for_a_while(pause, datagram):
    """Steps of one datagram each `pause` seconds, until FLOOD_SECONDS have passed."""
    def steps():
        end = time.monotonic() + FLOOD_SECONDS
        i = 0
        while time.monotonic() < end and i < 100000:
            yield (pause, "a", datagram(i))
            i += 1
    return steps


# Each step: (seconds to wait first, which printer sends it: "a" from 192.0.2.2, "b" from 192.0.2.3, bytes).
# A scenario is a list of steps, or a function that yields them.
SCENARIOS = {
    "none": [],
    "one": [(0, "a", A)],
    "two": [(0, "a", A), (0.02, "b", B)],
    "lengths": [(0, "a", A[:33]), (0.02, "a", A + b"\x00"), (0.02, "b", LOWER)],
    "twice": [(0, "a", A), (0.02, "a", A)],
    "within": [(0, "a", A), (0.12, "b", B)],
    "after": [(0, "a", A), (0.45, "b", B)],
    "oversized": [(0, "b", b"X" * 300), (0.02, "a", A)],
    "stream": [(0.12 if i else 0, "b", b"not a printer " + bytes([i])) for i in range(6)] + [(0.12, "a", A)],
    "late": [(0.1, "a", A)],
    "flood": for_a_while(0.0002, numbered),
    "steady": for_a_while(0.05, numbered),
    "trickle": for_a_while(0.14, lambda i: b"."),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--control", default="192.0.2.2:9001")
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    host, control_port = args.control.rsplit(":", 1)

    listen = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listen.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listen.bind(("0.0.0.0", PORT))
    senders = {}
    for name, address in (("a", "192.0.2.2"), ("b", "192.0.2.3")):
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sender.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sender.bind((address, PORT))
        senders[name] = sender
    control = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    control.bind((host, int(control_port)))

    scenario = "none"
    answered = False  # whether a request was answered since the scenario was chosen
    saved = []
    waiting = None  # the address that asked "wait", and until when
    end = time.monotonic() + args.lifetime
    print("responder ready", flush=True)
    while time.monotonic() < end:
        ready, _, _ = select.select([listen, control], [], [], 0.05)
        if waiting and time.monotonic() > waiting[1]:
            control.sendto(b"nofind", waiting[0])
            waiting = None
        if listen in ready:
            data, sender = listen.recvfrom(2048)
            if data == b"QM0001FIND":
                steps = SCENARIOS[scenario]
                for pause, printer, datagram in steps() if callable(steps) else steps:
                    time.sleep(pause)
                    try:
                        senders[printer].sendto(datagram, sender)
                    except OSError:
                        pass  # the library's search has ended and its port is closed
                scenario = "none"
                answered = True
                if waiting:
                    control.sendto(b"done", waiting[0])
                    waiting = None
            elif data.startswith(b"QM0001SAVE"):
                saved.append(data.hex(" ").upper())
        if control in ready:
            command, asker = control.recvfrom(2048)
            words = command.decode().split()
            if words[0] == "scenario" and words[1] in SCENARIOS:
                scenario = words[1]
                answered = False
                control.sendto(b"ok", asker)
            elif words[0] == "wait":
                if answered:
                    control.sendto(b"done", asker)
                else:
                    waiting = (asker, time.monotonic() + 3)
            elif words[0] == "saved":
                control.sendto("\n".join(saved).encode() or b"none", asker)
                saved = []
            elif words[0] == "quit":
                control.sendto(b"bye", asker)
                return
            else:
                control.sendto(b"unknown", asker)


if __name__ == "__main__":
    main()
