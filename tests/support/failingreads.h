// Reads of one file that fail as on a broken disk, or that find the file cut while it is read,
// for tests that let the program read that file as it always does. Stands in for the C library's
// preadv, with which uploads are read, for every caller in the test process: reads of other files
// go on to the C library's own.
#pragma once

#include <QString>

class FailingReads
{
public:
    enum Kind {
        // Every read of the file fails with EIO.
        ReadError,
        // Before the first read the file is cut to cutTo bytes.
        CutShort,
    };

    // path: the file as the program will open it; its folder must exist. Only one is armed at a
    // time; the destructor disarms it.
    FailingReads(const QString &path, Kind kind, qint64 cutTo = 0);
    ~FailingReads();
    FailingReads(const FailingReads &) = delete;
    FailingReads &operator=(const FailingReads &) = delete;

    // Reads of the file that were failed or cut.
    int hits() const;
};
