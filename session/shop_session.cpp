#include "session/shop_session.h"

#include "platform/base/codepage.h"

namespace qelt {

ShopSession::ShopSession(Text dataFolder)
    : folder_(std::move(dataFolder)),
      lock_(std::make_unique<platform::DataFolderLock>(
          platform::DataFolderLock::TryAcquire(folder_))),
      settings_(Settings::Load(folder_)) {}

OpenedCookieJar ShopSession::OpenSignIn(
    const std::function<void(const std::string&)>& tellNotWritten) {
    return OpenCookieJar(folder_, settings_, tellNotWritten);
}

WorkerContext ShopSession::MakeWorkerContext(const WorkerFace& face, StopRequest& stop,
                                             std::function<void()> waitForPrevious) const {
    WorkerContext context{face.host,
                          face.page,
                          face.mail,
                          settings_.Value("BuyerMailSuffix"),
                          stop,
                          std::move(waitForPrevious),
                          face.pollAmount,
                          face.pollUnit};
    context.templates = face.templates;
    context.health = face.health;
    context.desk = face.desk;
    context.clock = face.clock;
    context.pollJitterMs = PollJitterMsOf(settings_);
    if (face.unattended) {
        // Nobody watches the service start: what was paid while it was down is delivered,
        // unless the seller chose the window's rule.
        context.missed = settings_.Value("DeliverMissedPayments") == "0" ? MissedPayments::List
                                                                         : MissedPayments::Deliver;
    }
    return context;
}

}  // namespace qelt
