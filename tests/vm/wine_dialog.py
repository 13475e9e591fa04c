#!/usr/bin/env python3
"""The Windows dialog under Wine against the controller behind /dev/uhid: started with no
controller, its button follows the controller being created, destroyed and created again
(the device notifications that Wine's HID bus raises from hidraw), and one whole update
through the open-file dialog then succeeds with the log and the flash that the command line's
update of the same controller leaves.

Drives the program as tests/e2e/win32_e2e.py does (Xvfb, the window's state on Ctrl+D).
    wine_dialog.py --program halvex-update.exe --flash-tool halvex-flash --controller PATH
                   --prefix FOLDER --output FOLDER
"""

import argparse
import os
import subprocess
import sys

from display_check import e2e, run
import win32_e2e as win  # noqa: E402  (found beside gtk_e2e)


class Controller:
    """The uhid controller, playing the scenario of the command line's reference update."""

    def __init__(self, path, flash_file):
        self.process = subprocess.Popen([path, "--scenario", e2e.SCENARIO, "--flash-out",
                                         flash_file], stderr=subprocess.DEVNULL)

    def remove(self):
        """Ends the controller once; a second call does nothing."""
        if self.process.returncode is not None:
            return
        self.process.terminate()
        e2e.check(self.process.wait(timeout=e2e.WAIT) == 0, "the uhid controller failed")


def button_enabled(program):
    return program.state()["button.enabled"] == "1"


def wait_for_button(program, enabled, what):
    """Waits for the button's state; a failure names the status line, which says why."""
    try:
        e2e.wait_for(what, lambda: button_enabled(program) == enabled)
    except e2e.Failure as failure:
        raise e2e.Failure("%s (the status line: %r)" % (failure, program.state()["status"]))


def follow(program, controller_path, flash_file, controllers):
    """Creates a controller, kept in controllers so that it is removed whatever happens, and
    waits for the button; returns the controller, still present."""
    controller = Controller(controller_path, flash_file)
    controllers.append(controller)
    wait_for_button(program, True, "the button to be enabled when the controller came")
    return controller


def check_update(display, arguments):
    work = e2e.Work(arguments)
    wine = win.Wine(display, arguments.prefix)
    try:
        program = win.Program(wine, work, "uhid", [], "en_US.UTF-8")
        errors = update_through_dialog(program, work, arguments.controller)
    finally:
        wine.close()
    return errors


def update_through_dialog(program, work, controller_path):
    # A controller left running would stand in the way of the checks after this one.
    controllers = []
    try:
        image_path, image = work.sample_image(program.folder)
        program.flash_file = os.path.join(program.folder, "controller-flash.bin")
        e2e.check(not button_enabled(program), "the button is enabled with no controller")
        follow(program, controller_path, program.flash_file, controllers).remove()
        wait_for_button(program, False, "the button to be disabled when the controller went")
        follow(program, controller_path, program.flash_file, controllers)

        win.choose_image(program, image_path)
        message = program.other_window_named(e2e.TITLE)
        program.key(message, "Return")
        e2e.wait_for("the message to close", lambda: message not in program.windows_named(e2e.TITLE))
        e2e.check_finished_window(program.state(), win.ENGLISH_SUCCESS_LABEL)
        program.close()
    finally:
        for controller in controllers:
            controller.remove()  # the flash file comes with the removal
        errors = program.kill()
    e2e.check_update_files(program, work, image, image_path)
    return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--flash-tool", required=True)
    parser.add_argument("--controller", required=True)
    parser.add_argument("--prefix", required=True, help="a Wine prefix whose winebus reads hidraw")
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.output, exist_ok=True)
    return run(lambda display: check_update(display, arguments), arguments.output)


if __name__ == "__main__":
    sys.exit(main())
