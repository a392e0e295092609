"""Network printers on the local segment: discovery and new settings, by UDP broadcast."""

import ctypes
import dataclasses

from ._library import NetworkPrinter as _CPrinter
from ._library import lib
from .errors import check


@dataclasses.dataclass(frozen=True)
class NetworkPrinter:
    """A printer that answered a discovery."""

    ip: str
    mac: str
    mask: str
    gateway: str
    port: int
    setting: int

    @property
    def uri(self):
        return "tcp://%s:%d" % (self.ip, self.port)


def discover(wait=1000, limit=256):
    """Asks the printers of the local segment to answer and collects their answers for `wait`
    milliseconds: one NetworkPrinter each, in the order they answered (at most `limit`)."""
    found = (_CPrinter * limit)()
    count = check(lib.ravo_discover(wait, found, limit))
    return [NetworkPrinter(p.ip.decode(), p.mac.decode(), p.mask.decode(), p.gateway.decode(), p.port, p.setting)
            for p in found[:min(count, limit)]]


def set_network(mac, ip, mask, gateway, setting=0):
    """Gives the printer with this MAC ("00-11-22-33-44-55") new settings by broadcast."""
    check(lib.ravo_set_network(mac.encode(), ip.encode(), mask.encode(), gateway.encode(), setting))
