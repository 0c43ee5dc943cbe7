#pragma once

#include <QString>

// The files the client itself wrote into local folders (downloads, local copies of edited
// texts), listed in the configuration folder so that the list outlives the run. Leaving without
// caching deletes only these from the file folder, never a file that someone else put there.
// Any thread may call it; one lock guards the list.
class TransferredFiles
{
public:
    // The list: one resolved path a line, UTF-8.
    static QString listFile();
    // Notes a file the client has just written.
    static void note(const QString &path);
    // Whether the path is on the list.
    static bool isNoted(const QString &path);
    // Deletes the listed regular files that lie directly in folder (resolved; links are never
    // followed) and takes them off the list, as well as listed files that no longer exist.
    // Answers the number of files deleted.
    static int removeIn(const QString &folder);
    // Takes the files that no longer exist off the list.
    static void prune();
};
