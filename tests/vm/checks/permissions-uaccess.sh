# The project's udev rule, configured by the build, puts the uaccess tag (which logind turns
# into the seat user's access) on the controller's node, and nothing else does.
start_controller
! has_tag "$node" uaccess || fail "$node has the uaccess tag without the project's rule"
stop_controller
install_rule 70-halvex-update.rules <"$udev_rule"
start_controller
has_tag "$node" uaccess || fail "the project's rule leaves $node without the uaccess tag: $(udevadm info "$node" | tr '\n' ' ')"
