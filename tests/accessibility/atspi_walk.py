"""Starts qvhost, walks its accessible tree through AT-SPI and checks what a screen reader reads."""
import re
import subprocess
import sys
import time

import pyatspi


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20).stdout.split()


def keys(*names):
    # No window manager runs: the window gets the X input focus explicitly, then the keys go to it.
    for win in xdotool("search", "--pid", str(app_proc.pid), "--onlyvisible", "--name", "账套负责人维护"):
        xdotool("windowactivate", "--sync", win)
        break
    for k in names:
        xdotool("key", "--clearmodifiers", k)

host, store = sys.argv[1], sys.argv[2]
app_proc = subprocess.Popen([host, "--store", store], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def walk(node, depth=0):
    yield node
    if depth > 40:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find_app(deadline):
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == app_proc.pid:
                    for n in walk(a):
                        if n.getRoleName() == "table":
                            return a
            except Exception:
                pass
        time.sleep(0.5)
    return None


try:
    app = find_app(time.time() + 60)
    check(app is not None, "qvhost shows on the AT-SPI bus with its grid")
    if app is None:
        sys.exit(1)
    nodes = list(walk(app))
    by_role = {}
    for n in nodes:
        by_role.setdefault(n.getRoleName(), []).append(n)
    buttons = {n.name for n in by_role.get("push button", [])}
    for caption in ["查看", "新建", "编辑", "删除", "刷新"]:
        check(caption in buttons, "tool bar button " + caption)
    # Each tool bar button reads its Alt+letter as the key of its press action.
    for n in by_role.get("push button", []):
        if n.name == "新建":
            try:
                binding = n.queryAction().getKeyBinding(0)
            except Exception as e:
                binding = "(%s)" % e
            check("alt" in binding.lower() and "x" in binding.lower(), "新建's key is Alt+X (%r)" % binding)
    combos = {n.name for n in by_role.get("combo box", [])}
    check("账套" in combos, "the picker is a combo box named 账套 (%s)" % sorted(combos))
    check("负责人" in combos, "the person filter is a combo box named 负责人")
    panels = {n.name for role in ("panel", "filler", "frame", "grouping", "status bar", "tool bar")
              for n in by_role.get(role, []) if n.name}
    check("状态栏" in panels and "导航栏" in panels, "named panels (%s)" % sorted(panels))
    tables = by_role.get("table", [])
    table = tables[0].queryTable()
    check(table.nRows > 0, "the grid has rows (%d)" % table.nRows)
    titles = [table.getColumnDescription(c) or "" for c in range(table.nColumns)]
    check("选择" in titles and "负责人" in titles, "column titles as headers (%s)" % titles)
    col = titles.index("选择")
    fzr = titles.index("负责人")
    cell = table.getAccessibleAt(0, fzr)
    check(bool(cell.name), "a cell's text (%s)" % cell.name)
    tick = table.getAccessibleAt(0, col)
    check(tick.name == "选择", "a tick cell is named 选择 (%r)" % tick.name)
    st = tick.getState()
    print("tick cell role %s states %s" % (tick.getRoleName(), [pyatspi.stateToString(x) for x in st.getStates()]))
    # Qt bridges the checkable state to AT-SPI from 6.5 on (6.4 leaves it out even for a QCheckBox).
    qt = tuple(int(x) for x in re.findall(r"\d+", app.toolkitVersion or "0")[:2])
    check(st.contains(pyatspi.STATE_CHECKABLE) or qt < (6, 5), "a tick cell is checkable (Qt %s)" % app.toolkitVersion)
    check(not st.contains(pyatspi.STATE_CHECKED), "unticked at start")
    # The window takes the input focus; a click on the first row's indicator makes it current
    # and gives the grid the keyboard focus without ticking; then Space ticks that row.
    keys()
    # The first focus is the grid's, not the navigation panel's nor the frame round the grid's.
    for _ in range(20):
        if tables[0].getState().contains(pyatspi.STATE_FOCUSED):
            break
        time.sleep(0.2)
    focused = [n.getRoleName() + " " + (n.name or "") for n in walk(app) if n.getState().contains(pyatspi.STATE_FOCUSED)]
    check(tables[0].getState().contains(pyatspi.STATE_FOCUSED), "the first focus is on the grid (%s)" % focused[:3])
    ext = table.getAccessibleAt(0, 0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", "--sync", str(ext.x - 6), str(ext.y + ext.height // 2), "click", "1")
    for _ in range(20):
        if tables[0].getState().contains(pyatspi.STATE_FOCUSED):
            break
        time.sleep(0.2)
    check(tables[0].getState().contains(pyatspi.STATE_FOCUSED), "the grid has the focus, read as focused")
    check(not table.getAccessibleAt(0, col).getState().contains(pyatspi.STATE_CHECKED), "still unticked")
    keys("space")
    time.sleep(1.0)
    table = tables[0].queryTable()
    row = max(0, table.getSelectedRows()[0] if table.nSelectedRows else 0)
    ticked = [r for r in range(table.nRows) if table.getAccessibleAt(r, col).getState().contains(pyatspi.STATE_CHECKED)]
    check(len(ticked) == 1, "Space ticks one row, read as checked (%s)" % ticked)
    # A message box: Del asks before deleting; its text is read, Esc answers.
    keys("Delete")
    box = None
    for _ in range(20):
        time.sleep(0.5)
        for n in walk(app):
            if n.getRoleName() in ("alert", "dialog") and n.getState().contains(pyatspi.STATE_SHOWING):
                box = n
                break
        if box:
            break
    check(box is not None, "Del opens a message box")
    if box is not None:
        texts = [n.name for n in walk(box) if n.getRoleName() == "label" and n.name]
        check(any("删除" in t for t in texts), "the box's text is read (%s)" % texts[:2])
        keys("Escape")
finally:
    app_proc.kill()
    app_proc.wait()
sys.exit(1 if failures else 0)
