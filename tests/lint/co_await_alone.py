#!/usr/bin/env python3
"""Lists every co_await that does not stand alone, as file:line, and exits 1 if there is one.

    co_await_alone.py DIR_OR_FILE...       the C++ sources (.h .hpp .cpp .cc) under each
    co_await_alone.py --expect FILE...     the lines marked `// not alone` must be listed, no other

g++ 12 generates wrong code for some co_await placed inside a larger expression (a garbage
coroutine handle is resumed when the awaited task ends), so each co_await stands alone:
  - a whole expression statement: `co_await f(x);`, also as the body of if/else/while/for or
    after a case label;
  - the whole right-hand side of an initialisation or a plain assignment: `T t = co_await f();`,
    `t = co_await f();` (not `+=`, not inside parentheses as in `if (auto t = co_await f())`);
  - the whole operand of co_return: `co_return co_await f();`.
The operand itself is one call chain (`a.b(x)->c()`, `*timer`, `std::move(task)`, `T{}`).
Anything else is listed: a co_await in a condition, an argument, a cast, next to an operator.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
MARKER = "// not alone"
OPENERS = {"(": ")", "[": "]", "{": "}"}
CLOSERS = {v: k for k, v in OPENERS.items()}
IDENT = re.compile(r"[A-Za-z_]\w*")
OPERAND = re.compile(r"^[*&]?\s*(::\s*)?\w+(\s*(::|\.|->)\s*\w+)*$")


HEX_DIGITS = frozenset("0123456789abcdefABCDEF")
CHARACTER_PREFIXES = ("u8", "u", "U", "L")


def digit_separator(source, i):
    """Whether the `'` at i separates digits, as in 1'000 or 0xFF'FF, rather than opening a
    character literal, which may carry a prefix: u8'"', u'"', U'"', L'"'."""
    start = i
    while start > 0 and (source[start - 1].isalnum() or source[start - 1] == "_"):
        start -= 1
    if source[start:i] in CHARACTER_PREFIXES:
        return False
    return 0 < i < len(source) - 1 and source[i - 1] in HEX_DIGITS and source[i + 1] in HEX_DIGITS


def blank_out(source):
    """The source with comments, string and character literals replaced by spaces
    (line breaks kept), so that offsets and line numbers stay those of the file."""
    out = list(source)
    i, n = 0, len(source)

    def blank(start, end):
        for k in range(start, min(end, n)):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = source[i]
        if source.startswith("//", i):
            end = source.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif c == '"' or (c == "'" and not digit_separator(source, i)):
            if c == '"' and i > 0 and source[i - 1] == "R":
                paren = source.find("(", i)
                delimiter = source[i + 1:paren]
                end = source.find(")" + delimiter + '"', paren)
                end = n if end < 0 else end + len(delimiter) + 2
            else:
                end = i + 1
                while end < n and source[end] != c and source[end] != "\n":
                    end += 2 if source[end] == "\\" else 1
                end += 1
            blank(i + 1, end - 1)
            i = end
        else:
            i += 1
    return "".join(out)


def statement_start(code, at):
    """Scans back from `at`. Returns (start, inside): start is where its statement begins (after
    the last `;`, `{` or `}` outside brackets), inside is True when `at` lies within parentheses
    or brackets that are open in the innermost block, as in a condition or an argument list."""
    start = None
    depth = 0
    for k in range(at - 1, -1, -1):
        c = code[k]
        if c in ";}" and depth == 0 and start is None:
            start = k + 1
        if c in ")]}":
            depth += 1
        elif c in "([":
            if depth == 0:
                return (k + 1 if start is None else start), True
            depth -= 1
        elif c == "{":
            if depth == 0:
                return (k + 1 if start is None else start), False
            depth -= 1
    return (0 if start is None else start), False


def matching_open(code, close):
    depth = 0
    for k in range(close, -1, -1):
        if code[k] in ")]}":
            depth += 1
        elif code[k] in "([{":
            depth -= 1
            if depth == 0:
                return k
    return -1


def word_before(code, at):
    m = re.search(r"(\w+)\s*$", code[:at])
    return m.group(1) if m else ""


def context_is_alone(code, at):
    head = code[:at].rstrip()
    if not head or head[-1] in ";{}":
        return True
    word = word_before(code, len(head))
    if head.endswith(word) and word:
        return word in ("co_return", "else", "do")
    last = head[-1]
    if last == ")":
        # The body of if (...), while (...) or for (...); a cast is not alone.
        opened = matching_open(code, len(head) - 1)
        return opened >= 0 and word_before(code, opened) in ("if", "while", "for", "constexpr")
    if last == ":" and not head.endswith("::"):
        start, inside = statement_start(code, len(head) - 1)
        label = code[start:len(head) - 1].strip()
        return not inside and bool(re.fullmatch(r"(case\b[^?]*|default|\w+)", label))
    if last == "=" and not re.search(r"(==|!=|<=|>=|[-+*/%&|^]=|<<=|>>=)$", head):
        start, inside = statement_start(code, len(head) - 1)
        target = code[start:len(head) - 1]
        return not inside and "?" not in target and not re.search(r"\b(co_)?return\b", target)
    return False


def operand_is_alone(code, at):
    """The operand after co_await runs to the statement's `;` and is one call chain."""
    depth_zero = []
    stack = []
    k = at + len("co_await")
    while k < len(code):
        c = code[k]
        if c in OPENERS:
            stack.append(c)
        elif c in CLOSERS:
            if not stack:
                return False
            stack.pop()
        elif not stack:
            if c == ";":
                break
            depth_zero.append(c)
        k += 1
    else:
        return False
    text = "".join(depth_zero).strip()
    previous = None
    while previous != text:  # template arguments: f<T, U>(x)
        previous = text
        text = re.sub(r"(\w)\s*<[\w\s:,*&]*>", r"\1", text)
    return bool(OPERAND.match(text))


def offenders(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        source = f.read()
    code = blank_out(source)
    lines = source.split("\n")
    found = []
    for m in re.finditer(r"\bco_await\b", code):
        if re.search(r"\boperator\s*$", code[:m.start()]):
            continue
        if context_is_alone(code, m.start()) and operand_is_alone(code, m.start()):
            continue
        line = code.count("\n", 0, m.start()) + 1
        if not found or found[-1][0] != line:
            found.append((line, lines[line - 1].strip()))
    return found


def sources(paths):
    for top in paths:
        if os.path.isfile(top):
            yield top
            continue
        for root, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(root, name)


def main(arguments):
    expect = arguments[:1] == ["--expect"]
    paths = arguments[1:] if expect else arguments
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failed = False
    for path in sources(paths):
        found = offenders(path)
        if expect:
            with open(path, encoding="utf-8") as f:
                marked = {i for i, line in enumerate(f, 1) if MARKER in line}
            listed = {line for line, _ in found}
            for line in sorted(marked - listed):
                print("%s:%d: not listed, but marked as not alone" % (path, line))
                failed = True
            for line, text in found:
                if line not in marked:
                    print("%s:%d: listed, but not marked as not alone: %s" % (path, line, text))
                    failed = True
        else:
            for line, text in found:
                print("%s:%d: co_await does not stand alone: %s" % (path, line, text))
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
