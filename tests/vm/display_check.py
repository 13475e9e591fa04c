"""The frame of the VM checks that drive a program on an X display: the imports of the
end-to-end tests' helpers, a fresh Xvfb, and the check's outcome, with the reason of a failure
printed last, where the check's verdict line takes it from."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import gtk_e2e as e2e  # noqa: E402,F401  (the checks take it from here)


def run(body):
    """Calls body(display), which returns what the program wrote to standard error; returns
    the exit status of the check."""
    display = e2e.Display()
    failure = None
    try:
        errors = body(display)
        if errors.strip():
            print("the program wrote to standard error:\n" + errors)
    except e2e.Failure as caught:
        failure = caught
    finally:
        display.close()
    if failure:
        print("FAILED: %s" % failure)
        return 1
    return 0
