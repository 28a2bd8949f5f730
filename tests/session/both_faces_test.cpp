// The service and the window start the same shop session: two copies of one data folder, one
// opened by qelt-headless as the seller runs it, one by the window as its program opens it
// (the session taking the folder's lock and settings, then the window over it). Once each has
// started and stopped, every file of the two folders is alike: the lists, the sale the journal
// held settled into the ledger, the settings, and the sign-in the cookie jar keeps.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/http/cookie_store.h"
#include "platform/qt/message_box_recorder.h"
#include "records/journal_file.h"
#include "records/record_file.h"
#include "session/shop_session.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "tests/headless/headless_fixture.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "web/cookie_jar.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

platform::StoredCookie cookie(const std::string& domain, const std::string& name,
                              std::int64_t expires) {
    platform::StoredCookie made;
    made.domain = domain;
    made.name = name;
    made.value = name + "-value";
    made.expires = expires;
    return made;
}

// A folder as a seller's window leaves it after a crash: lists, a sale the journal holds
// that no file shows yet, and the sign-in in the jar, its session cookie too.
void makeFolder(const std::string& folder, const std::string& keepSignIn) {
    fs::create_directories(folder);
    const std::string ini =
        "RecordPageAddress=https://127.0.0.1:1/consume/record/items.htm\n"
        "SignInPageAddress=https://auth.alipay.test/login/homeB.htm\n"
        "MailServer=127.0.0.1\nMailPort=1\nMailSecurity=none\n"
        "DefaultMailProvider=@mail.test\nDefaultMailAccount=seller\n";
    // The jar as the window wrote it while the sign-in was kept.
    put(folder + "/qelt.ini", ini + "KeepSignIn=1\n");
    OpenCookieJar(folder, Settings::Load(folder), {});
    platform::CookieStore::instance().apply(
        {{cookie("auth.alipay.test", "ALIPAYJSESSIONID", 0), cookie("other.test", "ELSEWHERE", 0),
          cookie("auth.alipay.test", "LASTING", std::time(nullptr) + 86400)},
         {}});
    // Bound elsewhere, so that nothing of this process writes the folder's jar again.
    platform::CookieStore::instance().load(folder + "-spare-jar");
    put(folder + "/qelt.ini", ini + "KeepSignIn=" + keepSignIn + "\n");
    put(RecordFilePath(folder, platform::gbkToUtf8(ProductRecordFileName())),
        "1ycs----KEY-A----1.00\r\n1ycs----KEY-B----1.00\r\n");
    put(RecordFilePath(folder, platform::gbkToUtf8(SoldRecordFileName())),
        platform::utf8ToGbk("T1----135792468@qq.com----1.00----成功 2026年12月20日10时00分"
                            "----1ycs----KEY-0\r\n"));
    put(folder + "/deliveries.journal", FormatJournalEntry({"sale", "T2"}));
}

// Every file of the folder but the state history (whose lines hold the times of each run) and
// the lock, by name.
std::map<std::string, std::string> filesOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.rfind("health", 0) == 0 ||
            name == platform::kDataFolderLockName) {
            continue;
        }
        files[name] = contentOf(entry.path().string());
    }
    return files;
}

TEST(BothFaces, StartTheSameSessionFromOneFolderAndKeepTheSameSignIn) {
    for (const std::string keep : {"1", "0"}) {
        SCOPED_TRACE("KeepSignIn=" + keep);
        TempFolder temp;
        const std::string byService = temp.file("service");
        const std::string byWindow = temp.file("window");
        makeFolder(byService, keep);
        fs::copy(byService, byWindow, fs::copy_options::recursive);

        {
            ServiceProcess service(byService);
            ASSERT_TRUE(service.waitForLog("开始监控"));
            ASSERT_TRUE(service.signal(SIGTERM));
            ASSERT_EQ(service.waitForExit(), 0);
        }
        {
            platform::MessageBoxRecorder boxes;
            // As the program opens it: the session first, then the window over it.
            ShopSession shop(byWindow);
            ASSERT_TRUE(shop.Lock()->Held());
            std::vector<QUrl> made;
            Application app(shop, std::make_unique<AddressBrowsers>(made));
            app.Window().show();
            QApplication::processEvents();
            EXPECT_EQ(app.Window().SoldList().RowCount(), 1);
            EXPECT_EQ(app.Window().ProductList().RowCount(), 2);
            app.Window().close();
            QApplication::processEvents();
            EXPECT_TRUE(boxes.Shown().empty());
        }

        const std::map<std::string, std::string> service = filesOf(byService);
        const std::map<std::string, std::string> window = filesOf(byWindow);
        EXPECT_EQ(service, window);
        const std::string jar = service.count("cookies.txt") ? service.at("cookies.txt") : "";
        // The lasting sign-in always; its session cookie as the seller chose; another site's
        // session cookie never.
        EXPECT_NE(jar.find("LASTING\tLASTING-value"), std::string::npos) << jar;
        EXPECT_EQ(jar.find("ALIPAYJSESSIONID\tALIPAYJSESSIONID-value") != std::string::npos,
                  keep == "1")
            << jar;
        EXPECT_EQ(jar.find("ELSEWHERE"), std::string::npos) << jar;
        EXPECT_EQ(service.at("deliveries.journal"), "");
    }
}

}  // namespace
}  // namespace qelt::test
