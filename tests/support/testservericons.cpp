/*
 * Answers icon requests from a table of prepared icons and records requests and checks for tests
 * to inspect. A request is split into names, and sendIcon() answers each one with a header,
 * followed by data chunks when the icon's status says they follow. An entry holds either a
 * finished file or a drawing function, which is called with the requested size.
 */
#include "testservericons.h"

#include "testrecords.h"
#include "testserver.h"
#include "testserversession.h"

#include <QTextCodec>

using namespace TestRecords;

namespace {

// c/3 bccicon
constexpr int RequestSize = 1056;
constexpr int RequestPixels = 8;
constexpr int RequestCount = 10;
constexpr int RequestModel = 16;
// 32 slots of 32 bytes starting at 32 end at 1056, exactly the request size.
constexpr int RequestNames = 32;
constexpr int NameWidth = 32;
constexpr int MaxNames = 32;

// s/6 bcsicon
constexpr int HeaderSize = 312;

} // namespace

TestServerIcons::TestServerIcons(TestServer &server) : m_server(server)
{
    server.setHandler('c', 3, [this](TestServerSession &session, const QByteArray &record) {
        answerRequest(session, record);
    });
    server.setHandler('c', 7, [this](TestServerSession &session, const QByteArray &record) {
        answerCheck(session, record);
    });
}

TestServerIcons::~TestServerIcons()
{
    // Both handlers capture this object and have to leave the table before it goes.
    m_server.setHandler('c', 3, TestServer::Handler());
    m_server.setHandler('c', 7, TestServer::Handler());
}

void TestServerIcons::setIcon(const QByteArray &name, const QByteArray &imageFile)
{
    m_icons.insert(name, Entry{Follows, imageFile, QByteArray(), Drawing()});
}

void TestServerIcons::setDrawnIcon(const QByteArray &name, const Drawing &drawing)
{
    m_icons.insert(name, Entry{Follows, QByteArray(), QByteArray(), drawing});
}

void TestServerIcons::setStatus(const QByteArray &name, quint8 status, const QByteArray &message)
{
    // With a status other than Follows, sendIcon() sends only the header with this message and no
    // chunks.
    m_icons.insert(name, Entry{status, QByteArray(), message, Drawing()});
}

QList<QByteArray> TestServerIcons::requestedNames() const
{
    // In the order of arrival, with repeated names kept, so a test can see when the client asks
    // twice.
    QList<QByteArray> names;
    for (const Request &request : m_requests)
        names += request.names;
    return names;
}

QByteArray TestServerIcons::iconHeader(quint8 status, const QByteArray &name, quint16 size,
                                       const QByteArray &message)
{
    QByteArray header = record('s', 6, HeaderSize);
    header[8] = char(status);
    setField<quint16>(header, 10, size);
    setTextField(header, 24, 32, name);
    setTextField(header, 56, 256, message);
    return header;
}

QList<QByteArray> TestServerIcons::iconChunks(const QByteArray &file, int chunkData)
{
    QList<QByteArray> chunks;
    int offset = 0;
    // The body runs at least once, so an empty file still gives one closing chunk. 2500 bytes with
    // chunkData 1000 give 1000, 1000 and 500, with roles 1, 1 and 0. chunkData must not be 0, or
    // the offset would never advance.
    do {
        const QByteArray data = file.mid(offset, chunkData);
        offset += data.size();
        QByteArray chunk = record('d', 1, 8 + data.size());
        chunk[7] = char(offset < file.size() ? 1 : 0); // the chunk's role
        chunk.replace(8, data.size(), data);
        chunks.append(chunk);
    } while (offset < file.size());
    return chunks;
}

void TestServerIcons::sendIcon(TestServerSession &session, const QByteArray &name, quint16 size)
{
    // Looked up by the bytes of the request, so icons must be registered under names in the
    // session's code page.
    const auto found = m_icons.constFind(name);
    // The request names the icon in the session's code page, the header in UTF-8.
    const QTextCodec *codec = QTextCodec::codecForName(m_server.login().charset);
    const QByteArray headerName = codec ? codec->toUnicode(name).toUtf8() : name;
    QList<QByteArray> records;
    // An unknown name still gets a header, so no requested name is left without an answer.
    if (found == m_icons.constEnd()) {
        records.append(iconHeader(NotAvailable, headerName, size, m_unknownMessage));
    } else {
        records.append(iconHeader(found->status, headerName, size, found->message));
        if (found->status == Follows)
            records += iconChunks(found->drawing ? found->drawing(size) : found->file, m_chunkData);
    }
    // Header and chunks go out in one call, which keeps another icon's records from coming between
    // them.
    session.sendRecords(records);
    emit iconSent(name);
}

void TestServerIcons::answerRequest(TestServerSession &session, const QByteArray &request)
{
    // A short request is neither recorded nor answered; the fixed offsets below rely on the full
    // size.
    if (request.size() < RequestSize)
        return;
    Request taken;
    taken.size = field<quint16>(request, RequestPixels);
    taken.model = textField(request, RequestModel, 16);
    // Read as unsigned, so a count byte of 200 is not taken for -56; it is then limited to the 32
    // slots.
    const int count = qMin<int>(quint8(request.at(RequestCount)), MaxNames);
    for (int i = 0; i < count; ++i)
        taken.names.append(textField(request, RequestNames + NameWidth * i, NameWidth));
    // Stored before the answers go out, so a listener on iconSent already finds this request.
    m_requests.append(taken);
    for (const QByteArray &name : qAsConst(taken.names))
        sendIcon(session, name, taken.size);
}

void TestServerIcons::answerCheck(TestServerSession &session, const QByteArray &check)
{
    m_checks.append(check);
    // Entry i belongs to check i and tells how many requests came before it, so tests can verify
    // the order.
    m_requestsBeforeChecks.append(m_requests.size());
    // Zero means the check is only recorded. Another value is sent as the header's size, with an
    // empty name.
    if (m_renewOnCheck)
        session.sendRecord(iconHeader(RenewAll, QByteArray(), m_renewOnCheck));
}
