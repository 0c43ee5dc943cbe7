#pragma once

#include <QThread>

#include <memory>

namespace KrsTest {

// Runs `work` in a thread of its own and waits for it: a signal emitted there with a queued
// connection to an object of the calling thread copies its arguments through the meta-type
// system, as between the connection or editor threads and the GUI thread.
template <typename Work>
void runInOtherThread(Work work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    thread->wait();
}

} // namespace KrsTest
