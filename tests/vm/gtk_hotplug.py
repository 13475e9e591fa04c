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

from display_check import e2e, keep_state, run


class Work:
    """What gtk_e2e.Program expects of its work: the program, a scratch folder (in the output
    folder, which a failed check keeps), an output."""

    def __init__(self, program, output):
        self.program = program
        self.output = output
        self.path = tempfile.mkdtemp(prefix="gtk-", dir=output)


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


def check_following(display, arguments):
    program = e2e.Program(display, Work(arguments.program, arguments.output), "hotplug", [])
    try:
        with keep_state(program):
            e2e.check(not button_enabled(program), "the button is enabled with no controller")
            for round_number in (1, 2):
                follow(program, arguments.controller, round_number)
            e2e.check(program.state()["title"] == e2e.TITLE, "the title changed")
        program.close()
    finally:
        errors = program.kill()
    return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--controller", required=True)
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.output, exist_ok=True)
    return run(lambda display: check_following(display, arguments), arguments.output)


if __name__ == "__main__":
    sys.exit(main())
