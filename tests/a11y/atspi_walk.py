"""Reads the viewer through the accessibility bus as a screen reader does, and
drives it with key presses only (xdotool): every showing control of each view
(the Summary view and the filter bar included) and dialog has a usable name,
the record count and the summary's counts read as text, Tab visits the
controls in reading order, and the status bar's notices and the Tools window's
results are announced as they appear.

Usage (inside a session bus, with DISPLAY set): atspi_walk.py FWLOGVIEW WORKDIR
"""
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# Controls a user reaches or reads as a control. Tables and lists are checked
# themselves, not cell by cell.
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_TREE, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_MENU,
}
NOT_DESCENDED = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE,
                 pyatspi.ROLE_COMBO_BOX}

LOG_LINES = 12
failures = []


def fail(message):
    print("FAIL:", message)
    failures.append(message)


def write_fixture(work):
    lines = []
    for k in range(LOG_LINES):
        kind, verdict = ("1", "Blocked") if k % 3 == 0 else ("2", "Permitted")
        # The first source is the loopback address: the Tools window looks it
        # up, and no lookup leaves the machine.
        source = "127.0.0.1" if k == 0 else f"192.0.2.{k + 1}"
        lines.append(f"{kind},[01/Dec/2026 00:00:{k:02d}] Rule 'Rule {k}' {verdict}:In TCP "
                     f"{source}:{1024 + k}->198.51.100.7:{80 + k}, Owner: C:\\app.exe")
    with open(os.path.join(work, "fw.log"), "w", newline="") as log:
        log.write("\r\n".join(lines) + "\r\n")
    with open(os.path.join(work, "config.ini"), "w", newline="") as config:
        config.write("configuration\r\nfw.log\r\n#\r\n\r\n")


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "40", *keys], check=True)
    time.sleep(0.25)


def give_focus(title):
    """Hands the keyboard to the window called `title`, as a window manager
    does with a window that opens: the private X server has none."""
    found = subprocess.run(["xdotool", "search", "--sync", "--limit", "1", "--name", f"^{re.escape(title)}$"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True)
    time.sleep(0.2)


def states(acc):
    try:
        return acc.getState()
    except Exception:
        return None


def showing(acc):
    state = states(acc)
    return state is not None and state.contains(pyatspi.STATE_SHOWING)


def children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return []


def walk(acc):
    """The showing objects under acc, tables and lists without their cells."""
    for child in children(acc):
        if child is None or not showing(child):
            continue
        yield child
        if child.getRole() not in NOT_DESCENDED:
            yield from walk(child)


def wait_for(what, probe, seconds=30.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit(f"FAIL: gave up waiting for {what}")


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and "fwlogview" in (app.name or ""):
            return app
    return None


def windows(app):
    return [w for w in children(app) if w is not None and showing(w)]


def window_named(app, title):
    return next((w for w in windows(app) if w.name == title), None)


class NameWatch:
    """The names that objects announce as theirs changes."""

    def __init__(self):
        self.names = []
        pyatspi.Registry.registerEventListener(self.on_event, "object:property-change:accessible-name")

    def on_event(self, event):
        self.names.append(event.source.name)


class InsertWatch:
    """The texts that objects announce as inserted, with the inserting object's name."""

    def __init__(self):
        self.inserted = []
        pyatspi.Registry.registerEventListener(self.on_event, "object:text-changed:insert")

    def on_event(self, event):
        self.inserted.append((event.source.name, event.any_data))


class FocusWatch:
    """The control that last took the focus, from the bus's focus events: a
    screen reader follows the focus the same way."""

    def __init__(self):
        self.current = None
        pyatspi.Registry.registerEventListener(self.on_event, "object:state-changed:focused")

    def on_event(self, event):
        if event.detail1 != 1:
            return
        source = event.source
        try:
            role = source.getRole()
        except Exception:
            return  # gone already
        # A cell takes the focus inside the list, a tab inside the tab strip;
        # the list and the strip are the controls.
        if role in (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PAGE_TAB):
            source = source.parent
        self.current = source

    def pump(self, seconds=0.3):
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.iteration(False):
                pass
            time.sleep(0.02)
        return self.current


watch = None


def focused(app):
    return watch.pump()


def describe(acc):
    return f"{acc.getRoleName()} '{acc.name}'"


def check_names(window, where, title):
    """Every showing control of the window has a name, and not the window's title."""
    checked = 0
    for acc in walk(window):
        if acc.getRole() not in INTERACTIVE:
            continue
        checked += 1
        name = (acc.name or "").strip()
        if not name:
            fail(f"{where}: {describe(acc)} has no name (description '{acc.description}')")
        elif name == title:
            fail(f"{where}: {describe(acc)} is named after the window title")
    if checked == 0:
        fail(f"{where}: no controls found")
    print(f"{where}: {checked} controls named")


def extents(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def reads_after(earlier, later, slack=3):
    """True when `later` comes after `earlier` in reading order: on a lower row,
    or on the same row further right."""
    ex, ey, ew, eh = earlier
    lx, ly, lw, lh = later
    below = ly >= ey + eh - slack
    same_row = ly < ey + eh - slack and ey < ly + lh - slack
    return below or (same_row and lx >= ex + ew - slack)


def check_tab_order(app, where):
    """Tab from the current control round the window: one wrap, otherwise reading order.
    Each step compares the two controls where they are right after it: a view
    that scrolls to show the focused control moves both alike."""
    start = wait_for("a focused control", lambda: focused(app), 5)
    cycle = [start]
    forward = []  # per step: whether the control Tab reached reads after the one it left
    for _ in range(60):
        key("Tab")
        now = wait_for("a focused control", lambda: focused(app), 5)
        forward.append(reads_after(extents(cycle[-1]), extents(now)))
        if now == cycle[0]:
            break
        if now in cycle:
            fail(f"{where}: Tab goes back to {describe(now)} without visiting {describe(cycle[0])} again")
            return cycle
        cycle.append(now)
    else:
        fail(f"{where}: Tab never comes back to {describe(start)} (a keyboard trap)")
        return cycle
    backward = [i for i in range(len(cycle)) if not forward[i]]
    if len(backward) != 1:
        steps = ", ".join(f"{describe(cycle[i])} -> {describe(cycle[(i + 1) % len(cycle)])}" for i in backward)
        fail(f"{where}: Tab leaves reading order at: {steps}")
    for acc in cycle:
        if not (acc.name or "").strip():
            fail(f"{where}: Tab reaches {describe(acc)}, which has no name")
    print(f"{where}: Tab visits " + ", ".join(f"'{acc.name}'" for acc in cycle))
    return cycle


def tab_to(app, name, where, role=None):
    """Presses Tab until the control called `name` (or the one of `role`) has the focus."""
    for _ in range(60):
        now = focused(app)
        if now is not None and (now.getRole() == role if role is not None else now.name == name):
            return now
        key("Tab")
    raise SystemExit(f"FAIL: {where}: Tab never reaches '{name}'")


def main():
    viewer, work = sys.argv[1], sys.argv[2]
    write_fixture(work)
    global watch
    watch = FocusWatch()
    announced = NameWatch()
    inserts = InsertWatch()
    process = subprocess.Popen([viewer], cwd=work)
    try:
        app = wait_for("the viewer on the accessibility bus", find_app)
        main_window = wait_for("the main window", lambda: next(iter(windows(app)), None))
        title = main_window.name
        give_focus(title)
        count = wait_for("the record count", lambda: next(
            (acc for acc in walk(main_window) if acc.getRole() == pyatspi.ROLE_LABEL
             and re.search(r"\brecords$", acc.name or "")), None))
        if not re.match(rf"^(\d+ of )?{LOG_LINES} records$", count.name):
            fail(f"the record count reads '{count.name}', not the {LOG_LINES} records of the log")

        # Log view: names, then a round of Tab from the list.
        check_names(main_window, "log view", title)
        tab_to(app, "Log entries", "log view")
        check_tab_order(app, "log view")

        # Zoom and help views: the tab strip takes the arrow keys.
        tab_to(app, "the view tabs", "log view", pyatspi.ROLE_PAGE_TAB_LIST)
        key("Right")
        check_names(main_window, "zoom view", title)
        check_tab_order(app, "zoom view")
        tab_to(app, "the view tabs", "zoom view", pyatspi.ROLE_PAGE_TAB_LIST)
        key("Right")
        check_names(main_window, "help view", title)
        check_tab_order(app, "help view")

        # Summary view, by its shortcut: the counts read as text, every control
        # named, Tab in reading order, and the chart read bar by bar.
        # The window as large as the screen, so that the whole view shows:
        # places on the screen are then its reading order, not its scrolling.
        window_id = subprocess.run(["xdotool", "search", "--limit", "1", "--name", f"^{re.escape(title)}$"],
                                   check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowsize", "--sync", window_id, "1580", "1180"], check=False, timeout=10)
        subprocess.run(["xdotool", "windowmove", window_id, "0", "0"], check=False, timeout=10)
        key("ctrl+4")
        counts = wait_for("the summary's counts", lambda: next(
            (acc for acc in walk(main_window) if acc.getRole() == pyatspi.ROLE_LABEL
             and "rows shown in the log list" in (acc.name or "")), None))
        denied = len(range(0, LOG_LINES, 3))
        expected = f"{LOG_LINES} rows shown in the log list: {LOG_LINES - denied} permitted, {denied} denied."
        if counts.name != expected:
            fail(f"the summary reads '{counts.name}', not '{expected}'")
        check_names(main_window, "summary view", title)
        check_tab_order(app, "summary view")
        tab_to(app, "Lines per time bucket", "summary view")
        key("Home")
        watch.pump(0.5)
        if not any((name or "").startswith("Lines per time bucket: 2026-12-01 00:00") and "Permitted: " in name
                   for name in announced.names):
            fail(f"the chart's chosen bar is not read as text (heard: {announced.names[-3:]})")
        key("ctrl+1")

        # The filter dialog, from the filter picture; Escape closes it.
        tab_to(app, "Filter", "log view")
        key("space")
        dialog = wait_for("the filter dialog", lambda: window_named(app, "Filter Options"))
        give_focus(dialog.name)
        check_names(dialog, "filter dialog", dialog.name)
        check_tab_order(app, "filter dialog")
        key("Escape")
        wait_for("the filter dialog to close", lambda: window_named(app, "Filter Options") is None, 5)
        give_focus(title)

        # A filter typed in the dialog: the new count is announced.
        tab_to(app, "Filter", "log view")
        key("space")
        give_focus(wait_for("the filter dialog", lambda: window_named(app, "Filter Options")).name)
        key("Tab", "Tab")  # past the column and the operation to the text
        subprocess.run(["xdotool", "type", "--delay", "40", "Deny"], check=True)
        key("Return")
        give_focus(title)
        denied = len(range(0, LOG_LINES, 3))
        watch.pump(0.5)
        if not any(re.match(rf"^({denied} of {LOG_LINES}|{denied}) records$", name or "") for name in announced.names):
            fail(f"a filter to {denied} records is not announced (heard: {announced.names})")

        # The filter bar that the filter brought: its chip's remove button says
        # which filter it removes, and Tab goes through it in reading order.
        chip = wait_for("the filter bar's chip", lambda: next(
            (acc for acc in walk(main_window) if (acc.name or "").startswith("Remove filter: ")), None), 5)
        print(f"filter bar: '{chip.name}'")
        check_names(main_window, "log view with a filter", title)
        check_tab_order(app, "log view with a filter")

        # Follow mode: a line appended that fits no format brings a notice in
        # the status bar, which is announced.
        key("ctrl+shift+f")
        with open(os.path.join(work, "fw.log"), "a", newline="") as log:
            log.write("this line fits no format\r\n")
        wait_for("the status bar's notice to be announced", lambda: watch.pump(0.2) is not None and any(
            "did not fit the format" in (name or "") for name in announced.names), 15)
        key("ctrl+shift+f")

        # Statistics, from the Options menu by its mnemonic; Escape closes it.
        key("alt+o")
        key("s")
        stats = wait_for("the statistics dialog", lambda: window_named(app, "Statistics"))
        give_focus(stats.name)
        check_names(stats, "statistics dialog", stats.name)
        key("Escape")
        wait_for("the statistics dialog to close", lambda: window_named(app, "Statistics") is None, 5)
        give_focus(title)

        # The Tools window, from the zoom view's lookup button; Escape closes it.
        tab_to(app, "the view tabs", "log view", pyatspi.ROLE_PAGE_TAB_LIST)
        key("Right")
        tab_to(app, "Look up source address", "zoom view")
        key("space")
        tools = wait_for("the Tools window", lambda: window_named(app, "Tools"))
        give_focus(tools.name)
        check_names(tools, "Tools window", tools.name)
        check_tab_order(app, "Tools window")
        # A lookup of the loopback address: its report is announced as the
        # results box's new text.
        tab_to(app, "Lookup", "Tools window")
        key("space")
        wait_for("the lookup's report to be announced", lambda: watch.pump(0.2) is not None and any(
            name == "Results" and "DNS Lookup" in (text or "") for name, text in inserts.inserted), 15)
        key("Escape")
        wait_for("the Tools window to close", lambda: window_named(app, "Tools") is None, 5)
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
    if failures:
        print(f"{len(failures)} accessibility fault(s)")
        return 1
    print("every window named and reachable by keyboard")
    return 0


if __name__ == "__main__":
    sys.exit(main())
