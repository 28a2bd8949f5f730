#include "records/record_writer.h"

#include <future>

namespace qelt {

RecordWriter::RecordWriter() : thread_([this] { serve(); }) {}

RecordWriter::~RecordWriter() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    queued_.notify_one();
    thread_.join();
}

void RecordWriter::Post(std::function<void()> write) {
    {
        std::lock_guard lock(mutex_);
        writes_.push_back(std::move(write));
    }
    queued_.notify_one();
}

void RecordWriter::Run(const std::function<void()>& write) {
    if (std::this_thread::get_id() == thread_.get_id()) {
        write();
        return;
    }
    std::promise<void> done;
    Post([&] {
        write();
        done.set_value();
    });
    done.get_future().wait();
}

void RecordWriter::serve() {
    while (true) {
        std::function<void()> write;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return ending_ || !writes_.empty(); });
            if (writes_.empty()) return;
            write = std::move(writes_.front());
            writes_.pop_front();
        }
        write();
    }
}

}  // namespace qelt
