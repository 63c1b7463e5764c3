#!/usr/bin/python3
"""Reads a running program's accessibility tree over AT-SPI, as a screen reader does.

    atspi_probe.py <pid> ready
        exits 0 once the program is on the accessibility bus with a window shown
    atspi_probe.py <pid> check <tree file> [window name pattern]
        walks every shown window (those whose name matches); prints one line per shown control
        that a screen reader would read wrongly (focusable without a name, markup or bidi
        isolation marks in a name or description); appends the tree to the
        file; exits 1 when there is any such line
    atspi_probe.py <pid> rows <section title>
        one line per merge-request link of the section: "<iid> <x> <y> <showing> <name>",
        x and y the centre of the link on the screen
    atspi_probe.py <pid> press <section title> <index>
        presses the index-th (from 0) merge-request link of the section
    atspi_probe.py <pid> tabs
        one line per shown page tab: "<x> <y> <name>", the centre of the tab on the screen
    atspi_probe.py <pid> detail <iid>
        the state of the shown window whose name carries the merge request's number:
        "content", "loading", "failure <texts>" or "none"

Debian's python3-pyatspi belongs to /usr/bin/python3; run it with that one.
"""
import re
import sys

import pyatspi
from gi.repository import Atspi

# Every call waits at most this long for the program's answer (ms).
Atspi.set_timeout(5000, 20000)

MAX_NODES = 20000
MAX_DEPTH = 80
MR_LINK = re.compile(r"^\S*?[!#](\d+)(\s|$)")
# The tags and entities of Qt's rich text; a placeholder such as "<iid>" in a
# help text is plain text.
MARKUP = re.compile(r"</?(p|br|b|i|u|s|a|span|div|font|html|body|head|qt|nobr|pre|tt|code|em|strong|small|big"
                    r"|h[1-6]|ul|ol|li|dl|dt|dd|table|tr|td|th|img|style|sup|sub|hr|center|blockquote)(\s[^<>]*)?/?>"
                    r"|&(lt|gt|amp|quot|apos|nbsp|#\d+|#x[0-9a-fA-F]+);", re.IGNORECASE)
BIDI_CONTROLS = re.compile("[\u200e\u200f\u202a-\u202e\u2066-\u2069]")


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(index)
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def children(node):
    try:
        count = node.childCount
    except Exception:
        return []
    found = []
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        if child is not None:
            found.append(child)
    return found


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def shown_windows(app):
    return [window for window in children(app) if showing(window)]


def walk(node, depth=0, path=()):
    """Pre-order (node, depth, path of names) below node, bounded."""
    stack = [(node, depth, path)]
    seen = 0
    while stack and seen < MAX_NODES:
        current, level, trail = stack.pop()
        seen += 1
        yield current, level, trail
        if level >= MAX_DEPTH:
            continue
        below = children(current)
        for child in reversed(below):
            stack.append((child, level + 1, trail + (safe(lambda: child.name) or safe(child.getRoleName),)))


def safe(call, default=""):
    try:
        value = call()
        return value if value is not None else default
    except Exception:
        return default


def describe(node):
    state = safe(node.getState, None)
    flags = []
    if state is not None:
        for flag, word in ((pyatspi.STATE_FOCUSABLE, "focusable"), (pyatspi.STATE_SHOWING, "showing"),
                           (pyatspi.STATE_FOCUSED, "focused")):
            if state.contains(flag):
                flags.append(word)
    return "[%s] name=%r description=%r %s" % (safe(node.getRoleName), safe(lambda: node.name),
                                               safe(lambda: node.description), " ".join(flags))


def check(pid, tree_file, window_pattern=None):
    app = application(pid)
    if app is None:
        print("the program is not on the accessibility bus")
        return 2
    problems = []
    with open(tree_file, "a", encoding="utf-8") as tree:
        for window in shown_windows(app):
            title = safe(lambda: window.name)
            if window_pattern and not re.search(window_pattern, title):
                continue
            tree.write("== window %r\n" % title)
            for node, depth, trail in walk(window):
                tree.write("  " * depth + describe(node) + "\n")
                name = safe(lambda: node.name)
                description = safe(lambda: node.description)
                state = safe(node.getState, None)
                focusable = state is not None and state.contains(pyatspi.STATE_FOCUSABLE)
                # What is not shown is not read; it is judged once it shows
                # (a control may get its name only then).
                if state is None or not state.contains(pyatspi.STATE_SHOWING):
                    continue
                where = "%s: … %s [%s] %r" % (title, " > ".join(t for t in trail[-4:-1] if t),
                                              safe(node.getRoleName), name[:60])
                if focusable and not name.strip():
                    problems.append(("focusable without a name", where))
                if MARKUP.search(description):
                    problems.append(("markup in the description", "%s: %r" % (where, description[:120])))
                if MARKUP.search(name):
                    problems.append(("markup in the name", where))
                if BIDI_CONTROLS.search(name):
                    problems.append(("isolation marks in the name", where))
                if BIDI_CONTROLS.search(description):
                    problems.append(("isolation marks in the description", "%s: %r" % (where, description[:120])))
    for kind, where in problems:
        print("%s — %s" % (kind, where))
    return 1 if problems else 0


def section_links(app, title):
    """The merge-request links of the section whose title is `title`, in reading order."""
    for window in shown_windows(app):
        for node, _, _ in walk(window):
            if safe(lambda: node.name) != title:
                continue
            # The title sits in its section: the nearest container around it
            # that holds links holds the section's rows.
            container = node
            for _ in range(3):
                container = safe(lambda: container.parent, None)
                if container is None:
                    break
                links = [n for n, _, _ in walk(container) if MR_LINK.match(safe(lambda: n.name))
                         and safe(n.getState, None) is not None
                         and n.getState().contains(pyatspi.STATE_FOCUSABLE)]
                if links:
                    return links
            return []
    return []


def rows(pid, title):
    app = application(pid)
    if app is None:
        return 2
    for link in section_links(app, title):
        name = link.name
        box = link.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print("%s %d %d %d %s" % (MR_LINK.match(name).group(1), box.x + box.width // 2, box.y + box.height // 2,
                                  1 if showing(link) else 0, name))
    return 0


def press(pid, title, index):
    app = application(pid)
    if app is None:
        return 2
    links = section_links(app, title)
    if index >= len(links):
        print("no link %d in %r" % (index, title))
        return 1
    action = links[index].queryAction()
    chosen = 0
    for number in range(action.nActions):
        if action.getName(number).lower() in ("press", "click", "activate"):
            chosen = number
            break
    return 0 if action.doAction(chosen) else 1


def tabs(pid):
    app = application(pid)
    if app is None:
        return 2
    for window in shown_windows(app):
        for node, _, _ in walk(window):
            if safe(node.getRole, None) != pyatspi.ROLE_PAGE_TAB or not showing(node):
                continue
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print("%d %d %s" % (box.x + box.width // 2, box.y + box.height // 2, node.name))
    return 0


def shown_texts(node, depth=0):
    """The names and texts of the shown part below node, in reading order."""
    if depth > MAX_DEPTH or not showing(node):
        return []
    texts = []
    name = safe(lambda: node.name)
    if name:
        texts.append(name)
    try:
        content = node.queryText().getText(0, -1)
        if content and content != name:
            texts.append(content)
    except Exception:
        pass
    for child in children(node):
        texts.extend(shown_texts(child, depth + 1))
    return texts


def detail(pid, iid):
    app = application(pid)
    if app is None:
        print("none")
        return 2
    number = re.compile(r"[!#]%d(\D|$)" % iid)
    for window in shown_windows(app):
        if not number.search(safe(lambda: window.name)):
            continue
        texts = shown_texts(window)
        if "Detail MR se nepodařilo načíst" in texts or "Zkusit znovu" in texts:
            print("failure " + " | ".join(t for t in texts if t != window.name)[:400])
        elif any(word in texts for word in ("Obnovit", "Obnovuji…", "Zrecenzovat znovu")):
            print("content")
        else:
            print("loading")
        return 0
    print("none")
    return 0


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    pid, command = int(argv[1]), argv[2]
    if command == "ready":
        app = application(pid)
        return 0 if app is not None and shown_windows(app) else 1
    if command == "check":
        return check(pid, argv[3], argv[4] if len(argv) > 4 else None)
    if command == "rows":
        return rows(pid, argv[3])
    if command == "press":
        return press(pid, argv[3], int(argv[4]))
    if command == "tabs":
        return tabs(pid)
    if command == "detail":
        return detail(pid, int(argv[3]))
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
