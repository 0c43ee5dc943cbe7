// The server side of file transfers for tests and benchmarks: answers a c/5 request with an
// s/10, streams a download as d/2 chunks on demand and writes an upload's d/2 chunks into its
// folder. Works on record bytes only, so it can sit behind any transport: called directly, in
// a handler of the test server, or at the end of a loopback socket.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class FileTransferPeer
{
public:
    struct Config
    {
        // s/10 status: 0 proceed, 2 current, anything else a refusal with errorText.
        qint32 status = 0;
        QByteArray errorText = "Datei gesperrt";
        // Where a download starts (s/10 bytes 32-39) and where an upload is wanted from
        // (bytes 312-319); -1: from 0, or for a resumed upload from what the server has.
        qint64 downloadOffset = -1;
        qint64 uploadOffset = -1;
        // A download that sends this many chunks and then stops (the connection drops);
        // -1 sends all.
        int stopAfterChunks = -1;
        // The download's first chunk reports this data length instead of the true one; -1 off.
        int lyingLength = -1;
        // The download reports that the server cannot read the file.
        bool readError = false;
        // Answers carry this transfer number instead of the request's; -1 off.
        qint32 answerNumber = -1;
        // A download announces this total in its s/10 instead of the file's size (any value,
        // -1 as well); unset off.
        std::optional<qint64> announcedTotal;
        // The first this many requests are answered "the local file is current" (status 2),
        // whether or not the client has the file.
        int currentAnswers = 0;
        // The first this many requests get no answer until answerLate is called for them.
        int unansweredRequests = 0;
    };

    // Server paths are names below root.
    explicit FileTransferPeer(const QString &root);
    ~FileTransferPeer();

    Config &config() { return m_config; }

    // Takes one record from the client (c/5, d/2, e/1); answers what goes back at once.
    QList<QByteArray> receive(const QByteArray &record);
    // The answer to request number `request` (counted from 0 in the order received), as if it
    // were only now taken: the download it starts replaces the one under way.
    QList<QByteArray> answerLate(int request);
    // Whether download chunks wait to be sent, and the next one.
    bool hasChunk() const;
    QByteArray nextChunk();

    // What the server saw.
    QList<QByteArray> requests() const { return m_requests; }
    QList<QByteArray> errors() const { return m_errors; }
    int chunksReceived() const { return m_chunksReceived; }
    int chunksSent() const { return m_chunksSent; }
    bool uploadComplete() const { return m_uploadComplete; }
    bool uploadFailed() const { return m_uploadFailed; }
    QString filePath(const QString &serverPath) const;

    // Record builders, shared by tests that feed a worker themselves.
    static QByteArray answer(qint32 status, qint32 number, qint64 downloadOffset,
                             qint64 downloadSize, qint64 uploadOffset, quint32 uploadTotal,
                             const QByteArray &errorText = QByteArray());
    // The answer with the request's body echoed from its byte 8 on at byte 16, as the server
    // sends it, keeping the answer's own number, offsets and totals.
    static QByteArray echoed(const QByteArray &answer, const QByteArray &request);
    static QByteArray chunk(qint32 number, const QByteArray &data, bool last, int length = -1,
                            quint8 flags = 0);

private:
    QList<QByteArray> startTransfer(const QByteArray &request);
    QList<QByteArray> answerRequest(const QByteArray &request);
    void receiveChunk(const QByteArray &record);
    // Writes the upload data collected so far; the upload file ends where the data received ends.
    void flushUpload();
    void closeUpload();

    QString m_root;
    Config m_config;
    QList<QByteArray> m_requests;
    QList<QByteArray> m_errors;
    std::unique_ptr<QFile> m_download;
    std::unique_ptr<QFile> m_upload;
    // Upload data not yet written: a server writes a file in blocks, not a system call per chunk.
    QByteArray m_uploadBlock;
    qint32 m_number = 0;
    int m_chunksSent = 0;
    int m_chunksReceived = 0;
    bool m_uploadComplete = false;
    bool m_uploadFailed = false;
    bool m_downloadDone = true;
};
