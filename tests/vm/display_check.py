"""The frame of the VM checks that drive a program on an X display: the imports of the
end-to-end tests' helpers, a fresh Xvfb, and the check's outcome, with the reason of a failure
printed last, where the check's verdict line takes it from. A check that fails keeps what it
saw in its output folder: a screenshot of the display, and the window's last state."""

import contextlib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import gtk_e2e as e2e  # noqa: E402,F401  (the checks take it from here)


@contextlib.contextmanager
def keep_state(program):
    """On a failure inside, the window's state as the program reports it then, beside the
    program's other files (state.txt), when it still answers."""
    try:
        yield
    except e2e.Failure:
        try:
            program.state(timeout=5)
        except e2e.Failure as no_answer:
            print("no state of the window at the failure: %s" % no_answer)
        raise


def screenshot(display, output):
    done = subprocess.run(["import", "-window", "root", os.path.join(output, "display.png")],
                          env=dict(os.environ, DISPLAY=display.name), capture_output=True,
                          text=True, timeout=e2e.WAIT)
    if done.returncode != 0:
        print("no screenshot of the display: " + done.stderr.strip())


def run(body, output):
    """Calls body(display), which returns what the program wrote to standard error; returns
    the exit status of the check. A failure leaves output/display.png."""
    display = e2e.Display()
    failure = None
    try:
        errors = body(display)
        if errors.strip():
            print("the program wrote to standard error:\n" + errors)
    except e2e.Failure as caught:
        failure = caught
        screenshot(display, output)
    finally:
        display.close()
    if failure:
        print("FAILED: %s" % failure)
        return 1
    return 0
