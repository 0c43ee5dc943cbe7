// Icons of the project's test server: answers the client's icon requests (c/3) with an icon
// header s/6 per name and, for an icon it has, the image file in d/1 chunks; takes the icon
// check c/7 and, when asked to, answers it by renewing every icon.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class TestServer;
class TestServerSession;

class TestServerIcons : public QObject
{
    Q_OBJECT

public:
    // s/6 statuses.
    enum Status : quint8 { Follows = 0, NotAvailable = 1, UpToDate = 2, RenewAll = 3 };
    // Data bytes of one d/1 chunk at most.
    static constexpr int MaxChunkData = 16376;

    struct Request
    {
        quint16 size = 0;
        QByteArray model;
        QList<QByteArray> names;
    };

    // Installs the handlers of c/3 and c/7.
    explicit TestServerIcons(TestServer &server);
    // Removes the handlers again.
    ~TestServerIcons() override;

    // The picture file of an icon drawn at the pixel size a request asks for.
    using Drawing = std::function<QByteArray(quint16 pixels)>;

    // Names are given as the client's requests carry them, in the session's code page; the
    // headers carry them in UTF-8.
    // An icon the server has: requests for it are answered with status 0 and the file.
    void setIcon(const QByteArray &name, const QByteArray &imageFile);
    // The same with a file drawn for each request at the size it asks for.
    void setDrawnIcon(const QByteArray &name, const Drawing &drawing);
    // Requests for the name are answered with this status (and message) alone.
    void setStatus(const QByteArray &name, quint8 status, const QByteArray &message = QByteArray());
    // Names the server knows nothing of are answered with status 1 and this message.
    void setUnknownMessage(const QByteArray &message) { m_unknownMessage = message; }
    // Data bytes per d/1 chunk (1..MaxChunkData), to make small icons span several chunks.
    void setChunkData(int bytes) { m_chunkData = qBound(1, bytes, MaxChunkData); }
    // Answers an icon check with a renewal of every icon at this size; 0 leaves it unanswered.
    void setRenewOnCheck(quint16 size) { m_renewOnCheck = size; }

    // Sends the icon (or its status) unasked, as one group; the name as a request carries it.
    void sendIcon(TestServerSession &session, const QByteArray &name, quint16 size);

    QList<Request> requests() const { return m_requests; }
    QList<QByteArray> requestedNames() const;
    // The c/7 records received.
    QList<QByteArray> checks() const { return m_checks; }
    // For each check, how many requests had been answered before it came.
    QList<int> requestsBeforeChecks() const { return m_requestsBeforeChecks; }

    static QByteArray iconHeader(quint8 status, const QByteArray &name, quint16 size,
                                 const QByteArray &message = QByteArray());
    // The file as d/1 chunks: flag byte 1 while more follow, 0 on the last.
    static QList<QByteArray> iconChunks(const QByteArray &file, int chunkData = MaxChunkData);

signals:
    void iconSent(const QByteArray &name);

private:
    struct Entry
    {
        quint8 status = Follows;
        QByteArray file;
        QByteArray message;
        Drawing drawing;
    };

    void answerRequest(TestServerSession &session, const QByteArray &request);
    void answerCheck(TestServerSession &session, const QByteArray &check);

    TestServer &m_server;
    QHash<QByteArray, Entry> m_icons;
    QByteArray m_unknownMessage = "Icon nicht vorhanden";
    int m_chunkData = MaxChunkData;
    quint16 m_renewOnCheck = 0;
    QList<Request> m_requests;
    QList<QByteArray> m_checks;
    QList<int> m_requestsBeforeChecks;
};
