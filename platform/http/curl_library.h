#pragma once
// libcurl's process-wide set-up, done once before the first handle.

namespace qelt::platform {

void ensureCurlReady();

}  // namespace qelt::platform
