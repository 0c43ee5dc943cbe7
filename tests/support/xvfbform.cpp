/*
 * Runs the program against a test server until one window's form is on the screen, then clicks
 * into it and reads back the events the server received for it. open() builds the login, view and
 * form that the other methods use, and close() takes them down in the reverse order. m_seen marks
 * how many of the form's events a test has already taken, which newEvents() and the waits count
 * from.
 */
#include "xvfbform.h"

#include "krstest.h"
#include "renderrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/windows/interactivewindow.h"

#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

XvfbForm::XvfbForm(qint32 window, const QString &name)
    : m_window(window)
    , m_name(name)
{
}

XvfbForm::~XvfbForm() = default;

bool XvfbForm::openInput(Input input, QString *reason)
{
    return m_input.open(input == Input::Pointer ? ScreenInput::Pointer : ScreenInput::PointerAndKeyboard, reason);
}

// A failed QVERIFY or timeout returns from this method only, so the caller has to check for the
// failure before it uses the form.
void XvfbForm::open(const QList<QByteArray> &records, const std::function<void(TestServer &)> &prepare)
{
    m_login = std::make_unique<TestServerLogin>();
    // Runs before the program starts, so what it sets on the server already holds for the login.
    if (prepare)
        prepare(m_login->server);
    // An unset scale (0 or less) falls back to the one of the render records.
    const double mm = m_mmPerPixel > 0.0 ? m_mmPerPixel : RenderRecords::Mm;
    ContextFixture::installHardwareInfo(m_login->context(), mm, mm);
    m_login->context()->loadModels();
    NetworkAppViewDefault::install();
    QVERIFY(m_login->startProgram());
    // Values and clicks are only collected here; the program does not end on them.
    m_login->server.setHandler('e', 2, TestServer::Handler());
    QTRY_VERIFY_WITH_TIMEOUT(m_login->app->hasView(-1), 30000);
    m_view = qobject_cast<NetworkAppViewDefault *>(m_login->app->targetWindow(-1));
    QVERIFY(m_view);
    // Sent only once the view exists; the wait below is for the window these records create.
    m_login->session->sendRecords(records);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->windows().contains(m_window), 30000);
    auto *window = qobject_cast<InteractiveWindow *>(m_view->windows().value(m_window));
    QVERIFY(window);
    m_form = window->findChild<FrameWidget *>();
    QVERIFY(m_form);
}

void XvfbForm::activate()
{
    m_view->raise();
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view, 30000));
}

void XvfbForm::close()
{
    m_form = nullptr;
    // The view leaves its windows to the event loop, which would delete them after the login's
    // context they draw with; a test that goes on after closing runs that loop.
    if (m_view) {
        // A copy of the list, since deleting windows may change the view's own. A window that goes
        // with an earlier one leaves its QPointer null, and deleting null does nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget *window : m_view->windows())
            windows.append(window);
        for (const QPointer<QWidget> &window : windows)
            delete window.data();
    }
    m_view = nullptr;
    // Only now, with the windows gone, may the context they draw with go too.
    m_login.reset();
    NetworkApp::setViewFactory(NetworkApp::ViewFactory());
}

GLayout *XvfbForm::layout(qint32 layevnr) const
{
    return m_form ? m_form->layoutElement(layevnr) : nullptr;
}

GElement *XvfbForm::element(qint32 layevnr, quint8 type, qint32 evsub) const
{
    GLayout *owner = layout(layevnr);
    return owner ? owner->findElement(type, evsub) : nullptr;
}

// Needs the login that open() made; the scale is the one installed there.
QPointF XvfbForm::mmOf(const QPoint &pixels) const
{
    GlobalContext *context = m_login->context();
    return QPointF(context->pixelToMmX(pixels.x()), context->pixelToMmY(pixels.y()));
}

// On a slow machine the program's other events (evnr 0) can arrive between the form's.
QList<QByteArray> XvfbForm::formEvents() const
{
    QList<QByteArray> own;
    for (const QByteArray &event : m_login->session->receivedOf('e', 2)) {
        // The window number stands at byte offset 8 of the event.
        if (TestRecords::field<qint32>(event, 8) == m_window)
            own.append(event);
    }
    return own;
}

QList<QByteArray> XvfbForm::newEvents()
{
    // m_seen indexes this filtered list, not all events received: with 3 seen and 5 there, mid(3)
    // gives the last 2 and m_seen becomes 5.
    const QList<QByteArray> all = formEvents();
    QList<QByteArray> fresh = all.mid(m_seen);
    m_seen = all.size();
    return fresh;
}

// Counts from m_seen and takes nothing: with 3 seen and count 2 it waits for 5 in all, and
// newEvents() still returns the new ones.
bool XvfbForm::waitForEvents(int count)
{
    return QTest::qWaitFor([&] { return formEvents().size() >= m_seen + count; }, 30000);
}

// Takes events as they come, so they are no longer new afterwards. On a timeout the list keeps
// what arrived, for the test's message.
bool XvfbForm::collectEventsUntil(const QByteArray &expected, QList<QByteArray> *events)
{
    return QTest::qWaitFor(
        [&] {
            *events += newEvents();
            return events->contains(expected);
        },
        10000);
}

void XvfbForm::clickAt(QWidget *widget, const QPoint &local)
{
    m_input.clickAt(widget, local, 20, 0);
}

bool XvfbForm::clickInto(QWidget *input, const QPoint &local)
{
    // A click may go unanswered, so it is repeated up to three times with 10 seconds for each; an
    // input that already has the focus is not clicked.
    for (int attempt = 0; attempt < 3 && !input->hasFocus(); ++attempt) {
        clickAt(input, local);
        static_cast<void>(QTest::qWaitFor([input] { return input->hasFocus(); }, 10000));
    }
    return input->hasFocus();
}

bool XvfbForm::keepScreenshot(const QString &name) const
{
    // Window 0 grabs the whole screen, not only the form.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return !shot.isNull() && keepImage(shot, name);
}

bool XvfbForm::keepImage(const QPixmap &image, const QString &name) const
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    // With m_name "form" and name "open" the file is screenshots/form_open.png beside the test
    // program; a folder that could not be made shows as a failed save.
    return image.save(folder + QLatin1Char('/') + m_name + QLatin1Char('_') + name + QStringLiteral(".png"));
}
