/*
 * Brings up a test server and one client instance in the same process and hands a test the
 * connected pieces. The constructor opens the server's port; start() logs in, waits for the signal
 * carrying program record, thread and connection, and builds the instance from them.
 * startProgram() and startProgramInView() add further waits on top of start(), and shownList()
 * relies on the session and view these leave behind. The waits run the event loop, so signals and
 * timers go on working meanwhile.
 */
#include "testserverlogin.h"

#include "recordingview.h"

#include "engine/networkapp.h"
#include "records/zwqobject.h"
#include "service/network/communicator.h"
#include "service/network/servercommunicatonservice.h"
#include "service/networkappsmanager.h"
#include "utilitys/host.h"
#include "utilitys/user.h"
#include "view/app/networkappviewdefault.h"
#include "view/lists/zwqtablemodel.h"
#include "view/lists/tableview.h"

#include <QHeaderView>
#include <QTest>
#include <QThread>

namespace {

// Given both to the server's login settings and to the user in start(); the two have to agree for
// the login to succeed.
const QByteArray Password = "Datei-Test-0815";

} // namespace

// Listening comes first because start() builds its host from server.port(). A failure ends the
// whole test process through qFatal, so no test runs against a missing server.
TestServerLogin::TestServerLogin(const ContextFixture::Preparation &prepare) : fixture(prepare)
{
    if (!server.listen())
        qFatal("the test server cannot listen on 127.0.0.1");
    server.login().password = Password;
    RecordingView::install();
}

// Instance or thread goes first, then the service. The members server and fixture are destroyed
// after this body, so they outlast both.
TestServerLogin::~TestServerLogin()
{
    // The instance owns the connection thread it took over and ends it.
    if (app) {
        app.reset();
    } else if (m_thread) {
        // Reached when a login delivered a thread but no instance took it over. quit() ends the
        // thread's event loop and wait() blocks until it has finished; the QPointer is null if the
        // thread object is already gone.
        m_thread->quit();
        m_thread->wait();
    }
    service.reset();
    if (m_inView)
        NetworkApp::setViewFactory(NetworkApp::ViewFactory());
}

bool TestServerLogin::start()
{
    service = std::make_unique<ServerCommunicatonService>(context(), nullptr, QByteArray());
    QObject::connect(service.get(), &ServerCommunicatonService::runFirstApplication,
                     [this](ZWQobject *record, QThread *thread, Communicator *first) {
                         m_program.reset(record);
                         m_thread = thread;
                         connection = first;
                     });
    user.setName(QStringLiteral("tester"));
    user.setPassword(QString::fromLatin1(Password));
    Host host(QStringLiteral("localhost"), server.port(), 10000, QStringLiteral("127.0.0.1"));
    host.setProgram(QStringLiteral("DATEI"), QString());
    service->login(host, user);
    if (!QTest::qWaitFor([this] { return m_program != nullptr; }, 10000) || !connection)
        return false;
    if (m_manager) {
        // release() gives the record away, so m_program is empty afterwards. The instance then
        // belongs to app, and clearing its parent keeps a QObject parent from deleting it a second
        // time.
        const int number = m_manager->createNewNetApplication(m_program.release(), m_thread, connection);
        app.reset(m_manager->getNetApplication(number));
        if (!app)
            return false;
        app->setParent(nullptr);
    } else {
        app = std::make_unique<NetworkApp>(1, context(), m_thread, connection, nullptr);
        // As the manager names the first program after the login's program record.
        app->setName(QString::fromLatin1(QByteArray(m_program->getPackage() + 64, 32).constData()).trimmed());
    }
    QObject::connect(app.get(), &NetworkApp::showIssue,
                     [this](const InteractionModel &issue) { issues.append(issue); });
    session = server.lastSession();
    return session != nullptr;
}

bool TestServerLogin::startProgram()
{
    return start() && QTest::qWaitFor([this] { return app->state() == krsGlobals::Visible; }, 30000);
}

bool TestServerLogin::startProgramInView()
{
    // The factory has to be in place before the login, since the server opens the first window
    // soon after the program starts. m_inView is set before the outcome is known, so the
    // destructor resets the factory after a failed start too.
    NetworkAppViewDefault::install();
    m_inView = true;
    return startProgram() && QTest::qWaitFor([this] { return app->hasView(-1); }, 30000) && view();
}

NetworkAppViewDefault *TestServerLogin::view() const
{
    return app ? qobject_cast<NetworkAppViewDefault *>(app->targetWindow(-1)) : nullptr;
}

TableView *TestServerLogin::shownList(uint window, int rows) const
{
    // Looked up afresh on each poll, because the window may not exist yet. The list is either the
    // window's widget itself or a TableView found among its descendants.
    const auto content = [this, window]() -> TableView * {
        NetworkAppViewDefault *shownView = view();
        QWidget *shown = shownView ? shownView->windows().value(window) : nullptr;
        if (auto *own = qobject_cast<TableView *>(shown))
            return own;
        return shown ? shown->findChild<TableView *>() : nullptr;
    };
    const bool filled = QTest::qWaitFor(
        [&content, rows] {
            TableView *list = content();
            return list && list->listModel()->rowCount() == rows && list->isVisible();
        },
        30000);
    TableView *list = content();
    if (!filled || !QTest::qWaitForWindowExposed(list->window()))
        return nullptr;
    // Records sent after the last row (a later definition, the f/10 that shows it) may still be
    // on their way and move the columns under the pointer.
    if (!session->waitUntilHandled())
        return nullptr;
    list->window()->raise();
    list->window()->activateWindow();
    // The keys a test types go to the window that has the keyboard.
    if (!QTest::qWaitForWindowActive(list->window(), 30000))
        return nullptr;
    // The arrangement that show-all sizes is applied by timers, which a loaded machine runs late:
    // the list is handed over once its columns stand still, so that a click aimed at one meets it.
    const auto place = [list] {
        // Three values for the header, then position and width per column: two columns give seven
        // numbers. The origin is in screen coordinates, so a window that moves counts as a change
        // as well.
        QVector<int> edges;
        QHeaderView *header = list->horizontalHeader();
        const QPoint origin = header->viewport()->mapToGlobal(QPoint());
        edges << origin.x() << origin.y() << header->height();
        for (int section = 0; section < header->count(); ++section)
            edges << header->sectionViewportPosition(section) << header->sectionSize(section);
        return edges;
    };
    QVector<int> before = place();
    const bool still = QTest::qWaitFor(
        [&] {
            // Compares neighbouring snapshots 250 ms apart. A column going from 80 to 120 fails
            // this round, and the next one compares against 120.
            QTest::qWait(250);
            const QVector<int> now = place();
            const bool same = now == before;
            before = now;
            return same;
        },
        30000);
    return still ? list : nullptr;
}

QList<int> TestServerLogin::issueNumbers() const
{
    QList<int> numbers;
    for (const InteractionModel &issue : issues)
        numbers.append(issue.ptxNr());
    return numbers;
}
