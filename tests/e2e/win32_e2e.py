#!/usr/bin/env python3
"""Drives the Windows program under Wine and Xvfb as a person would.

Runs 1 and 2: start on the system's HID stack, where no controller is present (Wine's own
virtual HID devices must not pass for one), once with a Chinese and once with an English
locale; the title, the disabled button, the status line and the language of the success label
are checked, and a screenshot of each window is kept.
Runs 3 and 4: with the virtual controller, in Chinese and in English: the status line says the
controller is ready, and a screen reader in another process reads the progress bar's and the
button's names in words and the status line's text as its name (again once it is done); click
"USB_Update", type the image's path into the open-file dialog, and follow the status line
through the phases while the window answers (a screenshot while the controller erases); wait
for the success message and close it; then check the window and its status line, the update
log beside the program (its lines, and byte for byte against the command line's log of the
same update) and the virtual controller's flash.
Run 5: start with the virtual controller unplugged, plug it in and pull it out with Ctrl+U,
and watch the button and the status line follow; plug it in again and press Enter, which must
leave the idle window open.
Run 6: the status line for a controller that does not answer and one of an unsupported type.
Run 7: the controller pulled out during the transfer: after the notice, the status line says
the firmware is incomplete; pulled out during the erase, it says that nothing was written.
Run 8: close the window while the controller is being erased: Escape asks, although the
disabled button left no control focused; Enter answers No and the update goes on; the close
box asks again, and Yes ends the program without finishing the update. Alt+F4 in the pause
before the end of an update asks too; the success message then takes the question's place.
After the unplug of run 7, another program reads the log and the image can be deleted.
Runs 9 and 10: an image cut short, a text file that is no image and a file shorter than the
image head, chosen with a Chinese and with an English locale: each notice is kept as a
screenshot (the short file's headline in the locale's language), the log names the check that
refused the file, nothing reaches the controller, and the button stays enabled for another
choice.
Every run closes the window at its end, and the program must end within a few seconds.

The window's state is read from the file that Ctrl+D writes (HALVEX_DUMP_STATE). Waits are
long enough to fail a hang, never a slow machine.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gtk_e2e  # noqa: E402
from gtk_e2e import (RELEASE_NOTES, SCENARIO, STATUS_CLOSING, STATUS_DONE,  # noqa: E402
                     STATUS_NONE, STATUS_READY, STATUS_UNPLUGGED_ERASING,
                     STATUS_UNPLUGGED_WRITING, TITLE,
                     WAIT, Display, Failure, Work,
                     check, check_enter_keeps_window, check_finished_window, check_hotplug,
                     check_probe_statuses, check_stopped_update, check_update_files,
                     follow_update, read_bytes, wait_for)

CHINESE_SUCCESS_LABEL = "更新成功！"

# The controls that a screen reader must be able to name, by their ids in template 102.
PROGRESS_ID = 1003
BUTTON_ID = 1009
STATUS_ID = 1017
PROGRESS_NAMES = {"en": "Update progress", "zh": "升级进度"}
BUTTON_NAME = "USB Update"
ENGLISH_SUCCESS_LABEL = "Updated successful!"

# The status line's texts in Chinese that the runs expect.
CHINESE_STATUS_NONE = "未找到手柄：按住 LB + RB 插入 USB 数据线。"
CHINESE_STATUS_READY = "手柄已就绪：点击升级按钮，选择固件文件。"
CHINESE_STATUS_DONE = "完成，所有块均一致：重新插入手柄后可再次升级。"

# The beginnings of the statuses of an update's phases, in their order, in each language.
ENGLISH_PHASES = ("Reading the controller's flash layout", "Erasing unit ", "Writing ",
                  "Verifying block ", "Saving the image head", "Closing the update")
CHINESE_PHASES = ("正在读取闪存布局", "正在擦除第 ", "正在写入 ", "正在校验第 ", "正在保存固件头",
                  "正在结束升级")


# Wine started without address randomisation, as the Windows test programs are: Debian's
# wine64 has no preloader, and now and then a randomly placed heap takes the page Wine needs
# (see cmake/mingw-w64-x86_64.cmake).
WINE = ["setarch", "--addr-no-randomize", "wine"]


def windows_path(path):
    """The path as a Windows program under Wine names it: Wine's drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """A throw-away Wine prefix with its server running and no window manager to wait for;
    or the prefix given, booted already or not, which is left in place."""

    def __init__(self, display, prefix=None):
        self.owned = prefix is None
        self.prefix = tempfile.mkdtemp(prefix="halvex-wine-") if self.owned else prefix
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=display.name)
        # The language is each run's own.
        self.env.pop("HALVEX_UI_LANGUAGE", None)
        for variable in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            self.env.pop(variable, None)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=WAIT)
        self.wine("wineboot")
        # Without a window manager Wine would wait for one at every close.
        self.registry("HKCU\\Software\\Wine\\X11 Driver", "Managed", "REG_SZ", "N")

    def wine(self, *arguments, lang="C.UTF-8"):
        subprocess.run(WINE + list(arguments), env=dict(self.env, LANG=lang), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT * 2)

    def registry(self, key, name, kind, value, lang="C.UTF-8"):
        self.wine("reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f", lang=lang)

    def link_chinese_font(self, lang):
        """Chinese glyphs in the dialog's font, whatever the locale. Wine rewrites the link
        when the locale changes, so it is set again before each run, in that run's locale."""
        # The dialog draws in Tahoma; message boxes take the locale's own message font.
        for font in ("Tahoma", "SimSun", "Microsoft Sans Serif"):
            self.registry("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\"
                          "SystemLink", font, "REG_MULTI_SZ",
                          "wqy-microhei.ttc,WenQuanYi Micro Hei", lang=lang)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=WAIT)
        if self.owned:
            shutil.rmtree(self.prefix, ignore_errors=True)


class Program(gtk_e2e.Program):
    """One run of halvex-update.exe under Wine in a folder of its own, where its log lands;
    the X tools act on it as on the Linux program."""

    # The program must be gone a few seconds after its window closes, idle or after Yes to
    # the question, even with its worker in the middle of an exchange with the controller
    # (an erase of this controller takes 1.5 s). It ends within a second here; the rest is
    # room for a busy machine.
    end_limit = 10

    def __init__(self, wine, work, name, arguments, lang):  # pylint: disable=super-init-not-called
        self.folder = os.path.join(work.path, name)
        os.makedirs(self.folder)
        program = shutil.copy(work.program, self.folder)
        self.output = work.output
        self.state_file = os.path.join(self.folder, "state.txt")
        self.flash_file = os.path.join(self.folder, "flash.bin")
        wine.link_chinese_font(lang)
        self.env = dict(wine.env, LANG=lang, HALVEX_DUMP_STATE=windows_path(self.state_file),
                        HALVEX_VIRTUAL_FLASH_DUMP=windows_path(self.flash_file))
        self.stderr = open(os.path.join(self.folder, "stderr.txt"), "w+")
        self.process = subprocess.Popen(WINE + [program] + arguments, cwd=self.folder,
                                        env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr)
        try:
            self.window = self.first_window(TITLE)
        except BaseException:
            self.kill()
            raise

    def other_window_named(self, name):
        """Waits for a visible window of that name that is not the dialog itself. (Wine's
        windows do not carry the process id that the Linux program's search goes by.)"""
        return wait_for("a window named " + name, lambda: next(
            (w for w in self.windows_named(name) if w != self.window), None))

    def state(self, timeout=WAIT):
        """The window's state as the program writes it on Ctrl+D. A key can go astray while
        another window of the program is closing, so it is pressed again until the file
        comes."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.state_file):
                os.remove(self.state_file)
            self.key(self.window, "ctrl+d")
            try:
                text = wait_for("the window's state", lambda: os.path.exists(self.state_file) and
                                open(self.state_file, encoding="utf-8").read(), timeout=2)
            except Failure:
                continue
            return dict(line.split("=", 1) for line in text.splitlines())
        raise Failure("gave up waiting for the window's state")


def choose_image(program, image_path):
    """Clicks the button and types the image's path into the open-file dialog."""
    program.click_button()
    chooser = program.other_window_named("(Open|打开)")  # Wine names it in the UI language
    # The file name box has the focus: the path goes there.
    program.key(chooser, "ctrl+a")
    program.xdotool("type", "--delay", "10", windows_path(image_path))
    program.xdotool("key", "Return")


def run_without_controller(wine, work, lang, success_label, status, screenshot):
    program = Program(wine, work, "hardware-" + lang, [], lang)
    try:
        state = program.state()
        check(state["title"] == TITLE, "title in %s: %r" % (lang, state["title"]))
        check(state["status"] == status, "status in %s: %r" % (lang, state["status"]))
        check(state["button.enabled"] == "0",
              "the button is enabled in %s without a controller" % lang)
        check(state["success.text"] == success_label and state["success.visible"] == "0",
              "success label in %s: %r" % (lang, state))
        check(state["progress"] == "0", "progress at start: " + state["progress"])
        program.screenshot(screenshot, program.window)
        program.close()
    finally:
        errors = program.kill()
    return errors


def run_chinese(wine, work):
    return run_without_controller(wine, work, "zh_CN.UTF-8", CHINESE_SUCCESS_LABEL,
                                  CHINESE_STATUS_NONE, "halvex-update-windows-zh.png")


def run_english(wine, work):
    return run_without_controller(wine, work, "en_US.UTF-8", ENGLISH_SUCCESS_LABEL,
                                  STATUS_NONE, "halvex-update-windows-en.png")


def check_phases(statuses, phases):
    """The statuses seen during an update: after the one at its start, each says a phase, in
    the phases' order (checks and the saving of the head take turns), and the erase, which
    lasts seconds, was seen."""
    # The line says done just before the success message shows: a look between the two sees it.
    if statuses[-1] in (STATUS_DONE, CHINESE_STATUS_DONE):
        statuses = statuses[:-1]
    ranks = [(0, 1, 2, 3, 3, 4)[index] for status in statuses[1:]
             for index, phase in enumerate(phases) if status.startswith(phase)]
    first = statuses[0]
    check(len(ranks) == len(statuses) - 1 and any(first.startswith(p) for p in phases + (
        STATUS_READY, CHINESE_STATUS_READY)), "a status that is no phase: %r" % statuses)
    check(ranks == sorted(ranks), "the phases go back: %r" % statuses)
    check(any(status.startswith(phases[1]) for status in statuses),
          "the status line never said the erase: %r" % statuses)


def accessible_names(program, work):
    """The names of the window's controls, by id, as a screen reader in another process reads
    them through each control's accessible object."""
    shown = subprocess.run(WINE + [work.accessible_tree, TITLE], env=program.env,
                           capture_output=True, timeout=WAIT * 2)
    check(shown.returncode == 0, "the accessible tree could not be read: %r" % shown.stderr)
    rows = [line.split("\t") for line in shown.stdout.decode("utf-8").splitlines()]
    return {int(row[0]): row[2] for row in rows if len(row) == 4}


def check_accessible_names(program, work, language, status):
    """The bar and the button are named in words, and the status line's name is its text."""
    names = accessible_names(program, work)
    check(names.get(PROGRESS_ID) == PROGRESS_NAMES[language] and
          names.get(BUTTON_ID) == BUTTON_NAME and names.get(STATUS_ID) == status,
          "accessible names in %s: %r" % (language, names))


def run_update(wine, work, lang, language, success_label, texts):
    """An update in one language: the status line ready, during the update (a screenshot
    while the controller is erased) and done."""
    ready, phases, done = texts
    program = Program(wine, work, "update-" + language, ["--virtual=" + SCENARIO], lang)
    try:
        image_path, image = work.sample_image(program.folder)
        state = program.state()
        check(state["button.enabled"] == "1" and state["success.visible"] == "0" and
              state["status"] == ready, "window at start: %r" % state)
        check_accessible_names(program, work, language, ready)
        choose_image(program, image_path)

        # The erase of this controller takes seconds, and the window must go on answering
        # meanwhile: the update runs beside the dialog, not on its thread.
        running = wait_for("the update to start",
                           lambda: (lambda state: state if state["button.enabled"] == "0" else
                                    None)(program.state()))
        check(running["success.visible"] == "0" and len(program.windows_named(TITLE)) == 1,
              "the window answered only once the update had ended")
        statuses = follow_update(
            program, running,
            lambda: next((w for w in program.windows_named(TITLE) if w != program.window), None),
            "status-line-windows-%s.png" % language, phases[1])
        check_phases(statuses, phases)
        message = program.other_window_named(TITLE)
        program.screenshot("update-success-message-%s.png" % language)
        program.key(message, "Return")
        wait_for("the message to close", lambda: message not in program.windows_named(TITLE))

        state = program.state()
        check_finished_window(state, success_label)
        check(state["status"] == done, "status after the update: %r" % state["status"])
        check_accessible_names(program, work, language, done)
        program.screenshot("update-done-%s.png" % language, program.window)
        program.close()
    finally:
        errors = program.kill()

    check_update_files(program, work, image, image_path)
    return errors


def run_update_chinese(wine, work):
    return run_update(wine, work, "zh_CN.UTF-8", "zh", CHINESE_SUCCESS_LABEL,
                      (CHINESE_STATUS_READY, CHINESE_PHASES, CHINESE_STATUS_DONE))


def run_update_english(wine, work):
    return run_update(wine, work, "en_US.UTF-8", "en", ENGLISH_SUCCESS_LABEL,
                      (STATUS_READY, ENGLISH_PHASES, STATUS_DONE))


def run_probe_statuses(wine, work):
    return check_probe_statuses(lambda scenario: Program(
        wine, work, "probe-" + scenario, ["--virtual=" + scenario], "en_US.UTF-8"))


def run_unplugged_transfer(wine, work):
    """The controller pulled out in the middle of the transfer: a notice, and the status line
    says what became of the firmware."""
    program = Program(wine, work, "unplugged", ["--virtual=unplug-transfer"], "en_US.UTF-8")
    try:
        image_path, _ = work.sample_image(program.folder)
        choose_image(program, image_path)
        notice = program.other_window_named(TITLE)
        program.key(notice, "Return")
        wait_for("the notice to close", lambda: notice not in program.windows_named(TITLE))
        state = program.state()
        check(state["status"] == STATUS_UNPLUGGED_WRITING,
              "status after the failure: %r" % state["status"])
        check(state["success.visible"] == "0", "the success label shows after the failure")
        # The notice sent the user to the log: another program reads it while this one runs,
        # and the image can be deleted.
        log_path = os.path.join(program.folder, "1.txt")
        shown = subprocess.run(WINE + ["cmd", "/c", "type", windows_path(log_path)],
                               env=program.env, capture_output=True, timeout=WAIT * 2)
        check(shown.returncode == 0 and shown.stdout,
              "another program cannot read the log after the failure: %r" % shown.stderr)
        subprocess.run(WINE + ["cmd", "/c", "del", windows_path(image_path)], env=program.env,
                       capture_output=True, timeout=WAIT * 2)
        check(not os.path.exists(image_path), "the image cannot be deleted after the failure")
        program.close()
    finally:
        errors = program.kill()
    return errors


def run_unplugged_erase(wine, work):
    """The controller pulled out during the erase: the status line says so, and that nothing
    was written (the notice is kept as a screenshot)."""
    program = Program(wine, work, "unplug-erase", ["--virtual=unplug-erase"], "en_US.UTF-8")
    try:
        image_path, _ = work.sample_image(program.folder)
        choose_image(program, image_path)
        notice = program.other_window_named(TITLE)
        program.screenshot("notice-unplug-erase-windows-en.png", notice)
        program.key(notice, "Return")
        wait_for("the notice to close", lambda: notice not in program.windows_named(TITLE))
        status = program.state()["status"]
        check(status == STATUS_UNPLUGGED_ERASING, "status after the failure: %r" % status)
        program.screenshot("status-unplug-erase-windows-en.png", program.window)
        program.close()
    finally:
        errors = program.kill()
    return errors


def run_hotplug(wine, work):
    program = Program(wine, work, "hotplug", ["--virtual-unplugged"], "en_US.UTF-8")
    try:
        plug = lambda: program.key(program.window, "ctrl+u")  # noqa: E731
        check_hotplug(program, plug)
        check_enter_keeps_window(program, plug)
        program.close()
    finally:
        errors = program.kill()
    return errors


def run_close_during_update(wine, work):
    """Closing while the controller is erased asks first, by Escape as by the close box; Yes
    stops the update, and the program ends although its worker was still waiting on the
    controller."""
    program = Program(wine, work, "close", ["--virtual=" + SCENARIO], "en_US.UTF-8")
    try:
        image_path, image = work.sample_image(program.folder)
        choose_image(program, image_path)
        wait_for("the update to start", lambda: program.state()["button.enabled"] == "0")
        # With the button disabled the dialog has no focused control: Escape must still ask.
        program.key(program.window, "Escape")
        question = program.other_window_named(TITLE)
        program.screenshot("close-during-update.png")
        program.key(question, "Return")  # No is the default: the update goes on
        wait_for("the question to close",
                 lambda: question not in program.windows_named(TITLE))
        check(program.process.poll() is None and program.state()["button.enabled"] == "0",
              "Enter on the close question did not keep the update running")
        program.key(program.window, "alt+F4")
        question = program.other_window_named(TITLE)
        program.key(question, "y")  # Yes
        program.wait_for_end("the update was stopped")
    finally:
        errors = program.kill()

    check_stopped_update(program, image)
    return errors


def refuse_file(program, path, screenshot, log_line):
    """Chooses a file that must be refused: its notice is kept as a screenshot (the window's
    state cannot be asked while a box of Wine's holds the keyboard), the button stays enabled
    for another choice, and the log names the check that refused it."""
    choose_image(program, path)
    notice = program.other_window_named(TITLE)
    program.screenshot(screenshot, notice)
    program.key(notice, "Return")
    wait_for("the notice to close", lambda: notice not in program.windows_named(TITLE))
    check(program.state()["button.enabled"] == "1", "the button is disabled after a refused file")
    log = read_bytes(os.path.join(program.folder, "1.txt"))[2:].decode("utf-16-le")
    lines = log.split("\r\n")
    # The last line, which the head-mismatch text ends without a line end.
    check((lines[-1] or lines[-2]).startswith(log_line),
          "the log does not say why the file was refused: %r" % log)


def run_refused_files(wine, work, lang, language):
    """An image cut short, and a text file that is no image at all."""
    program = Program(wine, work, "refused-" + lang, ["--virtual"], lang)
    try:
        image_path, image = work.sample_image(program.folder)
        with open(image_path, "wb") as cut:
            cut.write(image[:-100])
        refuse_file(program, image_path, "notice-truncated-windows-%s.png" % language,
                    "image truncated:")
        notes_path = os.path.join(program.folder, "notes.dat")
        with open(notes_path, "w", encoding="utf-8") as notes:
            notes.write(RELEASE_NOTES)
        refuse_file(program, notes_path, "notice-not-firmware-windows-%s.png" % language,
                    "not a firmware image:")
        # Shorter than the head: the notice's headline is in the interface's language (a
        # screenshot shows it), the log's text is the program's own in either.
        short_path = os.path.join(program.folder, "short.dat")
        with open(short_path, "wb") as short:
            short.write(image[:20])
        refuse_file(program, short_path, "notice-too-short-windows-%s.png" % language, "文件不匹配")
        program.close()
    finally:
        errors = program.kill()
    flash = read_bytes(program.flash_file)
    check(flash == b"\xff" * len(flash), "a refused file reached the controller's flash")
    return errors


def run_refused_files_chinese(wine, work):
    return run_refused_files(wine, work, "zh_CN.UTF-8", "zh")


def run_refused_files_english(wine, work):
    return run_refused_files(wine, work, "en_US.UTF-8", "en")


def run_close_in_last_pause(wine, work):
    """Alt+F4 in the pause before the end of the update still asks; the update then ends and
    says so, and the window stays until it is closed."""
    program = Program(wine, work, "last-pause", ["--virtual"], "en_US.UTF-8")
    try:
        image_path, _ = work.sample_image(program.folder)
        choose_image(program, image_path)
        wait_for("the closing pause", lambda: program.state()["status"] == STATUS_CLOSING)
        program.key(program.window, "alt+F4")
        question = program.other_window_named(TITLE)
        program.screenshot("close-in-last-pause-windows.png")
        wait_for("the question to go when the update ended",
                 lambda: question not in program.windows_named(TITLE))
        message = program.other_window_named(TITLE)
        check(program.process.poll() is None, "the program ended in the closing pause")
        program.key(message, "Return")
        wait_for("the message to close", lambda: message not in program.windows_named(TITLE))
        check(program.state()["status"] == STATUS_DONE, "status after the update")
        program.close()
    finally:
        errors = program.kill()
    return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="halvex-update.exe")
    parser.add_argument("--flash-tool", required=True, help="halvex-flash of a Linux build")
    parser.add_argument("--accessible-tree", required=True, help="halvex-accessible-tree.exe")
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    os.makedirs(arguments.output, exist_ok=True)

    work = Work(arguments)
    work.accessible_tree = arguments.accessible_tree
    display = Display()
    wine = None
    passed = failed = 0
    try:
        wine = Wine(display)
        # The runs do not depend on each other: one that fails does not hide the others.
        for run in (run_chinese, run_english, run_update_chinese, run_update_english,
                    run_hotplug, run_probe_statuses, run_unplugged_transfer, run_unplugged_erase,
                    run_close_during_update, run_close_in_last_pause, run_refused_files_chinese,
                    run_refused_files_english):
            try:
                errors = run(wine, work)
            except Failure as failure:
                print("%s: FAILED: %s" % (run.__name__, failure), flush=True)
                failed += 1
                continue
            # Wine's own note when the open-file dialog looks at drive Z: is not the program's.
            errors = "".join(line for line in errors.splitlines(keepends=True)
                             if not line.startswith("wine: Read access denied for device"))
            if errors.strip():
                print("%s: the program wrote to standard error:\n%s" % (run.__name__, errors))
            print("%s: passed" % run.__name__, flush=True)
            passed += 1
    finally:
        if wine is not None:
            wine.close()
        display.close()
        shutil.rmtree(work.path, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
