"""Strict reading of URL-encoded forms and queries: a body the program would never send is
refused rather than guessed at."""

import urllib.parse

MAX_FIELDS = 16


class FormError(Exception):
    pass


def parse_pairs(text):
    """The (name, value) pairs of name=value&name=value, in order, percent-decoded as
    UTF-8 ('+' is a blank). Refuses repeated names, pairs without '=', bad encodings."""
    if isinstance(text, bytes):
        try:
            text = text.decode("ascii")
        except UnicodeDecodeError:
            raise FormError("form data must be percent-encoded ASCII") from None
    if not text:
        return []
    pairs = []
    names = set()
    for item in text.split("&"):
        if "=" not in item:
            raise FormError("a form field without '='")
        name, value = item.split("=", 1)
        try:
            name = urllib.parse.unquote(name.replace("+", " "), errors="strict")
            value = urllib.parse.unquote(value.replace("+", " "), errors="strict")
        except UnicodeDecodeError:
            raise FormError("a form field that is not UTF-8") from None
        if not name or name in names:
            raise FormError("an empty or repeated form field name")
        if len(pairs) == MAX_FIELDS:
            raise FormError("too many form fields")
        names.add(name)
        pairs.append((name, value))
    return pairs


def require(pairs, *names):
    """The values of the named fields; a missing one is an error."""
    values = dict(pairs)
    missing = [name for name in names if name not in values]
    if missing:
        raise FormError("missing form fields: " + ", ".join(missing))
    return values
