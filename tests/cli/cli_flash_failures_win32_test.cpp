#include "tests/cli/flash_failure_case.h"

namespace halvex::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Win32, CliFlashFailure,
    ::testing::Values(
        FailureCase{"SocketsAreLinuxOnly", "socket:{dir}c.sock", FailureImage(), 1, kUpdateFailure,
                    "--device socket:{dir}c.sock is not a device: controllers played over a socket "
                    "are available on Linux only",
                    false, u""},
        // Wine's own HID devices, and any of a real system, are not the controller.
        FailureCase{"NoControllerAmongTheSystemsInterfaces", "", FailureImage(), 2, kUpdateFailure,
                    "No controller in update mode was found", false, u""}),
    FailureCaseName);

}  // namespace
}  // namespace halvex::testing
