// The payment worker keeps running through a record page that misbehaves in every way the
// page tests show one by one, and delivers once a good page comes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "mail/smtp_session.h"
#include "monitor/monitor_worker.h"
#include "monitor/network_ports.h"
#include "platform/base/codepage.h"
#include "tests/hostile/peak_memory.h"
#include "tests/monitor/list_host.h"
#include "tests/monitor/record_page.h"
#include "tests/support/python_server.h"
#include "tests/support/temp_folder.h"
#include "web/web_request.h"

namespace qelt {
namespace {

// The record page as the program fetches it, from another address at each fetch; the worker
// is stopped at the fetch after the last.
class HostilePages : public PageSource {
  public:
    HostilePages(std::string base, std::vector<std::string> targets, StopRequest& stop)
        : base_(std::move(base)), targets_(std::move(targets)), stop_(stop) {}

    FetchedPage Fetch(const StopRequest& stop) override {
        if (fetches_ == targets_.size()) {
            stop_.Raise();
            return {};
        }
        return bytesToText(FetchPage(base_ + targets_[fetches_++], &stop.Flag()));
    }

  private:
    std::string base_;
    std::vector<std::string> targets_;
    StopRequest& stop_;
    std::size_t fetches_ = 0;
};

test::PageRow payment(const char* trade, const char* memo) {
    return {trade, "2026.12.20 10:00", platform::utf8ToGbk(memo), "0.01", true};
}

TEST(HostileWorker, KeepsRunningThroughHostilePagesAndDeliversFromTheNextGoodOne) {
    test::TempFolder files;
    const auto put = [&](const std::string& name, const Text& bytes) {
        std::ofstream(files.file(name), std::ios::binary) << bytes;
    };
    put("baseline", test::recordPage({payment("1000", "a-1fcs|100")}));
    // Bytes no GBK text has in a record's time, and a last record cut inside a character.
    test::PageRow damaged = payment("1001", "a-1fcs|111");
    damaged.time = "\xFF\x80\xD3";
    const Text cut = test::recordRow(payment("1009", "转账-1fcs|999"));
    put("broken", test::recordPage({payment("1000", "a-1fcs|100"), damaged}) +
                      cut.substr(0, cut.find(GBK("转账")) + 1));
    put("good",
        test::recordPage({payment("1000", "a-1fcs|100"), damaged, payment("1002", "a-1fcs|222")}));

    test::PythonServer web("tests/hostile/hostile_http_server.py", {"--files", files.path()});
    test::PythonServer mailServer("tests/hostile/hostile_smtp_server.py", {"good"});
    SmtpSession session;
    ASSERT_TRUE(SmtpConnect(session, "127.0.0.1", mailServer.port(), "seller", "secret", 1000,
                            {MailSecurity::None, ""}));

    test::ListHost host;
    host.addProduct("1fcs", "key1", "0.01");
    host.addProduct("1fcs", "key2", "0.01");
    StopRequest stop;
    HostilePages pages("http://127.0.0.1:" + std::to_string(web.port()),
                       {"/file/baseline", "/huge?size=209715200&length=0", "/loop", "/file/broken",
                        "/drip?size=20&gap=5", "/file/good"},
                       stop);
    SessionMail mail(session);
    WorkerContext context{host, pages, mail, "@qq.example", stop, {}, 1, 0};
    const std::size_t before = test::peakMemoryBytes();
    MonitorWorker(context);

    EXPECT_LT(test::peakMemoryBytes() - before, 128 * test::kMiB);
    // T1 came whole on the damaged page; the record cut short did not count.
    ASSERT_EQ(host.sold.RowCount(), 2);
    EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::TradeNumber), "1001");
    EXPECT_EQ(host.sold.ReadCell(0, SoldColumn::Recipient), "111@qq.example");
    EXPECT_EQ(host.sold.ReadCell(1, SoldColumn::TradeNumber), "1002");
    EXPECT_EQ(host.sold.ReadCell(1, SoldColumn::Recipient), "222@qq.example");
    EXPECT_EQ(host.products.RowCount(), 0);
}

}  // namespace
}  // namespace qelt
