#!/usr/bin/env python3
"""The desktop program, run by a user who may not open the controller's node, tells him what
to do: its notice names the udev rule and the node.

Drives the program as tests/e2e/gtk_e2e.py does, started as `nobody` through setpriv.
    gtk_permission.py --program PATH --node /dev/hidrawN --output FOLDER
"""

import argparse
import os
import shutil
import sys
import tempfile

from display_check import e2e, keep_state, run

FIX = "copy 70-halvex-update.rules to /etc/udev/rules.d"


class Work:
    """A scratch folder open to nobody, in the output folder so that a failed check keeps
    what the program wrote, with a copy of the program and a program that starts that copy
    as nobody. The copy, not the build's own: nobody may not enter the folders above the
    build (a clone in a folder of mode 0700)."""

    def __init__(self, program, output):
        self.path = tempfile.mkdtemp(prefix="gtk-", dir=output)
        os.chmod(self.path, 0o755)
        self.output = output
        copy = shutil.copy(program, self.path)
        self.program = os.path.join(self.path, "as-nobody")
        with open(self.program, "w") as wrapper:
            wrapper.write('#!/bin/sh\nmkdir -p "$PWD/home"\n'
                          'exec setpriv --reuid=nobody --regid=nogroup --clear-groups '
                          'env HOME="$PWD/home" %s "$@"\n' % copy)
        os.chmod(self.program, 0o755)


def check_notice(display, arguments):
    # The program's folder, where its state file lands, must be nobody's to write in.
    os.umask(0)
    program = e2e.Program(display, Work(arguments.program, arguments.output), "denied", [])
    try:
        with keep_state(program):
            notice = e2e.wait_for("the permission notice", lambda: program.state()["notice"])
            e2e.check(FIX in notice and arguments.node in notice, "the notice: " + notice)
            e2e.check(program.state()["button.enabled"] == "0",
                      "the button is enabled for a controller that cannot be opened")
    finally:
        errors = program.kill()
    return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--node", required=True)
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.output, exist_ok=True)
    return run(lambda display: check_notice(display, arguments), arguments.output)


if __name__ == "__main__":
    sys.exit(main())
