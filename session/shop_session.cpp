#include "session/shop_session.h"

#include <cassert>

#include "mail/mail_template_settings.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/http/cookie_store.h"
#include "stock/stock_thresholds.h"

namespace qelt {

ShopSession::ShopSession(Text dataFolder)
    : folder_(std::move(dataFolder)),
      lock_(std::make_unique<platform::DataFolderLock>(
          platform::DataFolderLock::TryAcquire(folder_))),
      settings_(Settings::Load(folder_)) {}

ShopSession::ShopSession(Text dataFolder, Settings settings)
    : folder_(std::move(dataFolder)), settings_(std::move(settings)) {}

ShopSession::~ShopSession() {
    // The report may reach what its face has left behind already.
    if (signIn_) platform::CookieStore::instance().setJarFailureReport({});
}

const OpenedCookieJar& ShopSession::OpenSignIn(
    const std::function<void(const std::string&)>& tellNotWritten) {
    assert(!signIn_ && !store_);
    signIn_ = OpenCookieJar(folder_, settings_, tellNotWritten);
    return *signIn_;
}

const FolderStart& ShopSession::OpenRecords(RecordStore::FailureReport tellNotSaved,
                                            RecordStore::Post post) {
    assert(!store_);
    store_ = std::make_unique<RecordStore>(folder_, std::move(tellNotSaved), std::move(post));
    start_ = StartDataFolder(*store_);
    return start_;
}

ShopHealth& ShopSession::OpenHealth() {
    assert(store_ && !health_);
    health_ = std::make_unique<ShopHealth>(folder_);
    // The products' own low-stock thresholds beside the shop's.
    health_->SetProductStockLowThresholds(
        ParseProductThresholds(settings_.Value(kProductThresholdsSetting)));
    // What a mail waits for shows in the state, in the window and in `status` alike.
    mailWait_ = std::make_unique<MailWaitReport>(mail_, *health_);
    backupWait_ = std::make_unique<MailWaitReport>(backupMail_, *health_);
    return *health_;
}

AlertMail& ShopSession::OpenAlerts(bool leaveMailAtEnd) {
    assert(health_ && !alerts_);
    const AlertSettings alerts = AlertSettings::From(settings_);
    alerts_ =
        leaveMailAtEnd
            ? std::make_unique<AlertMail>(*health_, std::make_shared<SessionMail>(mail_), alerts)
            : std::make_unique<AlertMail>(*health_, alertMail_.emplace(mail_), alerts);
    if (const PushSettings push = PushSettings::From(settings_); !push.address.empty())
        push_ = std::make_unique<WebhookPush>(*health_, push);
    if (const DigestSettings digest = DigestSettings::From(settings_); digest.on)
        digest_ = std::make_unique<DailyDigest>(folder_, digest);
    return *alerts_;
}

ShopSession::DigestLook ShopSession::LookAtDigest() {
    DigestLook look;
    if (!digest_ || !store_) return look;
    ShopHealth& health = *health_;
    look.handed = digest_->Tick(
        platform::localNow(),
        {store_->List(ListKind::Sold), store_->List(ListKind::Products),
         store_->List(ListKind::Unserved)},
        health.History(), [this, &health](Text subject, Text body) {
            alerts_->Queue(std::move(subject), std::move(body), [&health](const MailResult& r) {
                if (r.outcome != MailOutcome::Sent)
                    health.Note(GBK("每日汇总邮件未发出：") + r.error);
            });
        });
    if (!digest_->Problem().empty() && !digestProblemTold_) {
        digestProblemTold_ = true;
        look.problem = digest_->Problem();
        health.Note(look.problem);
    }
    return look;
}

void ShopSession::OpenDesk() {
    assert(health_ && !desk_);
    templates_ = std::make_shared<MailTemplateHolder>(
        MailTemplatesFromSettings([this](std::string_view name) { return settings_.Value(name); }));
    desk_ = std::make_unique<UnservedDesk>();
    inbox_ = std::make_unique<CommandInbox>(folder_);
}

MonitorControl& ShopSession::OpenMonitor(std::function<void()> workerEnded) {
    assert(desk_ && !control_);
    control_ = std::make_unique<MonitorControl>(std::move(workerEnded));
    return *control_;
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
    context.templates = templates_.get();
    context.health = health_.get();
    context.desk = desk_.get();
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
