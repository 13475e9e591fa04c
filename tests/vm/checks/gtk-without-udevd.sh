# Without udevd (a container, a rescue system) nobody processes the kernel's device events for
# the desktop program; it must follow the controller from the kernel's own announcements.
udevadm control --exit
at_exit "/lib/systemd/systemd-udevd --daemon && udevadm trigger --action=add && udevadm settle --timeout=30"
# udevd finishes the events it has queued first, its workers with it.
wait_until 60 "udevd to end" bash -c '! pidof systemd-udevd >/dev/null'
# What a system that never ran udevd lacks.
rm -rf /run/udev
python3 "$HALVEX_REPO/tests/vm/gtk_hotplug.py" --program "$HALVEX_BUILD/app/gtk/halvex-update" \
  --controller "$controller" --output "$work/output"
