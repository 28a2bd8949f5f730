// The shop opened on its data folder as both front ends open it.
#include "session/shop_session.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/monitor/list_host.h"
#include "tests/monitor/scripted_pages.h"
#include "tests/support/environment.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace qelt {
namespace {

// The lock comes first: a second opening of the same folder is refused;
// the settings come from the folder, and the mail password has left the environment by then.
TEST(ShopSession, TheLockFirstThenTheSettingsAndASecondOpeningIsRefused) {
    test::TempFolder folder;
    test::put(folder.path() + "/qelt.ini",
              "RecordPageAddress=https://127.0.0.1:1/consume/record/items.htm\n");
    test::setVariable("QELT_MAIL_PASSWORD", "secret");
    ShopSession shop(folder.path());
    EXPECT_EQ(shop.Lock()->State(), platform::DataFolderLock::Outcome::Held);
    EXPECT_EQ(shop.GetSettings().Value("RecordPageAddress"),
              "https://127.0.0.1:1/consume/record/items.htm");
    EXPECT_EQ(std::getenv("QELT_MAIL_PASSWORD"), nullptr);

    ShopSession second(folder.path());
    EXPECT_EQ(second.Lock()->State(), platform::DataFolderLock::Outcome::Refused);
}

// Each worker's context is made alike for both faces, with the session's templates, health
// and desk (a worker without the desk would leave the seller's 待处理 requests unserved); only
// what a start does with payments made while it was down differs, by the face and the
// seller's setting.
TEST(ShopSession, TheWorkersContextFollowsTheFaceAndTheSettings) {
    struct Case {
        const char* ini;
        bool unattended;
        MissedPayments missed;
    } cases[] = {{"", false, MissedPayments::FollowHistoryOption},
                 {"", true, MissedPayments::Deliver},
                 {"DeliverMissedPayments=0\n", true, MissedPayments::List},
                 {"DeliverMissedPayments=0\n", false, MissedPayments::FollowHistoryOption}};
    for (const Case& c : cases) {
        test::TempFolder folder;
        test::put(folder.path() + "/qelt.ini",
                  std::string("BuyerMailSuffix=@qq.example\n") + c.ini);
        ShopSession shop(folder.path());
        shop.OpenRecords({}, {});
        shop.OpenHealth();
        shop.OpenDesk();
        test::ListHost host;
        test::ScriptedPages pages;
        test::CountingMail mail;
        StopRequest stop;
        const WorkerContext context =
            shop.MakeWorkerContext({host, pages, mail, c.unattended, 3, 0}, stop, {});
        EXPECT_EQ(context.missed, c.missed) << c.ini << c.unattended;
        EXPECT_EQ(context.buyerMailSuffix, "@qq.example");
        EXPECT_EQ(context.pollAmount, 3);
        EXPECT_EQ(context.templates, shop.Templates().get());
        EXPECT_EQ(context.health, &shop.Health());
        EXPECT_EQ(context.desk, &shop.Desk());
    }
}

}  // namespace
}  // namespace qelt
