// A form that the test server sends to the program's real view on the test's own X server, and
// the X server's real pointer (and keyboard) to work in it. The server keeps the e/2 records it
// receives; the form window's own ones are read in order, so that a test compares what each step
// sent. Screenshots go beside the test program, named after the test.
#pragma once

#include "screeninput.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

class FrameWidget;
class GElement;
class GLayout;
class NetworkAppViewDefault;
class QPixmap;
class QPoint;
class QWidget;
class TestServer;
class TestServerLogin;

class XvfbForm
{
public:
    enum class Input { Pointer, PointerAndKeys };

    // window: the form window's number; name: the start of the screenshots' file names.
    XvfbForm(qint32 window, const QString &name);
    ~XvfbForm();
    XvfbForm(const XvfbForm &) = delete;
    XvfbForm &operator=(const XvfbForm &) = delete;

    // False (with the reason) when the test cannot drive real input here.
    bool openInput(Input input, QString *reason);
    // The screen's measure the login gives the program; before open(). RenderRecords::Mm unless set.
    void setMillimetresPerPixel(double mm) { m_mmPerPixel = mm; }
    // Logs in as the program does at its start (the screen's measure, the design models, the
    // default view), sends the records and finds the form window. Fails the running test
    // function as QVERIFY does: the caller checks QTest::currentTestFailed(). prepare, when
    // given, gets the server before the login (to install handlers the form will need).
    void open(const QList<QByteArray> &records,
              const std::function<void(TestServer &)> &prepare = std::function<void(TestServer &)>());
    // Raises the view and waits until it is the active window; fails the test as open() does.
    void activate();
    // Ends the program and the login.
    void close();

    TestServerLogin *login() const { return m_login.get(); }
    NetworkAppViewDefault *view() const { return m_view; }
    FrameWidget *frame() const { return m_form; }
    XTestKeyboard &keyboard() { return m_input.keyboard(); }
    XTestPointer &pointer() { return m_input.pointer(); }

    GLayout *layout(qint32 layevnr) const;
    GElement *element(qint32 layevnr, quint8 type, qint32 evsub) const;
    QPointF mmOf(const QPoint &pixels) const;

    // The form's e/2 records the server received since the last call.
    QList<QByteArray> newEvents();
    // Waits until count more have arrived.
    bool waitForEvents(int count);
    // Adds the records that arrive to events until one of them is expected, for at most 10 s;
    // whether it came.
    bool collectEventsUntil(const QByteArray &expected, QList<QByteArray> *events);

    // A real click of the left button at the point of the widget.
    void clickAt(QWidget *widget, const QPoint &local);
    // Clicks into an input at the point until it has the keyboard focus, as a person clicks
    // again when a slow first paint swallowed the first click; whether it has the focus.
    bool clickInto(QWidget *input, const QPoint &local);

    // The screen as the person saw it; false when it could not be kept.
    bool keepScreenshot(const QString &name) const;
    bool keepImage(const QPixmap &image, const QString &name) const;

private:
    QList<QByteArray> formEvents() const;

    const qint32 m_window;
    const QString m_name;
    ScreenInput m_input;
    std::unique_ptr<TestServerLogin> m_login;
    NetworkAppViewDefault *m_view = nullptr;
    FrameWidget *m_form = nullptr;
    int m_seen = 0;
    double m_mmPerPixel = 0.0;
};
