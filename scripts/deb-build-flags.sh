# Sourced before a build's first configuration: exports CXXFLAGS and LDFLAGS with Debian's
# hardening (dpkg-buildflags, hardening=+all): fortified libc calls, stack protector,
# read-only relocations bound at start. CMake takes no CPPFLAGS, so the preprocessor's flags
# ride with the compiler's. The .deb is built with them (scripts/package.sh), and so is the
# Linux test build of scripts/test.sh, from which the test command packages it.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="${CXXFLAGS} ${CPPFLAGS}" LDFLAGS
