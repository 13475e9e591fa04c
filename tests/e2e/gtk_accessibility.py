#!/usr/bin/env python3
"""The desktop program's window as assistive technologies see it, read through AT-SPI.

Runs on a D-Bus session of its own (dbus-run-session), with Debian's python3-pyatspi: start
the program with the virtual controller and find its window in the accessibility tree; the
progress bar has a name, the button's name reads as words, and the status line is a status
bar whose name is the line's text. Pull the controller out with Ctrl+U: the status bar's name
follows the new text, and the change is told to the listeners as an event.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gtk_e2e  # noqa: E402
from gtk_e2e import STATUS_NONE, STATUS_READY, TITLE, Program, check, wait_for  # noqa: E402

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

PROGRESS_NAME = "Update progress"
BUTTON_NAME = "USB Update"


def application_of(pid):
    """The program's application in the accessibility tree, once it is there."""
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            if application is not None and application.get_process_id() == pid:
                return application
        except Exception:  # an application that has just left the bus
            continue
    return None


def nodes(accessible):
    """Every object below `accessible`, itself first."""
    stack = [accessible]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))


def the_one(application, role):
    found = [node for node in nodes(application) if node.getRole() == role]
    check(len(found) == 1, "%d objects of role %s, wanted one" % (len(found), role))
    return found[0]


def pump(seconds):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not context.iteration(False):
            time.sleep(0.02)


def run_accessibility(display, work):
    program = Program(display, work, "accessibility", ["--virtual"], accessible=True)
    try:
        application = wait_for("the program in the accessibility tree",
                               lambda: application_of(program.process.pid))
        frame = wait_for("the window in the accessibility tree", lambda: next(
            (node for node in nodes(application)
             if node.getRole() == pyatspi.ROLE_FRAME and node.name == TITLE), None))
        progress = the_one(frame, pyatspi.ROLE_PROGRESS_BAR)
        check(progress.name == PROGRESS_NAME, "the progress bar is named %r" % progress.name)
        button = the_one(frame, pyatspi.ROLE_PUSH_BUTTON)
        check(button.name == BUTTON_NAME, "the button is named %r" % button.name)
        status = the_one(frame, pyatspi.ROLE_STATUS_BAR)
        wait_for("the status bar to say the controller is ready",
                 lambda: status.name == STATUS_READY)

        told = []

        def listen(event):
            if event.source == status:
                told.append(event.type)

        pyatspi.Registry.registerEventListener(listen, "object:property-change:accessible-name",
                                               "object:text-changed")
        try:
            program.key(program.window, "ctrl+u")
            deadline = time.monotonic() + 30
            while not (told and status.name == STATUS_NONE) and time.monotonic() < deadline:
                pump(0.2)
        finally:
            pyatspi.Registry.deregisterEventListener(
                listen, "object:property-change:accessible-name", "object:text-changed")
        check(status.name == STATUS_NONE, "the status bar's name did not follow: %r" % status.name)
        check(told, "the status bar's change was not told to the listeners")
        program.close()
    finally:
        errors = program.kill()
    return errors


if __name__ == "__main__":
    sys.exit(gtk_e2e.main((run_accessibility,)))
