"""Every export of the library with its name, symbol and ordinal, whether built yet or not."""

from dataclasses import dataclass

import mangle
from tables import Param

TABLE_SLOTS = 12007  # ordinals 1 to 12007; the highest one is held by a uni command


@dataclass
class Export:
    ordinal: int
    name: str  # the name in the export table
    symbol: str  # the symbol g++ gives the definition (a C name, or an Itanium name)
    decorated: bool
    result: str
    params: list  # tables.Param
    built: bool
    family: str | None  # family prefix for a command member
    command: object | None  # tables.Command for a command member
    comment: str

    @property
    def signature(self):
        """The C++ declaration without parameter names: int f(unsigned short, int)."""
        return f"{self.result} {self.base_name}({', '.join(p.type for p in self.params)})"

    @property
    def base_name(self):
        return self.family + self.command.stem if self.command else self.name.lstrip("?").split("@")[0]


def _member(family, command, families_by_prefix):
    fam = families_by_prefix[family]
    params = [Param(fam.id_type, "port" if family != "uni" else "handle")] + command.params
    name = family + command.stem
    decorated = family != "uni" or command.uni_form == "decorated"
    types = [p.type for p in params]
    return Export(
        ordinal=command.uni_ordinal if family == "uni" else 0,
        name=mangle.msvc_name(name, "int", types) if decorated else name,
        symbol=mangle.itanium_name(name, types) if decorated else name,
        decorated=decorated, result="int", params=params,
        built=fam.built and command.built,
        family=family, command=command, comment=command.comment)


def lay_out(commands, families, functions):
    """All exports, ordered by ordinal; checks that no two share an ordinal."""
    by_prefix = {f.prefix: f for f in families}
    exports = []
    for function in functions:
        types = [p.type for p in function.params]
        decorated = function.form == "decorated"
        exports.append(Export(
            ordinal=function.ordinal or 0,
            name=mangle.msvc_name(function.name, function.result, types) if decorated else function.name,
            symbol=mangle.itanium_name(function.name, types) if decorated else function.name,
            decorated=decorated, result=function.result, params=function.params, built=function.built,
            family=function.sort_family, command=None, comment=function.comment))
    for family in families:
        for command in commands:
            exports.append(_member(family.prefix, command, by_prefix))

    taken = {e.ordinal for e in exports if e.ordinal}
    for family in families:
        if family.first_ordinal is None:
            continue
        members = sorted((e for e in exports if e.family == family.prefix and not e.ordinal),
                         key=lambda e: e.name.encode())
        ordinal = family.first_ordinal
        for export in members:
            while ordinal in taken:
                ordinal += 1
            export.ordinal = ordinal
            taken.add(ordinal)

    seen = {}
    for export in exports:
        if not 1 <= export.ordinal <= TABLE_SLOTS:
            raise SystemExit(f"{export.name}: ordinal {export.ordinal} outside 1..{TABLE_SLOTS}")
        if export.ordinal in seen:
            raise SystemExit(f"ordinal {export.ordinal} given to {seen[export.ordinal]} and {export.name}")
        seen[export.ordinal] = export.name
    if max(seen) != TABLE_SLOTS:
        raise SystemExit(f"the highest ordinal is {max(seen)}, not {TABLE_SLOTS}")
    return sorted(exports, key=lambda e: e.ordinal)
