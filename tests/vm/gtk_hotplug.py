#!/usr/bin/env python3
"""The desktop program, started with no controller, follows a controller that the kernel
creates and destroys (through /dev/uhid, or on the USB bus): its button is enabled while the
controller is there and disabled once it has gone, twice over, from udev's events alone.

Drives the program as tests/e2e/gtk_e2e.py does (Xvfb, the window's state on SIGUSR2).
    gtk_hotplug.py --program PATH --controller PATH --output FOLDER
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import gtk_e2e as e2e  # noqa: E402


class Work:
    """What gtk_e2e.Program expects of its work: the program, a scratch folder, an output."""

    def __init__(self, program, output):
        self.program = program
        self.output = output
        self.path = tempfile.mkdtemp(prefix="halvex-vm-gtk-")


def button_enabled(program):
    return program.state()["button.enabled"] == "1"


def follow(program, controller_path, round_number):
    controller = subprocess.Popen([controller_path], stderr=subprocess.DEVNULL)
    try:
        e2e.wait_for("the button to be enabled when controller %d came" % round_number,
                     lambda: button_enabled(program))
    finally:
        controller.terminate()
        e2e.check(controller.wait(timeout=e2e.WAIT) == 0, "the controller failed")
    e2e.wait_for("the button to be disabled when controller %d went" % round_number,
                 lambda: not button_enabled(program))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--controller", required=True)
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.output, exist_ok=True)

    display = e2e.Display()
    program = None
    failure = None
    try:
        program = e2e.Program(display, Work(arguments.program, arguments.output), "hotplug", [])
        e2e.check(not button_enabled(program), "the button is enabled with no controller")
        for round_number in (1, 2):
            follow(program, arguments.controller, round_number)
        e2e.check(program.state()["title"] == e2e.TITLE, "the title changed")
        program.close()
    except e2e.Failure as caught:
        failure = caught
    finally:
        if program is not None:
            errors = program.kill()
            if errors.strip():
                print("the program wrote to standard error:\n" + errors)
        display.close()
    # Last, so that the check's verdict line names it.
    if failure:
        print("FAILED: %s" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
