#pragma once
// The shop on its data folder as both front ends open it, one part after another and always in
// this order:
//   1. the folder's lock, before anything of the folder is read or written, and the settings,
//      before any other thread runs (the mail password leaves the environment there);
//   2. the cookie jar with the sign-in as the window keeps it;
//   3. the record store, with what the start of the folder found;
//   4. the shop's health (and what a mail waits for), and the alert mails to the seller;
//   5. the delivery mail's templates, the 待处理 desk and the inbox of commands;
//   6. the monitor control, and the making of each worker's context.
// The window and the service add only their faces: how they tell the seller, the thread the
// lists are changed on, the host, page and mail a worker is given. The parts go in the reverse
// order: the workers first, the lock last.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "alerts/alert_mail.h"
#include "alerts/daily_digest.h"
#include "alerts/webhook_push.h"
#include "commands/command_inbox.h"
#include "delivery/folder_start.h"
#include "health/shop_health.h"
#include "mail/mail_template_holder.h"
#include "mail/smtp_session.h"
#include "monitor/monitor_control.h"
#include "monitor/network_ports.h"
#include "monitor/unserved_desk.h"
#include "monitor/worker_context.h"
#include "platform/base/data_folder_lock.h"
#include "records/record_store.h"
#include "settings/settings.h"
#include "web/cookie_jar.h"

namespace qelt {

class ShopSession {
  public:
    // Takes the folder's lock, then reads the settings (even when the lock was refused: a
    // front end tells the refusal in its own way, and needs no more of the folder).
    explicit ShopSession(Text dataFolder);
    // Over settings read before, for a folder whose lock its caller holds (a test's window).
    ShopSession(Text dataFolder, Settings settings);
    // Leaves the cookie store without a report of the jar's failed writes.
    ~ShopSession();
    ShopSession(const ShopSession&) = delete;
    ShopSession& operator=(const ShopSession&) = delete;

    const Text& Folder() const { return folder_; }
    // The lock this session took; null for one made over settings read before.
    const platform::DataFolderLock* Lock() const { return lock_.get(); }
    const Settings& GetSettings() const { return settings_; }
    Settings& GetSettings() { return settings_; }

    // 2. The cookie jar with the sign-in the window keeps (session cookies too, for the hosts
    // of a kept sign-in); a failed later write is told through tellNotWritten, on whichever
    // thread wrote.
    const OpenedCookieJar& OpenSignIn(
        const std::function<void(const std::string&)>& tellNotWritten);

    // 3. The lists, the ledger and the journal loaded and the interrupted sales settled
    // (delivery/folder_start.h, with the texts that tell what it found). tellNotSaved: the
    // files a save of the seller's could not write, on the lists' thread; post: how a report
    // nobody waits for (a delivery's write) reaches the lists' thread.
    const FolderStart& OpenRecords(RecordStore::FailureReport tellNotSaved, RecordStore::Post post);
    RecordStore& Store() { return *store_; }
    const FolderStart& Start() const { return start_; }

    // 4. The shop's state with its history (health.db), and what a delivery mail waits for
    // shown in it.
    ShopHealth& OpenHealth();
    ShopHealth& Health() { return *health_; }
    // The seller's mails about the shop's state, low stock and sales, over the one mail
    // session. With leaveMailAtEnd, the end of the session does not wait for an alert mail
    // under way (a window closing with the network down); the service's end waits for it.
    // The phone push of the same alerts opens with them, when the seller gave its address.
    AlertMail& OpenAlerts(bool leaveMailAtEnd);
    WebhookPush* Push() { return push_.get(); }
    // The daily digest (when the seller asked for one), looked at now and then on the lists'
    // thread: whether the day's digest was handed to the alert mails now, and why no digest
    // can go out, told once (noted in the history then).
    struct DigestLook {
        bool handed = false;
        Text problem;
    };
    DigestLook LookAtDigest();

    // 5. The delivery mail's templates as the settings hold them, the desk the worker serves the
    // seller's 待处理 requests from, and the inbox of the seller's commands (opened by the face
    // that serves it, when it begins to).
    void OpenDesk();
    const std::shared_ptr<MailTemplateHolder>& Templates() const { return templates_; }
    UnservedDesk& Desk() { return *desk_; }
    CommandInbox& Inbox() { return *inbox_; }

    // 6. The worker threads; workerEnded runs on a worker's own thread as it ends (a face
    // wakes its thread with it). Each face stops every worker and waits for them before the
    // parts the workers use go.
    MonitorControl& OpenMonitor(std::function<void()> workerEnded);
    MonitorControl& Control() { return *control_; }

    // The one mail session: logins, deliveries and the alert mails take turns on it.
    SmtpSession& Mail() { return mail_; }
    // The second mail account's session, for the mails the first does not send
    // (mail/mail_failover.h); what a mail on it waits for shows in the state too.
    SmtpSession& BackupMail() { return backupMail_; }

    // The worker's parts that only the front end has.
    struct WorkerFace {
        MonitorHost& host;
        PageSource& page;
        MailSender& mail;
        // The window follows its history option; the service delivers, unless the seller
        // chose the window's rule (DeliverMissedPayments=0).
        bool unattended = false;
        // The wait between two scans, as PacedWait's amount and unit.
        int pollAmount = 10;
        int pollUnit = 1;
        std::function<std::int64_t()> clock{};
    };
    // The face's parts with the session's: the buyers' mail suffix, the templates, the health
    // and the desk of those opened.
    WorkerContext MakeWorkerContext(const WorkerFace& face, StopRequest& stop,
                                    std::function<void()> waitForPrevious) const;

  private:
    // 1.
    Text folder_;
    std::unique_ptr<platform::DataFolderLock> lock_;
    Settings settings_;
    // 2.
    std::optional<OpenedCookieJar> signIn_;
    // 3.
    std::unique_ptr<RecordStore> store_;
    FolderStart start_;
    // 4. The mail session first: the health's report and the alert mails use it to their end.
    SmtpSession mail_;
    SmtpSession backupMail_;
    std::unique_ptr<ShopHealth> health_;
    std::unique_ptr<MailWaitReport> mailWait_;
    std::unique_ptr<MailWaitReport> backupWait_;
    std::optional<SessionMail> alertMail_;  // the alerts' when their end waits for it
    std::unique_ptr<AlertMail> alerts_;
    std::unique_ptr<WebhookPush> push_;
    std::unique_ptr<DailyDigest> digest_;
    bool digestProblemTold_ = false;
    // 5.
    std::shared_ptr<MailTemplateHolder> templates_;
    std::unique_ptr<UnservedDesk> desk_;
    std::unique_ptr<CommandInbox> inbox_;
    // 6.
    std::unique_ptr<MonitorControl> control_;
};

}  // namespace qelt
