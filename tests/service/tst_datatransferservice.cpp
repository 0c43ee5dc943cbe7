#include "krstest.h"

#include "filetransferpeer.h"
#include "records/zwqrecords.h"
#include "service/datatransferdialog.h"
#include "service/datatransferservice.h"
#include "service/datatransferworker.h"

#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Stands in for a connection: takes what the worker sends.
class Sink : public QObject
{
    Q_OBJECT

public slots:
    void sendPackage(bcallTyp package, int) { records.append(QByteArray(package.bytes, int(package.lenc()))); }
    void sendPackages(NetworkPackageGroupe group) { groups.append(group.count()); }

public:
    QList<QByteArray> records;
    QList<int> groups;
};

// A worker whose one step outlasts any wait with a limit and only looks at the thread's stop
// request after it: what a long decode or write looks like from outside.
class LongStepWorker : public DataTransferWorkerBase
{
    Q_OBJECT

public:
    explicit LongStepWorker(std::shared_ptr<std::atomic<int>> stage) : m_stage(std::move(stage)) {}

    ProcessReturnCode canProcessData(ZWQobject *) override { return NotTaken; }
    void processPackage(ZWQobject *) override {}

public slots:
    void work()
    {
        m_stage->store(1);
        QThread::msleep(5500);
        m_stage->store(QThread::currentThread()->isInterruptionRequested() ? 2 : 3);
    }

protected:
    void startNextTask() override {}
    void abortTransfer(bool) override {}

private:
    std::shared_ptr<std::atomic<int>> m_stage;
};

} // namespace

class TstDataTransferService : public QObject
{
    Q_OBJECT

private slots:
    void runsWorkerInItsThread();
    void communicatorConnections();
    void viewFollowsTheWorker();
    void stopTransferCancels();
    void endsOnlyAfterTheWorker();
};

void TstDataTransferService::runsWorkerInItsThread()
{
    auto *worker = new DataTransferWorker(1, false); // the service's thread deletes it
    QPointer<DataTransferWorker> alive(worker);
    QSignalSpy state(worker, &DataTransferWorkerBase::notifyChangeWorkingState);
    {
        DataTransferService service(worker);
        QCOMPARE(service.thread()->objectName(), QStringLiteral("DataTransfer"));
        QCOMPARE(worker->thread(), service.thread());
        // init runs first in the worker's thread.
        QTRY_COMPARE(state.count(), 1);
        QCOMPARE(state.first().first().value<DataTransferWorkerBase::WorkingState>(),
                 DataTransferWorkerBase::Idle);
    }
    // The worker ends with its thread.
    QTRY_VERIFY(alive.isNull());
}

void TstDataTransferService::communicatorConnections()
{
    auto *worker = new DataTransferWorker(2, false);
    QSignalSpy state(worker, &DataTransferWorkerBase::notifyChangeWorkingState);
    DataTransferService service(worker);
    QTRY_COMPARE(state.count(), 1); // init ran: it would drop a task queued before it
    Sink sink;
    service.connectCommunicator(&sink);
    service.connectCommunicator(&sink); // unique: still one delivery per record
    QTemporaryDir folder;
    QFile file(folder.path() + "/a.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QMetaObject::invokeMethod(worker, [worker, &folder] {
        worker->addTransferTask(TransferTask(krsGlobals::Upload, folder.path() + "/a.txt", "a.txt", 9, 0, 0, 0, 0));
    });
    QTRY_COMPARE(sink.records.count(), 1);
    QCOMPARE(sink.records.first().at(4), 'c');
    QCOMPARE(int(sink.records.first().at(5)), 5);

    service.disconnectCommunicator(&sink);
    QVERIFY(!service.worker());
    // Forgotten: later calls that need the worker do nothing.
    service.connectCommunicator(&sink);
    QTest::qWait(20);
    QCOMPARE(sink.records.count(), 1);
}

void TstDataTransferService::viewFollowsTheWorker()
{
    auto *worker = new DataTransferWorker(3, false);
    QSignalSpy state(worker, &DataTransferWorkerBase::notifyChangeWorkingState);
    DataTransferService service(worker);
    QTRY_COMPARE(state.count(), 1);
    auto *dialog = new DataTransferDialog(nullptr); // deleted below
    service.connectView(dialog, false);
    QCOMPARE(service.progressView(), static_cast<DataTransferProgressViewInterface *>(dialog));

    QMetaObject::invokeMethod(worker, [worker] {
        emit worker->transferStarted(krsGlobals::Download, 300, 0);
        emit worker->updateValue(120, false);
    });
    QTRY_VERIFY(dialog->isVisible());
    QTRY_COMPARE(dialog->progressBar()->value(), 120);

    // The user's cancel reaches the worker in its thread.
    QSignalSpy canceled(worker, &DataTransferWorkerBase::transferCanceled);
    emit dialog->notifyCancelTransfer(true);
    QTRY_COMPARE(canceled.count(), 1);

    delete dialog;
    QVERIFY(!service.progressView());
}

void TstDataTransferService::stopTransferCancels()
{
    auto *worker = new DataTransferWorker(4, false);
    // Watched before the service starts the worker, whose thread may report at once.
    QSignalSpy canceled(worker, &DataTransferWorkerBase::transferCanceled);
    QSignalSpy state(worker, &DataTransferWorkerBase::notifyChangeWorkingState);
    DataTransferService service(worker);
    QTRY_COMPARE(state.count(), 1); // init ran
    emit service.stopTransfer();
    QTRY_COMPARE(canceled.count(), 1);
    QCOMPARE(state.last().first().value<DataTransferWorkerBase::WorkingState>(),
             DataTransferWorkerBase::Canceled);
}

void TstDataTransferService::endsOnlyAfterTheWorker()
{
    // Whatever the worker uses belongs to the service's owner, which goes right after the
    // service: the service must not end before the worker has.
    const auto stage = std::make_shared<std::atomic<int>>(0);
    auto *worker = new LongStepWorker(stage); // the service's thread deletes it
    QPointer<LongStepWorker> alive(worker);
    {
        DataTransferService service(worker);
        QMetaObject::invokeMethod(worker, "work");
        QTRY_COMPARE_WITH_TIMEOUT(stage->load(), 1, 30000);
    }
    QCOMPARE(stage->load(), 2);
    QVERIFY(alive.isNull());
}

KRS_TEST_MAIN(TstDataTransferService)
#include "tst_datatransferservice.moc"
