# The Windows dialog under Wine follows the controller through Wine's device notifications and
# updates it through the open-file dialog.
# needs: build-win
[ -f "$HALVEX_BUILD_WIN/app/win32/halvex-update.exe" ] ||
  fail "no Windows build in $HALVEX_BUILD_WIN: scripts/test-windows.sh builds it"
wine_prefix "$work/wine"
python3 "$HALVEX_REPO/tests/vm/wine_dialog.py" --program "$HALVEX_BUILD_WIN/app/win32/halvex-update.exe" \
  --flash-tool "$flash_tool" --controller "$controller" --prefix "$work/wine" --output "$work/output"
