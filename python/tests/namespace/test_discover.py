"""Discovery and the settings broadcast from Python. Run only by tests/network/run_in_namespaces.sh: the
library at 192.0.2.1, tests/network/segment_responder.py answering as the printers at 192.0.2.2 and .3."""

import socket
import time

import pytest

import ravo

CONTROL = ("192.0.2.2", 9001)


def ask(command):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as control:
        control.settimeout(6)
        control.sendto(command.encode(), CONTROL)
        return control.recv(4096).decode()


def test_discover_lists_each_printer_once():
    assert ask("scenario twice") == "ok"
    assert ravo.discover(wait=300) == [
        ravo.NetworkPrinter("192.168.1.100", "00-11-22-AA-BB-CC", "255.255.255.0", "192.168.1.1", 9100, 0)]
    assert ask("wait") == "done"
    assert ask("scenario two") == "ok"
    found = ravo.discover(wait=300)
    assert [p.mac for p in found] == ["00-11-22-AA-BB-CC", "0A-0B-0C-0D-0E-0F"]
    assert found[1].uri == "tcp://192.0.2.3:9101" and found[1].setting == 7
    assert ask("wait") == "done"
    assert ask("scenario two") == "ok"
    assert len(ravo.discover(wait=300, limit=1)) == 1
    assert ask("wait") == "done"


def test_set_network_broadcasts_the_settings():
    ask("saved")  # forget earlier datagrams
    ravo.set_network("00-11-22-AA-BB-CC", "192.168.1.50", "255.255.255.0", "192.168.1.1", setting=1)
    saved = ""
    for _ in range(20):
        saved = ask("saved")
        if saved != "none":
            break
        time.sleep(0.05)
    assert saved.startswith("51 4D 30 30 30 31 53 41 56 45 00 11 22 AA BB CC")  # "QM0001SAVE", the MAC
    assert "C0 A8 01 32" in saved  # 192.168.1.50
    with pytest.raises(ravo.RavoError) as caught:
        ravo.set_network("00-11-22-AA-BB-CC", "192.168.1", "255.255.255.0", "192.168.1.1")
    assert caught.value.code == ravo.ERR_ARGUMENT
