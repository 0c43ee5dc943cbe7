// The program side of the project's test server: it answers a program start c/1 with the start
// reply s/1 and the program record b/1, checks the client's reply r/2, opens the program's first
// window (w/1), may send a message (f/3) after the start, ends the program with b/3 when the
// client sends its end event, and starts further programs from a running one.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

class TestServer;
class TestServerSession;

class TestServerPrograms : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        QByteArray name = "DATEI";
        QByteArray title = "Dateiverwaltung";
        QByteArray toolTip = "Dateien des Servers";
        quint8 echoByte = 0x5a;
        quint8 reconnectByte = 7;
        // The start is answered at all (s/1 and b/1).
        bool answerStart = true;
        // s/1 byte 11: 0 starts the program, anything else refuses it with refusalText.
        quint8 refusal = 0;
        QByteArray refusalText = "Programm nicht gefunden";
        // The first window follows the client's r/2.
        bool sendFirstWindow = true;
        // Flags (byte 56) of the first window; bit 3 with a parent number asks for a place in
        // that program's program tab.
        quint8 firstWindowFlags = 1;
        // The element number of the first window (u32 at 8): the parent program of an embedded view.
        qint32 firstWindowParent = 0;
        // A message (f/3) after the first window, when not empty.
        QByteArray startMessage;
        // The end event (e/2 kind 3) is answered with b/3.
        bool answerEnd = true;
    };

    // Installs the handlers of c/1, r/2 and e/2.
    explicit TestServerPrograms(TestServer &server);

    Config &config() { return m_config; }

    // A window record w/1 creating (function 1) the window with the id.
    static QByteArray windowRecord(qint32 id, const QByteArray &title, quint8 function = 1, quint8 flags = 1);
    // The program record b/1; startsAnother sets byte 62 to 2 (a program to be started).
    QByteArray programRecord(const QByteArray &name, bool startsAnother) const;
    // Asks the client, on the session of a running program, to start another one.
    void startProgram(TestServerSession &session, const QByteArray &name);

    // Problems the server saw in what the client sent (an r/2 that does not fit), in order.
    QStringList faults() const { return m_faults; }
    // The records of the program conversation in order of arrival ("c/1", "r/2", "e/2 3"...).
    QStringList conversation() const { return m_conversation; }

private:
    void answerStart(TestServerSession &session, const QByteArray &request);
    void checkReply(TestServerSession &session, const QByteArray &reply);
    void answerEvent(TestServerSession &session, const QByteArray &event);

    TestServer &m_server;
    Config m_config;
    QStringList m_faults;
    QStringList m_conversation;
    // Program numbers by the session that started them, for the r/2 check.
    QList<QPair<TestServerSession *, quint8>> m_started;
};
