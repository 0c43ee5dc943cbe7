/*
 * Builds, validates and compares the value that describes one transfer.
 */
#include "service/transfertask.h"

// Sets plainRequest, which the default constructor leaves false; checkTime, resume, sizeLimit and
// the result fields keep their defaults from the class.
TransferTask::TransferTask(int direction, const QString &localPath, const QString &serverPath,
                           int transferNumber, int option10, int option11, int option20,
                           int option16)
    : direction(direction), localPath(localPath), serverPath(serverPath),
      transferNumber(transferNumber), option10(option10), option11(option11), option20(option20),
      option16(option16), plainRequest(true)
{
}

bool TransferTask::isValid() const
{
    // Tests only for empty paths; whether the local file exists or may be used is not looked at.
    return (direction == 0 || direction == 1) && !localPath.isEmpty() && !serverPath.isEmpty();
}

bool TransferTask::operator==(const TransferTask &other) const
{
    return direction == other.direction && localPath == other.localPath
        && serverPath == other.serverPath && transferNumber == other.transferNumber
        && option20 == other.option20 && option11 == other.option11
        && option10 == other.option10 && plainRequest == other.plainRequest
        && checkTime == other.checkTime;
}
