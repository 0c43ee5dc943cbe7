#pragma once

#include <QMetaType>
#include <QString>

// One file transfer between a local file and a file on the server, as a worker carries it out.
// A plain value: copied into a worker and handed back to its creator through queued signals.
struct TransferTask
{
    // The default task: no direction, empty paths, every number -1, all flags false.
    TransferTask() = default;
    TransferTask(int direction, const QString &localPath, const QString &serverPath,
                 int transferNumber, int option10, int option11, int option20, int option16);

    // Direction 0 (upload) or 1 (download) and both paths given.
    bool isValid() const;

    // Direction, paths, transfer number, option20, option11, option10, plainRequest and
    // checkTime; option16, resume, serverStatus and message are not compared.
    bool operator==(const TransferTask &other) const;
    bool operator!=(const TransferTask &other) const { return !(*this == other); }

    int direction = -1; // krsGlobals::TransferDirection; anything else makes the task invalid
    QString localPath;
    QString serverPath;
    // Identifies the transfer on the wire: sent in the request and upload data, expected back.
    int transferNumber = -1;
    int option10 = -1; // low byte sent as byte 10 of the request
    int option11 = -1; // low byte sent as byte 11 of the request
    int option20 = -1;
    int option16 = -1;
    bool plainRequest = false;
    bool checkTime = false; // ask the server whether the local copy is current
    bool resume = false;    // continue a partial transfer instead of starting again
    // The most bytes a download may bring, -1 for no bound beyond the size the server announces;
    // a download that would exceed it fails at once and leaves nothing behind.
    qint64 sizeLimit = -1;
    // The status of the server's answer, -1 when the client itself failed the task.
    int serverStatus = 0;
    QString message; // the last error text
    // The worker gave up waiting for the server's answer and reported the task as failed; a
    // result reported for it afterwards comes from a late answer.
    bool givenUp = false;
    // The task failed because the server stayed silent for the worker's time-out: no one else
    // tells the person, the server least of all.
    bool timedOut = false;
};

Q_DECLARE_METATYPE(TransferTask)
