// Plays a demonstration program on the project's test server: every record type a rule of the
// script triggers on gets a handler that answers with the first matching rule's records, all in
// one group. What was played is journaled for tests. Rules "on upload" are played by
// answerUpload, which the server's file side calls once an upload has arrived. The script's
// icons are the server's: its icon side answers the client's icon requests with them.
#pragma once

#include "demoscript.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <memory>

class TestServer;
class TestServerFiles;
class TestServerIcons;
class TestServerSession;

class TestServerDemo : public QObject
{
    Q_OBJECT

public:
    struct Played
    {
        int rule = -1;          // index into the script's rules
        QByteArray received;    // the record that triggered it
        QList<QByteArray> sent;
    };

    // Installs the handlers on the server, which must outlive the player.
    TestServerDemo(TestServer &server, const DemoScript &script, QObject *parent = nullptr);
    ~TestServerDemo() override;

    const DemoScript &script() const { return m_script; }
    // The server's icon side; null when the script has no icons.
    TestServerIcons *icons() const { return m_icons.get(); }
    QList<Played> journal() const { return m_journal; }

    // Plays the first upload rule that the request c/5 of the arrived upload fulfils.
    void answerUpload(TestServerSession &session, const QByteArray &request);
    // Answers every upload that arrives whole through files.
    void takeUploads(TestServerFiles &files);

private:
    void answer(TestServerSession &session, const QByteArray &record, bool upload);

    DemoScript m_script;
    QHash<int, int> m_counts;   // rule index -> times fired
    QList<Played> m_journal;
    std::unique_ptr<TestServerIcons> m_icons;
};
