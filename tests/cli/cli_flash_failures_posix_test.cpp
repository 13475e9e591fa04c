#include "tests/cli/flash_failure_case.h"

namespace halvex::testing {
namespace {

// Sockets and device nodes: what only a POSIX system has.
INSTANTIATE_TEST_SUITE_P(
    Posix, CliFlashFailure,
    ::testing::Values(
        FailureCase{"NothingAtTheSocketPath", "socket:{dir}nobody.sock", FailureImage(), 1,
                    kUpdateFailure,
                    "--device socket:{dir}nobody.sock is not a device: nothing exists at that path",
                    false, u""},
        FailureCase{"SocketPathIsAFile", "socket:{image}", FailureImage(), 1, kUpdateFailure,
                    "--device socket:{image} is not a device: it is not a SOCK_SEQPACKET socket",
                    false, u""},
        FailureCase{"DeviceNodeOfAnotherKind", "/dev/null", FailureImage(), 1, kUpdateFailure,
                    "--device /dev/null is not a device: it is not a HID interface of this system",
                    false, u""},
        FailureCase{"NoneAppearedInTime",
                    "socket:{dir}nobody.sock",
                    FailureImage(),
                    2,
                    kUpdateFailure,
                    "No controller in update mode appeared within 1 s",
                    false,
                    u"",
                    {"--wait=1"}}),
    FailureCaseName);

}  // namespace
}  // namespace halvex::testing
