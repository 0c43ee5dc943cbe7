/*
 * Plays the server's part in a program's life, driven by three record handlers. A c/1 leads to
 * answerStart(), which notes the session and program number; the client's r/2 leads to
 * checkReply(), which compares it with that note and opens the window; an e/2 leads to
 * answerEvent(). The configuration is read when a record is handled, so a test can change it
 * between steps. Mismatches are collected as faults and do not stop the conversation.
 */
#include "testserverprograms.h"

#include "testrecords.h"
#include "testserver.h"
#include "testserversession.h"

#include <cstring>

using namespace TestRecords;

namespace {

// Byte offsets into the client's c/1. The sizes below are record lengths in bytes: a reply's text
// starts at 16 and takes 512, which gives 528.
constexpr int StartNumber = 8;
constexpr int StartMode = 10;
constexpr int StartName = 68;
constexpr int ReplySize = 528;
constexpr int ProgramSize = 736;
constexpr int WindowSize = 3128;
constexpr int EndSize = 332;

} // namespace

// The handlers capture this, so the object has to exist for as long as the server passes records
// to them.
TestServerPrograms::TestServerPrograms(TestServer &server) : m_server(server)
{
    server.setHandler('c', 1, [this](TestServerSession &session, const QByteArray &record) { answerStart(session, record); });
    server.setHandler('r', 2, [this](TestServerSession &session, const QByteArray &record) { checkReply(session, record); });
    server.setHandler('e', 2, [this](TestServerSession &session, const QByteArray &record) { answerEvent(session, record); });
}

QByteArray TestServerPrograms::windowRecord(qint32 id, const QByteArray &title, quint8 function, quint8 flags)
{
    QByteArray window = record('w', 1, WindowSize);
    // Four doubles fill bytes 16 to 47 and end right before the id at 48.
    setField<double>(window, 16, 10.0);
    setField<double>(window, 24, 10.0);
    setField<double>(window, 32, 120.0);
    setField<double>(window, 40, 80.0);
    setField<qint32>(window, 48, id);
    window[53] = char(function);
    window[56] = char(flags);
    setField<double>(window, 88, 40.0);
    setField<double>(window, 96, 30.0);
    setTextField(window, 120, 128, title);
    return window;
}

QByteArray TestServerPrograms::programRecord(const QByteArray &name, bool startsAnother) const
{
    QByteArray program = record('b', 1, ProgramSize);
    const QByteArray session = m_server.login().session;
    // The session field is bytes 8 to 55. qMin cuts a longer value, say 60 bytes to 48, which
    // keeps it out of the number at 56.
    std::memcpy(program.data() + 8, session.constData(), size_t(qMin(48, session.size())));
    setField<qint32>(program, 56, 4711);
    // The client returns this byte at offset 10 of its r/2, where checkReply() compares it.
    program[61] = char(m_config.echoByte);
    program[62] = char(startsAnother ? 2 : 0);
    program[63] = char(m_config.reconnectByte);
    setTextField(program, 64, 32, name);
    setTextField(program, 96, 128, m_config.title);
    setTextField(program, 224, 512, m_config.toolTip);
    return program;
}

// Makes no entry in m_started; that list grows with incoming c/1 records.
void TestServerPrograms::startProgram(TestServerSession &session, const QByteArray &name)
{
    session.sendRecord(programRecord(name, true));
}

void TestServerPrograms::answerStart(TestServerSession &session, const QByteArray &request)
{
    m_conversation.append(QStringLiteral("c/1 %1").arg(int(quint8(request.at(StartMode)))));
    // A further connection of the login starts with its program: it speaks with the login's key.
    if (session.key().isEmpty() && !m_server.agreedKey().isEmpty()) {
        // Key and flags are set before the reply is built, so the reply already goes out under
        // them. Of the login's flags the two lowest bits are kept: 7 becomes 3.
        session.setKey(m_server.agreedKey());
        const quint8 flags = m_server.login().flags;
        session.setSendFlags(((flags & 1) ? 1u : 0u) | ((flags & 2) ? 2u : 0u));
    }
    if (!m_config.answerStart)
        return;
    // Noted before the refusal is looked at, so a refused start counts as a start for checkReply()
    // too.
    m_started.append({&session, quint8(request.at(StartNumber))});
    QByteArray reply = record('s', 1, ReplySize);
    reply[9] = 1;
    reply[11] = char(m_config.refusal);
    if (m_config.refusal != 0) {
        setTextField(reply, 16, 512, m_config.refusalText);
        session.sendRecord(reply);
        return;
    }
    QByteArray name = textField(request, StartName, 32);
    if (name.isEmpty())
        name = m_config.name;
    // Both records travel in one group, the reply ahead of the program record. A request without a
    // name gets the configured one.
    session.sendRecords({reply, programRecord(name, false)});
}

void TestServerPrograms::checkReply(TestServerSession &session, const QByteArray &reply)
{
    m_conversation.append(QStringLiteral("r/2"));
    quint8 number = 0;
    bool started = false;
    // The loop runs to the end on purpose of the result: the latest start on this session wins.
    // After starts with numbers 3 and 5, the reply has to name 5.
    for (const auto &entry : qAsConst(m_started)) {
        if (entry.first == &session) {
            number = entry.second;
            started = true;
        }
    }
    if (!started)
        m_faults.append(QStringLiteral("r/2 on a connection without a program start"));
    if (quint8(reply.at(9)) != number)
        m_faults.append(QStringLiteral("r/2 names program %1 instead of %2").arg(quint8(reply.at(9))).arg(number));
    const quint8 echo = quint8(reply.at(10));
    // With an echo byte of 0x5a, 0x5a passes and 0x11 is recorded as a fault; in both cases the
    // window still follows. Zero is no fault but ends the handling below.
    if (echo != 0 && echo != m_config.echoByte)
        m_faults.append(QStringLiteral("r/2 echoes %1 instead of %2").arg(echo).arg(m_config.echoByte));
    if (echo == 0)
        return; // the answer to a program the client starts for us
    if (m_config.sendFirstWindow) {
        QByteArray window = windowRecord(1, m_config.title, 1, m_config.firstWindowFlags);
        // Overwrites the element number at offset 8, which windowRecord() has no parameter for.
        // The window is sent ahead of the start message.
        setField<qint32>(window, 8, m_config.firstWindowParent);
        session.sendRecord(window);
    }
    if (!m_config.startMessage.isEmpty())
        session.sendRecord(message(2, 1, m_config.name, m_config.startMessage));
}

void TestServerPrograms::answerEvent(TestServerSession &session, const QByteArray &event)
{
    const quint8 kind = quint8(event.at(18));
    m_conversation.append(QStringLiteral("e/2 %1").arg(kind));
    // Kinds 2 and 3 both get the b/3; other kinds are just written to the conversation.
    if ((kind == 3 || kind == 2) && m_config.answerEnd)
        session.sendRecord(record('b', 3, EndSize));
}
