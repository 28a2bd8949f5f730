#include "platform/qt/web_engine_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGlobal>

namespace qelt::platform {
namespace {

TEST(WebEngineSetup, SandboxIsSwitchedOffOnlyForRoot) {
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    disableSandboxWhenRoot();
    EXPECT_EQ(runningAsRoot(), geteuid() == 0);
    EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), geteuid() == 0);
}

}  // namespace
}  // namespace qelt::platform
