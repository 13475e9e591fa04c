# The desktop program, run by a user who may not open the controller's node, says so with the
# fix, and does not offer the update.
start_controller
python3 "$HALVEX_REPO/tests/vm/gtk_permission.py" --program "$HALVEX_BUILD/app/gtk/halvex-update" \
  --node "$node" --output "$work/output"
