"""Reads a Lua file that assigns one table constructor to a global, as a level's
hand-edited layout does ("StudyLayout = { ... }"), into Python values.

Only plain data is understood: tables, numbers, strings, true, false and nil, with
"--" comments (line and long-bracket ones). A table with named fields becomes a dict,
one with positional fields only a list. Anything else stops with the file's name and
line, so a hand edit that the game would not read the same way is never guessed at.
"""
import re

_TOKEN = re.compile(r"""
    (?P<space>[ \t\r\n]+)
  | (?P<comment>--\[(?P<level>=*)\[.*?\](?P=level)\]|--[^\n]*)
  | (?P<number>-?(?:0[xX][0-9a-fA-F]+|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?))
  | (?P<string>"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')
  | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>[{}=,;])
""", re.VERBOSE | re.DOTALL)

_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "\n": "\n"}


class LuaTableError(ValueError):
    pass


def _tokens(text, path):
    pos, line = 0, 1
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            raise LuaTableError("%s:%d: cannot read %r" % (path, line, text[pos:pos + 20]))
        kind = m.lastgroup if m.lastgroup != "level" else "comment"
        if kind not in ("space", "comment"):
            yield kind, m.group(kind), line
        line += m.group(0).count("\n")
        pos = m.end()
    yield "end", None, line


def _unquote(literal, path, line):
    out = []
    body = literal[1:-1]
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            nxt = body[i + 1]
            if nxt not in _ESCAPES:
                raise LuaTableError("%s:%d: unsupported escape \\%s" % (path, line, nxt))
            out.append(_ESCAPES[nxt])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class _Reader:
    def __init__(self, text, path):
        self.path = path
        self.tokens = list(_tokens(text, path))
        self.at = 0

    def peek(self):
        return self.tokens[self.at]

    def take(self, kind=None, text=None):
        tok = self.tokens[self.at]
        if (kind and tok[0] != kind) or (text is not None and tok[1] != text):
            want = text or kind
            raise LuaTableError("%s:%d: %s expected, found %s" % (self.path, tok[2], want, tok[1] or "the end"))
        self.at += 1
        return tok

    def value(self):
        kind, text, line = self.peek()
        if kind == "punct" and text == "{":
            return self.table()
        self.at += 1
        if kind == "number":
            v = float.fromhex(text) if "x" in text.lower() else float(text)
            return int(v) if v == int(v) else v
        if kind == "string":
            return _unquote(text, self.path, line)
        if kind == "name" and text in ("true", "false", "nil"):
            return {"true": True, "false": False, "nil": None}[text]
        raise LuaTableError("%s:%d: a plain value expected, found %s" % (self.path, line, text or "the end"))

    def table(self):
        self.take("punct", "{")
        named, positional = {}, []
        while not (self.peek()[0] == "punct" and self.peek()[1] == "}"):
            kind, text, line = self.peek()
            nxt = self.tokens[self.at + 1]
            if kind == "name" and nxt[0] == "punct" and nxt[1] == "=":
                self.at += 2
                if text in named:
                    raise LuaTableError("%s:%d: %s is given twice" % (self.path, line, text))
                named[text] = self.value()
            else:
                positional.append(self.value())
            if self.peek()[0] == "punct" and self.peek()[1] in (",", ";"):
                self.at += 1
            elif not (self.peek()[0] == "punct" and self.peek()[1] == "}"):
                tok = self.peek()
                raise LuaTableError("%s:%d: ',' or '}' expected, found %s" % (self.path, tok[2], tok[1] or "the end"))
        self.take("punct", "}")
        if named and positional:
            raise LuaTableError("%s:%d: a table mixes named and listed fields" % (self.path, line))
        return named if named or not positional else positional


def read_global_table(path, global_name):
    """The table that the Lua file at path assigns to global_name."""
    with open(path, encoding="utf-8") as f:
        reader = _Reader(f.read(), path)
    reader.take("name", global_name)
    reader.take("punct", "=")
    table = reader.table()
    reader.take("end")
    return table
