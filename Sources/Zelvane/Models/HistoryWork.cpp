#include "Zelvane/Models/HistoryWork.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace zelvane::HistoryWork {
namespace {

QThreadPool& pool() {
    static QThreadPool* const made = [] {
        // Never destroyed: a job still running as the process ends must not meet a pool that
        // is gone. One thread keeps the jobs in their order.
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, [] { waitForAll(); });
        }
        return threads;
    }();
    return *made;
}

} // namespace

void run(std::function<void()> job) { pool().start(std::move(job)); }

void waitForAll() { pool().waitForDone(); }

} // namespace zelvane::HistoryWork
