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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import gtk_e2e as e2e  # noqa: E402

FIX = "copy 70-halvex-update.rules to /etc/udev/rules.d"


class Work:
    """A scratch folder open to nobody, with a program that starts the real one as nobody."""

    def __init__(self, program, output):
        self.path = tempfile.mkdtemp(prefix="halvex-vm-gtk-")
        os.chmod(self.path, 0o755)
        self.output = output
        self.program = os.path.join(self.path, "as-nobody")
        with open(self.program, "w") as wrapper:
            wrapper.write('#!/bin/sh\nmkdir -p "$PWD/home"\n'
                          'exec setpriv --reuid=nobody --regid=nogroup --clear-groups '
                          'env HOME="$PWD/home" %s "$@"\n' % program)
        os.chmod(self.program, 0o755)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--node", required=True)
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.output, exist_ok=True)

    # The program's folder, where its state file lands, must be nobody's to write in.
    os.umask(0)
    work = Work(arguments.program, arguments.output)
    display = e2e.Display()
    program = None
    failure = None
    try:
        program = e2e.Program(display, work, "denied", [])
        notice = e2e.wait_for("the permission notice", lambda: program.state()["notice"])
        e2e.check(FIX in notice and arguments.node in notice, "the notice: " + notice)
        e2e.check(program.state()["button.enabled"] == "0",
                  "the button is enabled for a controller that cannot be opened")
    except e2e.Failure as caught:
        failure = caught
    finally:
        if program is not None:
            errors = program.kill()
            if errors.strip():
                print("the program wrote to standard error:\n" + errors)
        display.close()
        shutil.rmtree(work.path, ignore_errors=True)
    if failure:
        print("FAILED: %s" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
