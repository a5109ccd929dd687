#!/usr/bin/env python3
"""project-setup as a screen reader meets it: the real accessibility client (AT-SPI through
pyatspi) on the host in a private Xvfb, with a private session bus and accessibility bus.

Walks the accessible tree of the main window, of each entry dialog, of Levels and of Edit
directives: every focusable list, text field, table and button that is showing has a name, and
no two focusable buttons of a window share one; the main window is a frame; one object holds the
focus (exactly one focused object at start, and a focused list's own current entry counted with
the list after). Presses each tool bar button through the Action interface: the call returns
while an add button's dialog is still open (a press that ran the dialog's loop could not), and an
entry typed through EditableText plus OK pressed through Action adds it. The Merge box tells its
origin and its lock, a part table file whether it is there, and Levels the cells in force.
Waits only for objects to appear or go, each with a deadline; never sleeps a fixed time.
Skipped (code 77) when Xvfb, dbus-run-session, at-spi-bus-launcher or pyatspi is missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from project_setup_e2e import MAIN, SKIP, Failure, Session, wait_for  # noqa: E402

# Set in the environment of this script run again inside its own session bus.
INSIDE = "PPTSETUP_A11Y_SESSION"
LAUNCHER_DIRS = ("/usr/libexec", "/usr/lib/at-spi2-core", "/usr/lib/at-spi2")
LOCKED = "Locked by site.cpm: changes here cannot be saved"
MERGE_TOLD = "Values from site.cpm (site level)\n" + LOCKED

pyatspi = None  # imported once the accessibility bus runs


def bus_launcher():
    for folder in LAUNCHER_DIRS:
        path = os.path.join(folder, "at-spi-bus-launcher")
        if os.access(path, os.X_OK):
            return path
    return None


def python_with_pyatspi():
    """This interpreter when it has pyatspi, else the system's (which the Debian package
    serves); None when neither has it."""
    for python in (sys.executable, "/usr/bin/python3"):
        if python and os.access(python, os.X_OK) and subprocess.run(
                [python, "-c", "import pyatspi"], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


# ---- the tree ----

def states(acc):
    return set(acc.getState().getStates())


def walk(acc):
    """`acc` and every object below it."""
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def describe(acc):
    return "%s '%s'" % (acc.getRoleName(), acc.name)


def application(timeout=30.0):
    def probe():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "project-setup":
                return app
        return None
    return wait_for("project-setup on the accessibility bus", probe, timeout)


def windows(app):
    app.clearCache()
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def window_named(app, name, present=True):
    """Waits for a showing top-level object of that name (or, `present` false, for none)."""
    def probe():
        for window in windows(app):
            if window is not None and window.name == name and \
                    pyatspi.STATE_SHOWING in states(window):
                return window
        return None
    if present:
        return wait_for("the window '%s' in the tree" % name, probe)
    wait_for("the window '%s' to leave the tree" % name, lambda: probe() is None)
    return None


def find(root, role, name):
    """The showing object of that role and name under `root`."""
    for acc in walk(root):
        if acc.getRole() == role and acc.name == name and pyatspi.STATE_SHOWING in states(acc):
            return acc
    raise Failure("no %s '%s' under %s" % (role, name, describe(root)))


NAMED_ROLES = None  # the roles of the objects that must have a name; set once pyatspi is in


def check_named(window, problems):
    """Every focusable, showing list, text field, table and button under `window` has a
    name, and no two focusable buttons share one."""
    buttons = {}
    for acc in walk(window):
        s = states(acc)
        if pyatspi.STATE_FOCUSABLE not in s or acc.getRole() not in NAMED_ROLES:
            continue
        if pyatspi.STATE_SHOWING in s and not acc.name:
            problems.append("%s: an unnamed %s" % (window.name, acc.getRoleName()))
        if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and acc.name:
            buttons[acc.name] = buttons.get(acc.name, 0) + 1
    for name, count in sorted(buttons.items()):
        if count > 1:
            problems.append("%s: %d focusable buttons named '%s'" % (window.name, count, name))


def focused(app):
    found = []
    for window in windows(app):
        if window is not None:
            found += [acc for acc in walk(window) if pyatspi.STATE_FOCUSED in states(acc)]
    return found


def focus_holders(app):
    """The focused objects, a focused list's own current entry left out: the toolkit reads a
    list with the focus as focused and its current entry too, one focus told twice."""
    objects = focused(app)
    lists = [acc for acc in objects if acc.getRole() == pyatspi.ROLE_LIST]
    return [acc for acc in objects if not (
        acc.getRole() == pyatspi.ROLE_LIST_ITEM and any(acc.parent == lst for lst in lists))]


def check_one_focused(app, where, problems, expected=None):
    """Exactly one object of the application holds the focus (waiting a while for the focus to
    settle); with `expected`, that object is the one it names (role, name)."""
    def probe():
        objects = focus_holders(app)
        return objects if len(objects) == 1 else None
    try:
        only = wait_for("one focused object " + where, probe, 10.0)[0]
    except Failure:
        objects = focused(app)
        problems.append("%s: %d focused objects: %s" % (
            where, len(objects), ", ".join(describe(a) for a in objects)))
        return
    if expected and (only.getRole(), only.name) != expected:
        problems.append("%s: the focus is on %s" % (where, describe(only)))


def press(acc):
    """Runs the object's press action; the call must come back (a press that waits for a
    dialog's loop never does while the dialog is open)."""
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click"):
            try:
                action.doAction(i)
            except Exception as error:  # the bus's error when the call gets no reply
                raise Failure("pressing %s did not return: %s" % (describe(acc), error))
            return
    raise Failure("%s has no press action" % describe(acc))


def entries(lst):
    lst.clearCache()
    return [lst.getChildAtIndex(i).name for i in range(lst.childCount)]


# ---- the run ----

def run(session):
    problems = []
    try:
        drive(session, problems)
    except Failure as failure:
        problems.append(str(failure))
    if problems:
        raise Failure("what a screen reader meets:\n  " + "\n  ".join(problems))


def drive(session, problems):
    """Walks and drives the host, adding to `problems` what a screen reader would miss; raises
    Failure where it cannot go on."""
    global NAMED_ROLES
    NAMED_ROLES = {pyatspi.ROLE_LIST, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
                   pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_TABLE, pyatspi.ROLE_PUSH_BUTTON,
                   pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX}
    session.start_xvfb()
    session.start_app()
    main_wid = session.window(MAIN)

    def refocus():
        # No window manager: the window gets the input focus back as one would give it.
        session.xdotool("windowfocus", "--sync", main_wid)
    refocus()
    app = application()
    main = window_named(app, MAIN)

    if main.getRole() != pyatspi.ROLE_FRAME:
        problems.append("the main window is a %s, not a frame" % main.getRoleName())
    check_named(main, problems)
    check_one_focused(app, "at start", problems,
                      expected=(pyatspi.ROLE_LIST, "Physical Part Table Files"))
    if len(focused(app)) != 1:
        problems.append("at start: %d focused objects" % len(focused(app)))

    # The window's switch between the entries as written and expanded.
    find(main, pyatspi.ROLE_CHECK_BOX, "Show expanded paths")
    merge = find(main, pyatspi.ROLE_CHECK_BOX, "Merge Physical Part Table Files")
    if merge.description != MERGE_TOLD:
        problems.append("the Merge box tells %r" % merge.description)
    standard = find(main, pyatspi.ROLE_LIST_ITEM, "$ZEL_INST_DIR/share/parts/standard.ptf")
    if not standard.description.startswith("Expands to: "):
        problems.append("the installation's part table tells %r" % standard.description)
    lock = find(main, pyatspi.ROLE_IMAGE, "Lock of Merge Physical Part Table Files")
    if lock.description != LOCKED:
        problems.append("the Merge box's lock tells %r" % lock.description)

    # Each add button: the press returns with its dialog open; the entry typed into the
    # dialog's field and OK pressed add it to the list.
    adds = [("Add part table files", "Add Physical Part Table", "Physical Part Table Files",
             "parts/a11y.ptf"),
            ("Add excluded part table", "Exclude Physical Part Table", "Exclude Part Tables",
             "A11Y_EXCLUDED"),
            ("Add included part table", "Include Physical Part Table", "Include Part Tables",
             "A11Y_INCLUDED")]
    for button_name, title, list_name, entry in adds:
        button = find(main, pyatspi.ROLE_PUSH_BUTTON, button_name)
        press(button)
        dialog = window_named(app, title)
        if dialog.getRole() != pyatspi.ROLE_DIALOG:
            problems.append("'%s' is a %s" % (title, dialog.getRoleName()))
        check_named(dialog, problems)
        field = next((acc for acc in walk(dialog) if acc.getRole() == pyatspi.ROLE_TEXT), None)
        if field is None:
            raise Failure("no text field in '%s'" % title)
        check_one_focused(app, "in '%s'" % title, problems,
                          expected=(pyatspi.ROLE_TEXT, field.name))
        field.queryEditableText().setTextContents(entry)
        press(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        window_named(app, title, present=False)
        refocus()
        target = find(main, pyatspi.ROLE_LIST, list_name)
        wait_for("'%s' in %s" % (entry, list_name), lambda: entry in entries(target))
        if list_name == "Physical Part Table Files":
            # A file that is not there is told so.
            added = find(target, pyatspi.ROLE_LIST_ITEM, entry)
            if not added.description.startswith("Not found: "):
                problems.append("the missing '%s' tells %r" % (entry, added.description))
        check_one_focused(app, "after '%s'" % title, problems)

    # The remove buttons return too, having removed the selected entry (the one just added).
    for button_name, list_name, entry in [
            ("Remove part table file", "Physical Part Table Files", "parts/a11y.ptf"),
            ("Remove excluded part table", "Exclude Part Tables", "A11Y_EXCLUDED"),
            ("Remove included part table", "Include Part Tables", "A11Y_INCLUDED")]:
        press(find(main, pyatspi.ROLE_PUSH_BUTTON, button_name))
        target = find(main, pyatspi.ROLE_LIST, list_name)
        wait_for("'%s' to leave %s" % (entry, list_name), lambda: entry not in entries(target))

    # The host's dialogs.
    press(find(main, pyatspi.ROLE_PUSH_BUTTON, "Levels..."))
    levels = window_named(app, "Levels")
    check_named(levels, problems)
    # The demo's level files refer to $ZEL_INST_DIR: the Variables part is there, named.
    find(levels, pyatspi.ROLE_TABLE, "Variables")
    table = find(levels, pyatspi.ROLE_TABLE, "Levels")
    told = [acc for acc in walk(table) if acc.description == "The values in force"]
    if len(told) != 6:
        problems.append("Levels: %d cells told as the values in force, not 6" % len(told))
    check_one_focused(app, "in Levels", problems)
    press(find(levels, pyatspi.ROLE_PUSH_BUTTON, "Close"))
    window_named(app, "Levels", present=False)
    refocus()

    press(find(main, pyatspi.ROLE_PUSH_BUTTON, "Edit directives..."))
    edit = window_named(app, "Edit directives")
    check_named(edit, problems)
    fields = [acc.name for acc in walk(edit) if acc.getRole() == pyatspi.ROLE_TEXT]
    if len(fields) != 2 or not all(fields):
        problems.append("Edit directives: its text fields are named %r" % fields)
    check_one_focused(app, "in Edit directives", problems)
    press(find(edit, pyatspi.ROLE_PUSH_BUTTON, "Close"))
    window_named(app, "Edit directives", present=False)

    # The entries added and removed leave the page modified: closing asks first.
    press(find(main, pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
    question = window_named(app, "Unapplied changes")
    check_named(question, problems)
    press(find(question, pyatspi.ROLE_PUSH_BUTTON, "Discard"))
    wait_for("project-setup to exit", lambda: session.app.poll() is not None)


def inside(args):
    global pyatspi
    launcher = subprocess.Popen([bus_launcher(), "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app_env = {
        "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
        "QT_ACCESSIBILITY": "1",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    }
    session = Session(args, env=app_env)
    failed = True
    try:
        import pyatspi as imported
        pyatspi = imported
        run(session)
        failed = False
        print("project-setup as a screen reader meets it: passed")
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        session.close(failed)
        launcher.terminate()
        try:
            launcher.wait(timeout=10)
        except subprocess.TimeoutExpired:
            launcher.kill()
            launcher.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    args.app, args.demo = os.path.abspath(args.app), os.path.abspath(args.demo)
    if os.environ.get(INSIDE) == "1":
        return inside(args)
    for tool in ("Xvfb", "xdotool", "dbus-run-session"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return SKIP
    if bus_launcher() is None:
        print("skipped: at-spi-bus-launcher is not installed")
        return SKIP
    python = python_with_pyatspi()
    if python is None:
        print("skipped: pyatspi is not installed")
        return SKIP
    # The client and the host meet on a session bus of their own, which ends with the run, and
    # an accessibility bus whose socket lies in a runtime directory of their own (the launcher
    # keeps one socket per runtime directory, which another run would share); without a
    # display the launcher tells the bus to no X server but the session bus alone.
    runtime = tempfile.mkdtemp(prefix="pptsetup-a11y-run-")
    try:
        env = dict(os.environ, **{INSIDE: "1", "XDG_RUNTIME_DIR": runtime})
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY"):
            env.pop(name, None)
        return subprocess.run(["dbus-run-session", "--", python, os.path.abspath(__file__),
                               "--app", args.app, "--demo", args.demo], env=env).returncode
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
