#pragma once
// Page 1, "商品管理": entering card keys in batches on the left, the product list with its
// buttons on the right.

#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <span>

#include "text/text.h"

class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;

namespace qelt {

class BackgroundTask;
class ProductStockView;
class RecordList;
class RecordListView;
class RecordStore;
class SettingsSaver;
class ShopHealth;
class UnservedActions;
struct StockAddOrder;
struct CommandAnswer;
struct PreparedStock;
class StockAddition;
struct StockRow;
struct UnservedAnswer;

class StockPage final : public QWidget {
    Q_OBJECT
  public:
    // unserved: where an add tells that stock came for payments waiting in 待处理.
    StockPage(RecordStore& store, UnservedActions& unserved, QWidget* parent = nullptr);

    RecordListView* ProductView() const { return productView_; }
    // The stock of each product, under the keys.
    ProductStockView* Products() const { return products_; }
    // Its sales counted from the sold list's view, its thresholds read from and set in health
    // and kept in qelt.ini through saver.
    void ShowProducts(ShopHealth& health, SettingsSaver& saver, const RecordList& sold,
                      QAbstractItemModel& soldModel);
    // The line under the add button: keys of the last add that no payment can take.
    QLabel* AddNotes() const { return addNotes_; }

    // What the import button does once the seller has chosen the file: read and checked on
    // a thread of its own, the rows added in one step when it is done. Nothing while an
    // import or an export runs.
    void ImportFile(const QString& path);
    // What the export button does once the seller has chosen the file.
    void ExportTo(const QString& path);
    bool Busy() const;
    // A stock add of the seller's command (headless/folder_commands.h), as an import without
    // its boxes: checked and read on a thread of its own, the rows added a chunk a step, the
    // payments waiting for them served; then `reply` is given the answer. Refused, told,
    // while an import or an export runs.
    void AddFromCommand(StockAddOrder order, std::function<void(const CommandAnswer&)> reply);
    // While an add's duplicate check has not yet led to its rows (the question box is open,
    // an import reads its file or puts its rows in): a key added from elsewhere meanwhile would
    // pass the check.
    bool Adding() const { return Busy() || askingDuplicates_; }

  signals:
    // The seller asked for the sold goods (page 2).
    void soldGoodsRequested();
    // An import or an export is over, told or not.
    void taskFinished();

  private:
    QWidget* makeAddGroup();
    QWidget* makeListGroup();
    void addStock();
    void deleteSelected();
    void clearAll();
    void chooseImportFile();
    void chooseExportFile();
    void importDone(const QString& path, std::shared_ptr<PreparedStock> import);
    // Puts the addition's next chunk into the list, and the next step after the window's
    // other work (a payment's steps come between two); `done` once every row is in.
    void addStep(std::shared_ptr<StockAddition> addition, std::function<void()> done);
    void setBusy(bool busy);
    // The add's message, once the payments waiting for the rows added have been served when
    // there are any (the answer comes later; the window goes on meanwhile).
    // The message goes to `reply` when there is one (a command's add), else into a box.
    void tellAdded(const Text& message, std::span<const StockRow> rows, int added,
                   std::function<void(const Text&)> reply = {});
    void tellAdded(const Text& message, std::set<std::pair<Text, Text>> restocked,
                   std::function<void(const Text&)> reply = {});
    void restockAnswered(const UnservedAnswer& answer);
    void showAddNotes(std::span<const StockRow> rows);
    void showAddNotes(Text notes);

    RecordStore& store_;
    UnservedActions& unserved_;
    // The adds whose message waits for the restock's answers, oldest first.
    struct WaitingAdd {
        Text message;
        int answersLeft = 0;
        Text notes;
        std::function<void(const Text&)> reply;
    };
    std::deque<WaitingAdd> waitingAdds_;
    QLineEdit* identifierBox_ = nullptr;
    QLineEdit* priceBox_ = nullptr;
    QPlainTextEdit* contentBox_ = nullptr;
    QPlainTextEdit* stagingBox_ = nullptr;
    RecordListView* productView_ = nullptr;
    ProductStockView* products_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QLabel* addNotes_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    BackgroundTask* task_ = nullptr;
    bool askingDuplicates_ = false;
    bool addingRows_ = false;  // an addition's steps are under way
    QProgressDialog* progress_ = nullptr;
};

}  // namespace qelt
