"""Python strings for libravo's C strings."""


def c_text(value, what):
    """A str as UTF-8, or bytes as they are, for a C string: a NUL would end it early."""
    data = value.encode("utf-8") if isinstance(value, str) else bytes(value)
    if b"\0" in data:
        raise ValueError("%s holds a NUL character" % what)
    return data
