# The desktop program follows the controller coming and going through the kernel and udev.
python3 "$HALVEX_REPO/tests/vm/gtk_hotplug.py" --program "$HALVEX_BUILD/app/gtk/halvex-update" \
  --controller "$controller" --output "$work/output"
