#include "session/shop_session.h"

#include "delivery/folder_start.h"
#include "platform/base/codepage.h"

namespace qelt {

ShopSession::ShopSession(Text dataFolder)
    : folder_(std::move(dataFolder)),
      lock_(std::make_unique<platform::DataFolderLock>(
          platform::DataFolderLock::TryAcquire(folder_))),
      settings_(Settings::Load(folder_)) {}

bool ShopSession::MayUseFolder() const {
    const auto state = lock_->State();
    return state == platform::DataFolderLock::Outcome::Held ||
           state == platform::DataFolderLock::Outcome::Failed;
}

Text ShopSession::LockProblem() const {
    switch (lock_->State()) {
        case platform::DataFolderLock::Outcome::Held:
            return {};
        case platform::DataFolderLock::Outcome::Refused:
            return GBK("另一个QELT程序正在使用数据文件夹：") + folder_;
        case platform::DataFolderLock::Outcome::NotOwned:
            return FolderNotOwnedMessage(lock_->Path(), lock_->Reason());
        case platform::DataFolderLock::Outcome::Failed:
            break;
    }
    return GBK("无法锁定数据文件夹：") + lock_->Path() + " " + lock_->Reason();
}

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
    if (face.unattended) {
        // Nobody watches the service start: what was paid while it was down is delivered,
        // unless the seller chose the window's rule.
        context.missed = settings_.Value("DeliverMissedPayments") == "0" ? MissedPayments::List
                                                                         : MissedPayments::Deliver;
    }
    return context;
}

}  // namespace qelt
