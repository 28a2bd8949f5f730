#include "shell/background_task.h"

#include <QThread>

namespace qelt {

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask() {
    if (!thread_) return;
    stop_ = true;
    thread_->wait();
    delete thread_;
}

void BackgroundTask::Start(Work work) {
    if (thread_) return;
    stop_ = false;
    thread_ = QThread::create([this, work = std::move(work)] {
        Done done = work(stop_);
        // Queued to this object: dropped by Qt when the object is gone first.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)] {
                thread_->wait();  // it has nothing left to do but return
                delete thread_;
                thread_ = nullptr;
                if (done) done();
                emit finished();
            },
            Qt::QueuedConnection);
    });
    thread_->start();
}

void BackgroundTask::Post(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

}  // namespace qelt
