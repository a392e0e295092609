"""Reads the command table and the export table into plain records."""

from dataclasses import dataclass, field
import re


@dataclass(frozen=True)
class Param:
    type: str  # C++ spelling, e.g. "char* const"
    name: str


@dataclass(frozen=True)
class Encoding:
    """How one command's bytes are made: fixed tokens, or a hand-written producer."""
    tokens: tuple | None  # "1B" or a parameter name, for a fixed encoding
    header: str | None  # for a producer: the header under src/ that declares it
    function: str  # the encoder or producer's name in namespace ravo::commands


@dataclass
class Command:
    stem: str
    uni_ordinal: int
    uni_form: str  # plain or decorated
    params: list
    encoding: Encoding | None  # None when not built yet
    variants: dict  # family prefix -> Encoding, for a family whose bytes differ
    comment: str
    sends: str | None = None  # for a producer: what it sends, in words, for the header

    @property
    def built(self):
        return self.encoding is not None

    def encoding_for(self, family):
        return self.variants.get(family, self.encoding)

    @property
    def bytes(self):
        """The fixed tokens of the common encoding, or None."""
        return list(self.encoding.tokens) if self.encoding and self.encoding.tokens else None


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
    results: str  # the name of its result set


@dataclass(frozen=True)
class Code:
    """One result of a result set."""
    kind: str  # ok, fail, else, or writer (the family writer's result)
    value: str | None  # an integer, a range "a..b" or "a..", device, null, invalid, text or empty
    name: str | None  # its name in the codes header
    meaning: str

    @property
    def failure(self):
        return self.kind in ("fail", "else")

    @property
    def number(self):
        """The value as an int, for a single integer."""
        return int(self.value) if self.value and re.fullmatch(r"-?[0-9]+", self.value) else None


@dataclass
class ResultSet:
    name: str
    codes: list  # Code, those of included sets spliced in where the set names them
    includes: list = field(default_factory=list)  # the names of the sets whose codes it takes

    @property
    def otherwise(self):
        """The else code, or None."""
        return next((c for c in self.codes if c.kind == "else"), None)

    @property
    def defers_to_writer(self):
        return any(c.kind == "writer" for c in self.codes)


@dataclass
class ExportTable:
    families: list
    functions: list
    result_sets: dict  # name -> ResultSet
    command_results: dict  # command stem -> result set name
    parameters: dict  # parameter name -> (traced, meaning)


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
        if len(cells) < 6:
            raise SystemExit(f"{where}: expected 6 columns, found {len(cells)}")
        stem, uni, form, params, byte_text, comment = cells[:6]
        options = _options(cells[6:], ("sends",), where)
        params = parse_params(params, where)
        if form not in ("plain", "decorated"):
            raise SystemExit(f"{where}: form must be plain or decorated")
        encoding, variants = None, {}
        if byte_text != "-":
            alternatives = [a.strip() for a in byte_text.split(";")]
            encoding = _encoding(alternatives[0], stem, params, where)
            for alternative in alternatives[1:]:
                family, _, text = alternative.partition(":")
                family = family.strip()
                if not _IDENT.match(family) or not text.strip():
                    raise SystemExit(f"{where}: a family's own bytes are written 'prefix: bytes'")
                variants[family] = _encoding(text.strip(), f"{stem}_{family}", params, where)
        if "sends" in options and (encoding is None or encoding.tokens is not None):
            raise SystemExit(f"{where}: 'sends' describes the bytes of a producer row only")
        commands.append(Command(stem, int(uni), form, params, encoding, variants, comment, options.get("sends")))
    return commands


def _options(cells, known, where):
    """The optional key=value cells at the end of a row."""
    options = {}
    for cell in cells:
        key, equals, value = cell.partition("=")
        key = key.strip()
        if not equals or key not in known or not value.strip():
            raise SystemExit(f"{where}: '{cell}' is not one of {', '.join(k + '=...' for k in known)}")
        if key in options:
            raise SystemExit(f"{where}: '{key}' given twice")
        options[key] = value.strip()
    return options


def _encoding(text, function, params, where):
    """'1B 61 n' (fixed bytes; a parameter name stands for its low byte) or '@commands/x.h' (a producer
    named after the command, declared in that header)."""
    if text.startswith("@"):
        header = text[1:]
        if not re.fullmatch(r"[a-z_]+/[a-z_0-9]+\.h", header):
            raise SystemExit(f"{where}: producer header '{header}' must be a path like commands/name.h")
        return Encoding(None, header, function)
    tokens = text.split()
    names = {p.name for p in params}
    for token in tokens:
        if not re.fullmatch(r"[0-9A-F]{2}", token) and token not in names:
            raise SystemExit(f"{where}: byte '{token}' is neither hexadecimal nor a parameter")
    if any(p.type != "int" for p in params):
        raise SystemExit(f"{where}: a byte row takes int parameters only")
    unused = names - set(tokens)
    if unused:
        raise SystemExit(f"{where}: parameters {sorted(unused)} enter no byte")
    return Encoding(tuple(tokens), None, function)


_CODE = re.compile(r"(ok|fail|else)\s+(-?[0-9]+(?:\.\.(?:-?[0-9]+)?)?|device|null|invalid|text|empty)"
                   r"(?:\s+([a-z_][a-z0-9_]*))?\s*:\s*(\S.*)$")
_WRITER = re.compile(r"writer\s*:\s*(\S.*)$")


def parse_codes(text, where):
    """A result set: codes separated by ";", each "kind value name: meaning" or "writer: meaning"."""
    codes = []
    for piece in text.split(";"):
        piece = piece.strip()
        if re.fullmatch(r"\+[a-z_][a-z0-9_]*", piece):
            codes.append(Code("include", None, piece[1:], ""))
            continue
        writer = _WRITER.match(piece)
        if writer:
            codes.append(Code("writer", None, None, writer.group(1)))
            continue
        match = _CODE.match(piece)
        if not match:
            raise SystemExit(f"{where}: '{piece}' is not 'ok|fail|else value [name]: meaning' or 'writer: meaning'")
        kind, value, name, meaning = match.groups()
        if name and ".." in value:
            raise SystemExit(f"{where}: a range has no name ('{piece}')")
        codes.append(Code(kind, value, name, meaning.strip()))
    return codes


def _check_codes(codes, where):
    if sum(c.kind == "else" for c in codes) > 1:
        raise SystemExit(f"{where}: more than one else code")
    if any(c.failure for c in codes) and not any(c.kind == "else" for c in codes) \
            and not any(c.kind == "writer" for c in codes):
        raise SystemExit(f"{where}: a set with failures names its else code")
    names = [c.name for c in codes if c.name]
    if len(names) != len(set(names)):
        raise SystemExit(f"{where}: a code name is given twice")


def _splice_includes(sets, wheres):
    """Replaces each "+set" entry by that set's codes (a set that includes another is read after it)."""
    for name, result_set in sets.items():
        codes = []
        for code in result_set.codes:
            if code.kind != "include":
                codes.append(code)
                continue
            if code.name not in sets or code.name == name:
                raise SystemExit(f"{wheres[name]}: '+{code.name}' names no other result set")
            codes += sets[code.name].codes
            result_set.includes.append(code.name)
        result_set.codes = codes
        _check_codes(codes, wheres[name])


def read_exports(path):
    table = ExportTable([], [], {}, {}, {})
    wheres = {}
    for section, where, cells in _rows(path):
        if section == "families":
            prefix, id_type, writer, first, built = cells
            table.families.append(
                Family(prefix, id_type, writer, None if first == "-" else int(first), built == "yes"))
        elif section == "functions":
            if len(cells) != 8:
                raise SystemExit(f"{where}: expected 8 columns, found {len(cells)}")
            name, ordinal, form, result, params, built, comment, results = cells
            numeric = ordinal.isdigit()
            table.functions.append(
                Function(name, int(ordinal) if numeric else None, None if numeric else ordinal, form, result,
                         parse_params(params, where), built == "yes", comment, results))
        elif section == "results":
            if len(cells) != 2:
                raise SystemExit(f"{where}: expected 2 columns, found {len(cells)}")
            name, codes = cells
            if name in table.result_sets:
                raise SystemExit(f"{where}: result set '{name}' given twice")
            table.result_sets[name] = ResultSet(name, parse_codes(codes, where))
            wheres[name] = where
        elif section == "commands":
            stem, results = cells
            table.command_results[stem] = results
        elif section == "parameters":
            if len(cells) != 3 or cells[1] not in ("yes", "no"):
                raise SystemExit(f"{where}: expected name | traced (yes or no) | meaning")
            table.parameters[cells[0]] = (cells[1] == "yes", cells[2])
        else:
            raise SystemExit(f"{where}: row outside [families], [functions], [results], [commands], [parameters]")
    _splice_includes(table.result_sets, wheres)
    for function in table.functions:
        if function.results not in table.result_sets:
            raise SystemExit(f"{function.name}: result set '{function.results}' is not in [results]")
        for param in function.params:
            if param.name not in table.parameters:
                raise SystemExit(f"{function.name}: parameter '{param.name}' is not in [parameters]")
    for stem, results in table.command_results.items():
        if results not in table.result_sets:
            raise SystemExit(f"{stem}: result set '{results}' is not in [results]")
    return table
