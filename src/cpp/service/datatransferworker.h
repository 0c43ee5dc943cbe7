#pragma once

#include "service/datatransferworkerbase.h"
#include "service/transfertask.h"

#include <QFile>
#include <QList>
#include <QWeakPointer>


class GlobalContext;
class QTimer;
struct iovec;

// Moves whole files between the server and local folders, one task after another: the request
// c/5, the server's answer s/10 and the data in d/2 chunks. A download is written to
// localPath + ".part" and replaces localPath in one step only when it is complete, so the old
// file survives any failure. An application instance feeds it the s/10 and d/2 records of its
// transfers directly; a worker that lets events run while uploading must not be fed through
// its listener queue.
class DataTransferWorker : public DataTransferWorkerBase
{
    Q_OBJECT

public:
    // Data bytes of one d/2 record, and records per package group of an upload.
    static constexpr int ChunkData = 16360;
    static constexpr int ChunkHeader = 24;
    static constexpr int ChunksPerGroup = 7;
    // Upload groups handed to the connection and not yet sent; the worker waits for the
    // connection beyond this, so an upload never holds more than a few groups in memory.
    static constexpr int GroupsInFlight = 8;
    // How long the transfers of the server's orders and of the editors wait for the server, as
    // long as a login waits for its answer: a silent server costs the transfer, not the queue.
    static constexpr int ServerTimeoutMs = 7000;

    DataTransferWorker(int number, bool stopOnFailure, QObject *parent = nullptr,
                       GlobalContext *context = nullptr);
    ~DataTransferWorker() override;

    // 2 for d/2 and s/10, 0 for everything else.
    ProcessReturnCode canProcessData(ZWQobject *package) override;

    int number() const { return m_number; }
    TransferTask currentTask() const { return m_current; }
    int waitingTasks() const { return m_tasks.count(); }

    // How long the worker waits for the server's answer to a request, and for the next record of
    // a download, before it gives the task up as failed and sends the next request; 0 (the
    // default) waits for ever. An answer that comes after that is used only while it can be told
    // apart from the answers of later requests, which share the transfer number.
    void setAnswerTimeout(int milliseconds);
    int answerTimeout() const { return m_answerTimeoutMs; }
    // Tasks given up whose late answer would still be taken.
    int givenUpTasks() const { return m_givenUp.count(); }

    // A failed task as the person who had the file sent is told of it: the server's file and
    // what went wrong, under the transfer's title. It comes while the person may type on, and
    // waits beside the text.
    static InteractionModel failureIssue(const TransferTask &task);

public slots:
    void init() override;
    void addTransferTask(TransferTask task, bool instantStart = true);
    void resumeAfterStop();
    // Handles one s/10 or d/2 record of the current transfer; the record stays the caller's.
    void processPackage(ZWQobject *packages) override;
    // Bytes the connection has written: upload progress.
    void processNotifyProgress(qlonglong bytes);

signals:
    void taskFailed(TransferTask task);
    void taskSuccessed(TransferTask task);
    // Declared for the owners that connect it; a worker never knows that no task will follow.
    void allTasksProcessed();

protected slots:
    void handleTransferFailed(QFile::FileError fileError = QFile::NoError);
    void handleTransferSuccess();

protected:
    void startNextTask() override;
    void abortTransfer(bool keepData) override;
    // Reads upload data at offset into the parts, as preadv does (-1 with errno on failure);
    // tests put short reads and read errors in its place.
    virtual qint64 readAt(iovec *parts, int count, qint64 offset);

private:
    // Whether an s/10 answers a task: by its transfer number and the paths the server echoes;
    // Unknown when the server echoed no path.
    enum class Match { No, Yes, Unknown };
    static Match answerMatches(const ZWQobject &answer, const TransferTask &task);

    void startTask();
    bool sendRequest();
    void processAnswer(ZWQobject *answer);
    void takeAnswer(ZWQobject *answer, bool afterLateData);
    // Whether the answer belonged to a given-up request.
    bool processLateAnswer(ZWQobject *answer);
    void processAnswerTimeout();
    void armAnswerTimer();
    // After a task: the request that waited while a late download ran, else the next task.
    void resumeParkedOrNext();
    void startDownload(qint64 offset, qint64 serverSize);
    void processChunk(ZWQobject *chunk);
    // Appends download data to the part file; false when the file is not open or the write
    // fails.
    bool storeChunk(const char *data, int length);
    void closeFile();
    void finishDownload();
    // Fails the task and drops its part file when size passes the task's bound.
    bool exceedsSizeLimit(qint64 size);
    void startUpload(qint64 offset, quint32 total);
    bool sendChunks();
    // Reads the wanted bytes into the parts, reading on after a short read; answers the bytes
    // read, fewer only where the file ends first or a read fails (error: its errno, else 0).
    qint64 readFully(const iovec *chunks, int count, qint64 offset, qint64 wanted, int *error);
    void sendUploadError(const QString &text);
    void flushGroup(NetworkPackageGroupe &group);
    void waitForConnection();
    void failTask(const QString &message, QFile::FileError error = QFile::NoError);
    QString workerText() const;
    QString partFileName() const;
    // A failure the worker found itself, as the person reads it: the cause, that the transfer
    // ends, and what of a download stays for a later resume.
    QString failureText(const QString &cause) const;
    void log(const QString &text, krsGlobals::MessageType type);

    int m_number;
    QFile m_file;
    QList<TransferTask> m_tasks;
    bool m_stopOnFailure;
    GlobalContext *m_context;
    qint64 m_bytesSent = 0;
    qint64 m_bytesTotal = 0;
    // The size the server announced for the current download; data beyond it is refused.
    qint64 m_downloadTotal = 0;
    // Where the part file ends.
    qint64 m_received = 0;
    TransferTask m_current;
    // Data records are taken only between a fresh s/10 of the current task and its end: chunks
    // of a cancelled or finished transfer with the same number never land in another one.
    // The request of the current task is out and its answer not yet in.
    bool m_awaitingAnswer = false;
    bool m_receiving = false;
    // A resume the part file could not continue is asked for once more from the start.
    bool m_restarted = false;
    QList<QWeakPointer<const bcallTyp>> m_groupsInFlight;
    // Counts task starts and ends: an upload that let events run sees whether its task is
    // still the current one.
    quint64 m_generation = 0;
    int m_answerTimeoutMs = 0;
    QTimer *m_answerTimer = nullptr; // child, made with the first time-out
    // Requests given up while their answer was awaited, oldest first.
    QList<TransferTask> m_givenUp;
    // The current request, set aside while the late download of a given-up one runs.
    TransferTask m_parked;
    bool m_hasParked = false;
};
