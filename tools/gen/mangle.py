"""Symbol names of a free function returning a value, from its C++ parameter types.

Two schemes: the Microsoft x64 decoration (the names the DLL exports for the C++ functions) and the
Itanium C++ ABI (the names g++ gives the same functions, on Linux and inside the mingw build).
Only the types this library uses are known; anything else is an error, never a guess.
"""

# Windows spellings of the few platform types the interface uses.
_ALIASES = {"HANDLE": "void*", "DWORD*": "unsigned long*"}

_MSVC_BUILTIN = {"void": "X", "char": "D", "unsigned char": "E", "short": "F", "unsigned short": "G",
                 "int": "H", "unsigned int": "I", "long": "J", "unsigned long": "K"}
_ITANIUM_BUILTIN = {"void": "v", "char": "c", "unsigned char": "h", "short": "s", "unsigned short": "t",
                    "int": "i", "unsigned int": "j", "long": "l", "unsigned long": "m"}


def _split(type_text):
    """'const char* const' -> (pointee 'char', pointee const, pointer, pointer const)."""
    text = _ALIASES.get(type_text, type_text)
    top_const = text.endswith("* const")
    if top_const:
        text = text[: -len(" const")]
    pointer = text.endswith("*")
    base = text.rstrip("*").strip()
    if base.count("*"):
        raise ValueError(f"pointer to pointer not supported: {type_text}")
    base_const = base.startswith("const ")
    if base_const:
        base = base[len("const "):]
    if base not in _MSVC_BUILTIN:
        raise ValueError(f"unknown type: {type_text}")
    return base, base_const, pointer, top_const


def msvc_type(type_text):
    base, base_const, pointer, top_const = _split(type_text)
    if not pointer:
        return _MSVC_BUILTIN[base]
    # P: pointer, Q: const pointer; E: 64-bit; A/B: pointee plain/const.
    return ("Q" if top_const else "P") + "E" + ("B" if base_const else "A") + _MSVC_BUILTIN[base]


def msvc_name(name, result, param_types):
    """?name@@YA<result><params>@Z, with back-references to repeated multi-letter parameter types."""
    if not param_types:
        return f"?{name}@@YA{msvc_type(result)}XZ"
    remembered, codes = [], []
    for type_text in param_types:
        code = msvc_type(type_text)
        if len(code) > 1:
            if code in remembered:
                code = str(remembered.index(code))
            elif len(remembered) < 10:
                remembered.append(code)
        codes.append(code)
    return f"?{name}@@YA{msvc_type(result)}{''.join(codes)}@Z"


def itanium_name(name, param_types):
    """_Z<length><name><params>, with substitutions of repeated compound types."""
    substitutions, codes = [], []

    def substitutable(code):
        if code in substitutions:
            index = substitutions.index(code)
            return "S_" if index == 0 else f"S{_base36(index - 1)}_"
        substitutions.append(code)
        return code

    for type_text in param_types:
        base, base_const, pointer, _ = _split(type_text)  # top-level const is not part of the type
        code = _ITANIUM_BUILTIN[base]
        if not pointer:
            codes.append(code)
            continue
        pointee = "K" + code if base_const else code
        pointee_code = substitutable(pointee) if base_const else pointee
        full = "P" + pointee
        if full in substitutions:
            codes.append(substitutable(full))
        else:
            substitutions.append(full)
            codes.append("P" + pointee_code)
    return f"_Z{len(name)}{name}{''.join(codes) or 'v'}"


def _base36(number):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    text = ""
    while True:
        text = digits[number % 36] + text
        number //= 36
        if not number:
            return text
