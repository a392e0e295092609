"""Reads the command table and the export table into plain records."""

from dataclasses import dataclass, field
import re


@dataclass(frozen=True)
class Param:
    type: str  # C++ spelling, e.g. "char* const"
    name: str


@dataclass
class Command:
    stem: str
    uni_ordinal: int
    uni_form: str  # plain or decorated
    params: list
    bytes: list | None  # tokens: "1B" or a parameter name; None when not built yet
    comment: str


@dataclass
class Family:
    prefix: str
    id_type: str
    writer: str
    first_ordinal: int | None
    built: bool


@dataclass
class Function:
    name: str
    ordinal: int | None  # None: sorted into the family named by sort_family
    sort_family: str | None
    form: str
    result: str
    params: list
    built: bool
    comment: str


_IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")
_TYPE_WORDS = {"int", "unsigned", "short", "char", "const", "long", "void", "HANDLE", "DWORD"}


def parse_params(text, where):
    text = text.strip()
    if not text:
        return []
    params = []
    for piece in text.split(","):
        piece = " ".join(piece.replace("*", "* ").split()).replace("* *", "**")
        match = _IDENT.search(piece)
        if not match or match.group(0) in _TYPE_WORDS:
            raise SystemExit(f"{where}: parameter '{piece}' needs a type and a name")
        type_text = piece[: match.start()].strip()
        type_text = type_text.replace("* const", "*const").replace("*const", "* const")
        for word in type_text.replace("*", " ").split():
            if word not in _TYPE_WORDS:
                raise SystemExit(f"{where}: unknown type word '{word}' in '{piece}'")
        params.append(Param(type_text, match.group(0)))
    return params


def _rows(path):
    section = None
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if line.startswith("["):
            section = line.strip("[] ")
            continue
        yield section, f"{path}:{number}", [cell.strip() for cell in line.split("|")]


def read_commands(path):
    commands = []
    for _, where, cells in _rows(path):
        if len(cells) != 6:
            raise SystemExit(f"{where}: expected 6 columns, found {len(cells)}")
        stem, uni, form, params, byte_text, comment = cells
        params = parse_params(params, where)
        if form not in ("plain", "decorated"):
            raise SystemExit(f"{where}: form must be plain or decorated")
        tokens = None
        if byte_text != "-":
            tokens = byte_text.split()
            names = {p.name for p in params}
            for token in tokens:
                if not re.fullmatch(r"[0-9A-F]{2}", token) and token not in names:
                    raise SystemExit(f"{where}: byte '{token}' is neither hexadecimal nor a parameter")
            if any(p.type != "int" for p in params):
                raise SystemExit(f"{where}: a byte row takes int parameters only")
            unused = names - set(tokens)
            if unused:
                raise SystemExit(f"{where}: parameters {sorted(unused)} enter no byte")
        commands.append(Command(stem, int(uni), form, params, tokens, comment))
    return commands


def read_exports(path):
    families, functions = [], []
    for section, where, cells in _rows(path):
        if section == "families":
            prefix, id_type, writer, first, built = cells
            families.append(Family(prefix, id_type, writer, None if first == "-" else int(first), built == "yes"))
        elif section == "functions":
            if len(cells) != 7:
                raise SystemExit(f"{where}: expected 7 columns, found {len(cells)}")
            name, ordinal, form, result, params, built, comment = cells
            numeric = ordinal.isdigit()
            functions.append(
                Function(name, int(ordinal) if numeric else None, None if numeric else ordinal, form, result,
                         parse_params(params, where), built == "yes", comment))
        else:
            raise SystemExit(f"{where}: row outside [families] or [functions]")
    return families, functions
