#include "krstest.h"

#include "records/bcalltyp.h"
#include "records/eventrecord.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/extrawindowmanager.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/syntaxbaum.h"

#include <QSignalSpy>
#include <QTextDocument>
#include <QThread>

#include <cstring>
#include <memory>

// The editor manager's task queue: one task at a time, the active editor's first, then those
// of shown editors, then the other parses, then the other method-window refreshes. The side
// windows are played by the test: a method-window or event task ends when the test says so.
class TstEditThreadQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void idleQueueRunsATaskAtOnce();
    void busyQueueServesByPriority();
    void focusPromotesOneWaitingTaskPerList();
    void tasksOfOtherKindsFromHiddenEditorsAreDropped();
    void otherPackagesGoOutAtOnce();
    void withoutSideWindowsTheQueueDrains();
    void parseTaskRunsInTheEditorThread();
    void parseOfAFileWithoutTreeDoesNotStallTheQueue();

private:
    void setShown(uint editId);
    void setActive(uint editId);
    void connectSideWindows();
    static QStringList describe(const QList<EditThreadTask> &tasks);

    std::unique_ptr<EditorVerwalter> m_manager;
    QStringList m_ran;
};

namespace {

bcallTyp clickEvent(qint32 element)
{
    bcallTyp package;
    package.setHeader(EventRecord::Size, 'e', 2);
    std::memcpy(package.bytes + EventRecord::Element, &element, sizeof element);
    return package;
}

} // namespace

void TstEditThreadQueue::init()
{
    m_manager = std::make_unique<EditorVerwalter>(nullptr, nullptr, nullptr);
    m_ran.clear();
}

void TstEditThreadQueue::cleanup()
{
    m_manager.reset();
}

void TstEditThreadQueue::connectSideWindows()
{
    // The test plays the side windows: the manager's own side-window manager lets go.
    disconnect(m_manager.get(), nullptr, m_manager->extraWindows(), nullptr);
    connect(m_manager.get(), &EditorVerwalter::updateMethodWindow, this,
            [this](uint editId, bool newWindow) {
                if (!newWindow)
                    m_ran << QStringLiteral("m%1").arg(editId);
            });
    connect(m_manager.get(), &EditorVerwalter::processEvent, this,
            [this](const bceeventTyp &event) { m_ran << QStringLiteral("e%1").arg(event.evsub); });
}

void TstEditThreadQueue::setShown(uint editId)
{
    QVERIFY(QMetaObject::invokeMethod(m_manager.get(), "setEditLayoutId", Q_ARG(int, 5),
                                      Q_ARG(krsGlobals::LayoutType, krsGlobals::HorizontalLayout),
                                      Q_ARG(int, int(editId))));
}

void TstEditThreadQueue::setActive(uint editId)
{
    QVERIFY(QMetaObject::invokeMethod(m_manager.get(), "setActiveEditor", Q_ARG(uint, editId)));
}

QStringList TstEditThreadQueue::describe(const QList<EditThreadTask> &tasks)
{
    QStringList result;
    for (const EditThreadTask &task : tasks) {
        result << (task.kind == EditThreadTask::Event ? QStringLiteral("e%1").arg(task.event.evsub)
                                                       : QStringLiteral("%1:%2").arg(task.kind).arg(task.editId));
    }
    return result;
}

void TstEditThreadQueue::idleQueueRunsATaskAtOnce()
{
    connectSideWindows();
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 4, "a.vlt"));
    QCOMPARE(m_ran, QStringList{"m4"});
    QVERIFY(m_manager->threadBusy());
    // A second one waits for the first to end.
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 4, "a.vlt"));
    QCOMPARE(m_ran, QStringList{"m4"});
    QCOMPARE(describe(m_manager->waitingTasks()), QStringList{"2:4"});
    m_manager->startNextEditThreadTask();
    QCOMPARE(m_ran, (QStringList{"m4", "m4"}));
    m_manager->startNextEditThreadTask();
    QVERIFY(!m_manager->threadBusy());
}

void TstEditThreadQueue::busyQueueServesByPriority()
{
    connectSideWindows();
    setShown(20);
    setActive(30);
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 30, "aktiv.vlt"));
    QCOMPARE(m_ran, QStringList{"m30"});
    // Queued while busy, in an order opposite to how they will run.
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 10, "versteckt.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::Parse, 11, "versteckt2.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::Parse, 20, "gezeigt.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::Parse, 30, "aktiv.vlt"));
    m_manager->processSendPackage(clickEvent(77));
    // The side window's click comes after the active editor's waiting task, before the rest.
    QCOMPARE(describe(m_manager->waitingTasks()), (QStringList{"1:30", "e77", "1:20", "1:11", "2:10"}));
    // An editor that asks twice has two tasks.
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::Parse, 11, "versteckt2.vlt"));
    QCOMPARE(describe(m_manager->waitingTasks()).mid(3), (QStringList{"1:11", "1:11", "2:10"}));
}

void TstEditThreadQueue::focusPromotesOneWaitingTaskPerList()
{
    connectSideWindows();
    setActive(1);
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 1, "eins.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::Parse, 3, "drei.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::Parse, 2, "zwei.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::Parse, 2, "zwei.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 2, "zwei.vlt"));
    QCOMPARE(describe(m_manager->waitingTasks()), (QStringList{"1:3", "1:2", "1:2", "2:2"}));
    setActive(2);
    // One parse moves ahead; the second and the method-window task stay where they were.
    QCOMPARE(describe(m_manager->waitingTasks()), (QStringList{"1:2", "1:3", "1:2", "2:2"}));
    EditThreadTask probe(2);
    QVERIFY(probe == EditThreadTask(EditThreadTask::MethodWindow, 2, QString()));
    QVERIFY(!(probe == EditThreadTask(EditThreadTask::Parse, 3, QString())));
    // Focusing the active editor again moves nothing.
    setActive(2);
    QCOMPARE(describe(m_manager->waitingTasks()), (QStringList{"1:2", "1:3", "1:2", "2:2"}));
}

void TstEditThreadQueue::tasksOfOtherKindsFromHiddenEditorsAreDropped()
{
    connectSideWindows();
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 1, "a.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(7, 9, "b.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::Probe, 9, "b.vlt"));
    QVERIFY(m_manager->waitingTasks().isEmpty());
}

void TstEditThreadQueue::otherPackagesGoOutAtOnce()
{
    connectSideWindows();
    QSignalSpy sent(m_manager.get(), &EditorVerwalter::sendEvent);
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 1, "a.vlt"));
    bcallTyp request;
    request.setHeader(300, 'c', 5);
    m_manager->processSendPackage(request);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().first().value<bcallTyp>().header().cmgr, 'c');
    QVERIFY(m_manager->waitingTasks().isEmpty());
}

void TstEditThreadQueue::withoutSideWindowsTheQueueDrains()
{
    // With the side-window manager but no side window, and with nobody at all to end a
    // method-window task: each ends at once, and so do the many behind it, in a loop rather
    // than nested calls.
    for (bool detached : {false, true}) {
        m_manager = std::make_unique<EditorVerwalter>(nullptr, nullptr, nullptr);
        if (detached)
            disconnect(m_manager.get(), nullptr, m_manager->extraWindows(), nullptr);
        QSignalSpy sent(m_manager.get(), &EditorVerwalter::sendEvent);
        setActive(1);
        for (int i = 0; i < 20000; ++i)
            m_manager->processSendPackage(clickEvent(i));
        m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 1, "a.vlt"));
        QVERIFY(!m_manager->threadBusy());
        QVERIFY(m_manager->waitingTasks().isEmpty());
        // The side-window manager passes the events on to the server.
        if (!detached)
            QCOMPARE(sent.count(), 1 + 20000);
    }
}

void TstEditThreadQueue::parseTaskRunsInTheEditorThread()
{
    connectSideWindows();
    GlobalSyntaxBaum *project = m_manager->syntaxTree().data();
    QCOMPARE(project->parser()->thread(), m_manager->editThread());
    QCOMPARE(m_manager->editThread()->objectName(), QStringLiteral("EditorThread"));
    auto document = QSharedPointer<QTextDocument>::create(QStringLiteral("var a(9,4);\n"));
    project->getSyntaxBaum(3, 2, 43, "q.vlt", document);
    QSignalSpy finished(project, qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::Parse, 3, "q.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 3, "q.vlt"));
    // The parse runs; the refresh waits for its end.
    QVERIFY(m_manager->threadBusy());
    QCOMPARE(m_ran, QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(m_ran, QStringList{"m3"}, 30000);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toUInt(), 3u);
    QVERIFY(project->tree("q.vlt")->parsed());
}

void TstEditThreadQueue::parseOfAFileWithoutTreeDoesNotStallTheQueue()
{
    connectSideWindows();
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::Parse, 3, "gibtsnicht.vlt"));
    m_manager->editorRequestsTask(EditThreadTask(EditThreadTask::MethodWindow, 3, "gibtsnicht.vlt"));
    QCOMPARE(m_ran, QStringList{"m3"});
}

KRS_TEST_CORE_MAIN(TstEditThreadQueue)
#include "tst_editthreadqueue.moc"
