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
    atspi_probe.py <pid> tabs [window name pattern]
        one line per shown page tab (of the windows whose name matches): "<x> <y> <name>",
        the centre of the tab on the screen
    atspi_probe.py <pid> button <name> [window name pattern]
        presses the first shown button of that name (in the windows whose name matches)
    atspi_probe.py <pid> press_in_row <section title> <iid> <button name>
        presses the button of that name in the section's row of the merge request
    atspi_probe.py <pid> heard <window name pattern> <name> <part>...
        the shown nodes of that name below the windows whose name matches, one line each:
        "[<role>] description=<description> text=<text>"; exits 0 when one of them is
        heard saying every part (in its description or its text) and every one is read
        plain: no bidirectional control or mark, no line or paragraph separator, no control
        character (a text's tabs and line feeds aside); 1 when not, 2 without such a node
    atspi_probe.py <pid> detail <iid>
        the state of the shown window whose name carries the merge request's number:
        "content", "loading", "failure <texts>" or "none"
    atspi_probe.py <pid> plain <tree file> [window name pattern]
        walks every shown window (those whose name matches); prints one line per window title, name or description that
        holds a bidirectional embedding, override, isolate or mark or a control character
        (C0, C1, line and paragraph separators), and per shown text, label or static text
        that shows text without a name; appends the tree to the file; exits 1 when there is
        any such line
    atspi_probe.py <pid> focus
        the focused control: "<inside> <in sight> <x> <y> <name>", <inside> 1 when a
        scrolling pane holds it, <in sight> 1 when it lies within every pane around it;
        exits 0 when it is in sight, 1 when not, 2 when nothing has the focus
    atspi_probe.py <pid> sight <name>
        the same for the first shown control of that name
    atspi_probe.py <pid> field <name>
        the shown text field of that name: "<x> <y> <text>", its centre on the screen
    atspi_probe.py <pid> extents <name>
        the first shown control of that name: "<x> <y> <width> <height>", its place on the screen;
        exits 1 without one
    atspi_probe.py <pid> toggles <state command> [--ordered] [--only <name>] [--skip <name>]...
                   [--window <window name pattern>] [--options]
        works every shown checkable control of the shown windows (those whose name matches;
        only the one of that name; not those skipped; checkable: said so, of a checked role, or
        a button offering to toggle) as a screen reader does: for each action it offers but
        focusing, performs it, waits until the control reads the other state and the state
        command (run by bash) prints something else, performs it again and waits until both
        are back. An option (a radio button; with --options every control, each one option
        of the checkable controls beside it) is worked from the one chosen beside it: chosen
        by the action, the other reads not checked; the same action on the other brings both
        back. A state command "-" watches nothing outside the window. One line each:
        "<name> [<role>]\t<action>\t<read> | <printed> -> <read> | <printed> -> <read> | <printed>";
        with --ordered, reading the other state while the command still prints what it printed
        before is a failure. Exits 1 on any failure, 2 without a checkable control
    atspi_probe.py <pid> enabled <name> [window name pattern]
        "enabled" or "disabled": the first shown button of that name
    atspi_probe.py <pid> act <name> <action> [window name pattern]
        performs the action of that name (in any case) on the first shown control of that name
        that offers it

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
# What no name, description or title may hold: the bidirectional controls,
# C0 and C1 controls (line breaks, bell, escape included), and the line and
# paragraph separators.
UNREADABLE = re.compile("[\u0000-\u001f\u007f-\u009f\u200e\u200f\u202a-\u202e\u2066-\u2069\u2028\u2029]")
TEXT_ROLES = (pyatspi.ROLE_TEXT, pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC, pyatspi.ROLE_PARAGRAPH)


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


def read_tree(pid, tree_file, window_pattern, judge):
    """Walks every shown window (those whose name matches), appends its tree to the file
    and prints one line "<kind> — <where>" for each problem judge(node, where) yields on
    a shown node; 1 when there is any, 2 without the program."""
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
                # What is not shown is not read; it is judged once it shows
                # (a control may get its name only then).
                if not showing(node):
                    continue
                where = "%s: … %s [%s] %r" % (title[:60], " > ".join(t[:40] for t in trail[-4:-1] if t),
                                              safe(node.getRoleName), safe(lambda: node.name)[:60])
                problems.extend(judge(node, where))
    for kind, where in problems:
        print("%s — %s" % (kind, where))
    return 1 if problems else 0


def named_plainly(node, where):
    """Focusable controls have names; no markup or isolation marks in names and descriptions."""
    name = safe(lambda: node.name)
    description = safe(lambda: node.description)
    state = safe(node.getState, None)
    if state is not None and state.contains(pyatspi.STATE_FOCUSABLE) and not name.strip():
        yield "focusable without a name", where
    if MARKUP.search(description):
        yield "markup in the description", "%s: %r" % (where, description[:120])
    if MARKUP.search(name):
        yield "markup in the name", where
    if BIDI_CONTROLS.search(name):
        yield "isolation marks in the name", where
    if BIDI_CONTROLS.search(description):
        yield "isolation marks in the description", "%s: %r" % (where, description[:120])


def shown_text(node):
    try:
        return node.queryText().getText(0, -1) or ""
    except Exception:
        return ""


def read_plainly(node, where):
    """No control characters in names (a window's name is its title) and descriptions;
    every text that shows has a name."""
    name = safe(lambda: node.name)
    description = safe(lambda: node.description)
    if UNREADABLE.search(name):
        yield "control characters in the name", "%s %r" % (where, name[:120])
    if UNREADABLE.search(description):
        yield "control characters in the description", "%s %r" % (where, description[:120])
    if safe(node.getRole, None) in TEXT_ROLES and not name.strip():
        text = shown_text(node)
        if text.strip():
            yield "text without a name", "%s %r" % (where, text[:120])


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def first_node(pid, wanted, window_pattern=None):
    app = application(pid)
    if app is None:
        return None
    for window in shown_windows(app):
        if window_pattern and not re.search(window_pattern, safe(lambda: window.name)):
            continue
        for node, _, _ in walk(window):
            if showing(node) and wanted(node):
                return node
    return None


def focused(node):
    state = safe(node.getState, None)
    return state is not None and state.contains(pyatspi.STATE_FOCUSED)


def scrolls(node):
    """Whether the node is a scrolling pane: one whose scroll bars are its own or
    in holders of its own (Qt reads a scroll area as a filler)."""
    if safe(node.getRole, None) == pyatspi.ROLE_SCROLL_PANE:
        return True
    for child in children(node):
        if safe(child.getRole, None) == pyatspi.ROLE_SCROLL_BAR:
            return True
        if safe(child.getRole, None) == pyatspi.ROLE_FILLER and any(
                safe(below.getRole, None) == pyatspi.ROLE_SCROLL_BAR for below in children(child)):
            return True
    return False


def sight(node):
    """Prints where the node is and whether it is in sight; 0 when it is, 1 when not, 2 without it."""
    if node is None:
        return 2
    x, y, w, h = extents(node)
    inside, seen = 0, True
    above = safe(lambda: node.parent, None)
    while above is not None and safe(above.getRole, None) != pyatspi.ROLE_APPLICATION:
        if scrolls(above):
            inside = 1
            px, py, pw, ph = extents(above)
            # Some of it shows: it meets the pane's inside.
            seen = seen and y < py + ph and y + h > py and x < px + pw and x + w > px
        above = safe(lambda: above.parent, None)
    print("%d %d %d %d %s" % (inside, 1 if seen else 0, x + w // 2, y + h // 2, safe(lambda: node.name)))
    return 0 if seen else 1


def first_button(pid, name, window_pattern=None):
    """The first shown push button of that name; None, said, when there is none."""
    node = first_node(pid, lambda n: safe(n.getRole, None) == pyatspi.ROLE_PUSH_BUTTON and safe(lambda: n.name) == name,
                      window_pattern)
    if node is None:
        print("no button %r" % name)
    return node


def press_button(pid, name, window_pattern=None):
    node = first_button(pid, name, window_pattern)
    if node is None:
        return 1
    action = node.queryAction()
    return 0 if action.nActions and action.doAction(0) else 1


def press_in_row(pid, title, iid, name):
    app = application(pid)
    if app is None:
        return 2
    for link in section_links(app, title):
        if MR_LINK.match(safe(lambda: link.name)).group(1) != str(iid):
            continue
        for node, _, _ in walk(link):
            if safe(node.getRole, None) == pyatspi.ROLE_PUSH_BUTTON and safe(lambda: node.name) == name:
                action = node.queryAction()
                return 0 if action.nActions and action.doAction(0) else 1
    print("no button %r in the row of %d in %r" % (name, iid, title))
    return 1


# What no text may hold beyond a name's rules: a text's rows are apart by
# line feeds and its columns by tabs.
UNREADABLE_TEXT = re.compile("[\u0000-\u0008\u000b-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e"
                             "\u2066-\u2069\u2028\u2029]")


def heard(pid, window_pattern, name, parts):
    app = application(pid)
    if app is None:
        return 2
    found, said = 0, False
    plain = True
    for window in shown_windows(app):
        if not re.search(window_pattern, safe(lambda: window.name)):
            continue
        for node, depth, _ in walk(window):
            if depth == 0 or not showing(node) or safe(lambda: node.name) != name:
                continue
            found += 1
            description = safe(lambda: node.description)
            text = shown_text(node)
            print("[%s] description=%r text=%r" % (safe(node.getRoleName), description[:300], text[:300]))
            if UNREADABLE.search(description) or UNREADABLE_TEXT.search(text):
                plain = False
            if all(part in description or part in text for part in parts):
                said = True
    if not found:
        print("nothing named %r" % name)
        return 2
    return 0 if said and plain else 1


def field(pid, name):
    app = application(pid)
    if app is None:
        return 2
    for window in shown_windows(app):
        for node, _, _ in walk(window):
            if safe(node.getRole, None) != pyatspi.ROLE_TEXT or safe(lambda: node.name) != name or not showing(node):
                continue
            x, y, w, h = extents(node)
            print("%d %d %s" % (x + w // 2, y + h // 2, shown_text(node)))
            return 0
    return 1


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


def tabs(pid, window_pattern=None):
    app = application(pid)
    if app is None:
        return 2
    for window in shown_windows(app):
        if window_pattern and not re.search(window_pattern, safe(lambda: window.name)):
            continue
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


CHECKABLE_ROLES = (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON,
                   pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM)


def checkable(node):
    """Whether the node can be checked: it says so (STATE_CHECKABLE), its role is one that is
    checked, or it is a button that offers toggling (Qt 6.4 tells a checkable button only by
    its toggle action and its checked state; the toggle of a list's item selects it)."""
    state = safe(node.getState, None)
    if state is not None and state.contains(pyatspi.STATE_CHECKABLE):
        return True
    role = safe(node.getRole, None)
    if role in CHECKABLE_ROLES:
        return True
    if role != pyatspi.ROLE_PUSH_BUTTON:
        return False
    try:
        action = node.queryAction()
        return any(action.getName(i).lower() == "toggle" for i in range(action.nActions))
    except Exception:
        return False


def checked_state(node):
    state = safe(node.getState, None)
    return state is not None and state.contains(pyatspi.STATE_CHECKED)


def usable(node):
    state = safe(node.getState, None)
    return state is not None and state.contains(pyatspi.STATE_SENSITIVE) and state.contains(pyatspi.STATE_SHOWING)


def printed(command):
    import subprocess
    done = subprocess.run(["bash", "-c", command], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
    return done.stdout.decode("utf-8", "replace").strip()


def read(flag):
    return "checked" if flag else "not checked"


def radio(node):
    return safe(node.getRole, None) == pyatspi.ROLE_RADIO_BUTTON


def chosen_beside(node):
    """The shown option checked among the checkable controls beside the node (its parent's)."""
    parent = safe(lambda: node.parent, None)
    for other in children(parent) if parent is not None else []:
        if other != node and showing(other) and checkable(other) and checked_state(other):
            return other
    return None


def take(action, names, action_name):
    """Performs the action of that name; the names may change with the state."""
    index = names.index(action_name)
    try:
        current = [action.getName(i) for i in range(action.nActions)]
        index = current.index(action_name)
    except Exception:
        pass
    return action.doAction(index)


def toggles(pid, argv):
    """Each action of each shown checkable control, there and back; see the usage."""
    import time
    command, ordered, only, skipped, window_pattern, options = argv[0], False, None, [], None, False
    rest = argv[1:]
    while rest:
        if rest[0] == "--ordered":
            ordered, rest = True, rest[1:]
        elif rest[0] == "--only" and len(rest) > 1:
            only, rest = rest[1], rest[2:]
        elif rest[0] == "--skip" and len(rest) > 1:
            skipped.append(rest[1])
            rest = rest[2:]
        elif rest[0] == "--options":
            options, rest = True, rest[1:]
        elif rest[0] == "--window" and len(rest) > 1:
            window_pattern, rest = rest[1], rest[2:]
        else:
            print(__doc__)
            return 2
    app = application(pid)
    if app is None:
        return 2
    found = []
    for window in shown_windows(app):
        if window_pattern and not re.search(window_pattern, safe(lambda: window.name)):
            continue
        for node, _, _ in walk(window):
            name = safe(lambda: node.name)
            if not showing(node) or not checkable(node):
                continue
            if (only is not None and name != only) or name in skipped:
                continue
            found.append(node)
    if not found:
        print("no checkable control%s" % (" named %r" % only if only else ""))
        return 2
    watched = command != "-"

    def option(node):
        return options or radio(node)

    failures = 0

    def wait(reads, output, seconds=20):
        """Waits until each (node, flag) of reads is usable and reads its flag, and what the
        command prints passes output; whether it came, the last read of the first node and
        print, and whether that node read its flag before the command printed so."""
        deadline = time.monotonic() + seconds
        early = False
        flag = reads[0][1]
        while True:
            now_reads = [checked_state(node) for node, _ in reads]
            now_read = now_reads[0]
            now_printed = printed(command) if watched else ""
            if ordered and now_read == flag and not output(now_printed):
                early = True
            if all(usable(node) and now == wanted for (node, wanted), now in zip(reads, now_reads)) and \
                    output(now_printed):
                return True, now_read, now_printed, early
            if time.monotonic() > deadline:
                return False, now_read, now_printed, early
            time.sleep(0.1)

    for node in found:
        name = safe(lambda: node.name)
        # An option is worked from another one chosen: chosen, the one chosen
        # before is no more; that one chosen again brings it all back.
        if option(node) and checked_state(node):
            print("%s [%s]\t-\tchosen; worked back to from the others" % (name, safe(node.getRoleName)))
            continue
        try:
            action = node.queryAction()
        except Exception:
            print("%s\t-\toffers no action" % name)
            continue
        names = [action.getName(i) for i in range(action.nActions)]
        worked = [n for n in names if n.lower().replace(" ", "") not in ("setfocus", "focus")]
        if not worked:
            print("%s\t-\toffers no action but focusing" % name)
            continue
        for action_name in worked:
            start_read, start_printed = checked_state(node), printed(command) if watched else ""
            before = chosen_beside(node) if option(node) else None
            steps = ["%s | %s" % (read(start_read), start_printed)]
            ok = True
            changed = (lambda text: text != start_printed) if watched else (lambda text: True)
            for target, reads, output in (
                    (node, [(node, not start_read)] + ([(before, False)] if before else []), changed),
                    (before or node, [(node, start_read)] + ([(before, True)] if before else []),
                     lambda text: text == start_printed)):
                try:
                    target_action = target.queryAction()
                    target_names = [target_action.getName(i) for i in range(target_action.nActions)]
                    done_action = action_name in target_names and take(target_action, target_names, action_name)
                except Exception:
                    done_action = False
                if not done_action:
                    steps.append("%s not done on %s" % (action_name, safe(lambda: target.name)))
                    ok = False
                    break
                done, now_read, now_printed, early = wait(reads, output)
                steps.append("%s | %s" % (read(now_read), now_printed))
                if early:
                    steps.append("(read %s before the command printed so)" % read(reads[0][1]))
                    ok = False
                if not done:
                    ok = False
                    break
            if not ok:
                failures += 1
            print("%s%s [%s]\t%s\t%s" % ("" if ok else "FAIL ", name, safe(node.getRoleName), action_name,
                                          " -> ".join(steps)))
    return 1 if failures else 0


def enabled(pid, name, window_pattern=None):
    """Whether the first shown button of that name can be pressed."""
    node = first_button(pid, name, window_pattern)
    if node is None:
        return 1
    state = safe(node.getState, None)
    print("enabled" if state is not None and state.contains(pyatspi.STATE_ENABLED) else "disabled")
    return 0


def action_named(node, action_name):
    """The node's action of that name (in any case) and the names of its actions, or None."""
    try:
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
    except Exception:
        return None
    named = [n for n in names if n.lower() == action_name.lower()]
    return (action, names, named[0]) if named else None


def act(pid, name, action_name, window_pattern=None):
    """Performs the action of that name on the first shown control of that name offering it."""
    node = first_node(pid, lambda n: safe(lambda: n.name) == name and action_named(n, action_name) is not None,
                      window_pattern)
    if node is None:
        print("no control %r offering %r" % (name, action_name))
        return 1
    action, names, named = action_named(node, action_name)
    try:
        return 0 if take(action, names, named) else 1
    except Exception as failure:
        print("%r: %s" % (name, failure))
        return 1


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    pid, command = int(argv[1]), argv[2]
    if command == "ready":
        app = application(pid)
        return 0 if app is not None and shown_windows(app) else 1
    if command == "check":
        return read_tree(pid, argv[3], argv[4] if len(argv) > 4 else None, named_plainly)
    if command == "rows":
        return rows(pid, argv[3])
    if command == "press":
        return press(pid, argv[3], int(argv[4]))
    if command == "tabs":
        return tabs(pid, argv[3] if len(argv) > 3 else None)
    if command == "button":
        return press_button(pid, argv[3], argv[4] if len(argv) > 4 else None)
    if command == "enabled":
        return enabled(pid, argv[3], argv[4] if len(argv) > 4 else None)
    if command == "act":
        return act(pid, argv[3], argv[4], argv[5] if len(argv) > 5 else None)
    if command == "press_in_row":
        return press_in_row(pid, argv[3], int(argv[4]), argv[5])
    if command == "heard":
        return heard(pid, argv[3], argv[4], argv[5:])
    if command == "detail":
        return detail(pid, int(argv[3]))
    if command == "plain":
        return read_tree(pid, argv[3], argv[4] if len(argv) > 4 else None, read_plainly)
    if command == "focus":
        return sight(first_node(pid, focused))
    if command == "sight":
        return sight(first_node(pid, lambda n: safe(lambda: n.name) == argv[3]))
    if command == "field":
        return field(pid, argv[3])
    if command == "toggles":
        return toggles(pid, argv[3:])
    if command == "extents":
        node = first_node(pid, lambda n: safe(lambda: n.name) == argv[3])
        if node is None:
            return 1
        print("%d %d %d %d" % extents(node))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
