#pragma once
// The first steps on the monitor page's board: signed in to Alipay, card keys in stock, the
// shipping mailbox tested. Each line says where it stands and leads to the page that puts it
// right, so that a new seller knows what is missing before the first payment comes.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace qelt {

class FirstRunChecklist final : public QWidget {
  public:
    enum class Mark { Done, Missing, Unknown };

    explicit FirstRunChecklist(QWidget* parent);

    // open: selects the page of the window (page_selection.h).
    void OnOpenPage(std::function<void(int page)> open) { open_ = std::move(open); }
    // From the shop's state: 正常 is signed in, 未登录 is not, anything else not known yet.
    void SetSignedIn(Mark mark);
    void SetStock(int keys);
    void SetMailTested(bool passed, const QString& why = {});

    QLabel* SignInLine() const { return signIn_; }
    QLabel* StockLine() const { return stock_; }
    QLabel* MailLine() const { return mail_; }

  private:
    QLabel* line(const QString& name, int row, const QString& link, const QString& linkName,
                 int page);
    static void show(QLabel* label, Mark mark, const QString& text);

    std::function<void(int)> open_;
    QLabel* signIn_ = nullptr;
    QLabel* stock_ = nullptr;
    QLabel* mail_ = nullptr;
};

}  // namespace qelt
