/*
 * Turns a script into server behaviour: icons go to an icon side of its own, and each triggering
 * record type gets a handler. These handlers and answerUpload() meet in answer(), which picks the
 * rule, builds its records, sends them and journals the result.
 */
#include "testserverdemo.h"

#include "testserver.h"
#include "testserverfiles.h"
#include "testservericons.h"
#include "testserversession.h"

#include <QSet>
#include <QString>
#include <QTextCodec>

TestServerDemo::TestServerDemo(TestServer &server, const DemoScript &script, QObject *parent)
    : QObject(parent), m_script(script)
{
    if (!m_script.icons().isEmpty()) {
        m_icons = std::make_unique<TestServerIcons>(server);
        // The client asks for them in the session's code page.
        const QTextCodec *codec = QTextCodec::codecForName(server.login().charset);
        // Names are encoded with the charset configured at this moment, so set it before creating
        // the player. Without a codec the UTF-8 bytes serve as they are.
        for (const DemoScript::Icon &icon : m_script.icons()) {
            const QString name = QString::fromUtf8(icon.name);
            // The lambda holds its own copy of the icon, as it runs long after this loop. A
            // requested size of 0 draws 32 pixels.
            m_icons->setDrawnIcon(codec ? codec->fromUnicode(name) : icon.name, [icon](quint16 pixels) {
                return DemoPicture::png(icon.sign, icon.colour, pixels ? pixels : 32);
            });
        }
    }
    QSet<int> triggers;
    for (const DemoScript::Rule &rule : m_script.rules()) {
        if (rule.upload)
            continue;
        const int key = (quint8(rule.group) << 8) | rule.number;
        // One handler per type is enough, because answer() goes through all the rules itself.
        if (triggers.contains(key))
            continue;
        triggers.insert(key);
        server.setHandler(rule.group, rule.number,
                          [this](TestServerSession &session, const QByteArray &record) { answer(session, record, false); });
    }
}

TestServerDemo::~TestServerDemo() = default;

void TestServerDemo::answerUpload(TestServerSession &session, const QByteArray &request)
{
    answer(session, request, true);
}

void TestServerDemo::takeUploads(TestServerFiles &files)
{
    connect(&files, &TestServerFiles::uploadReceived, this,
            [this](TestServerSession *session, const QByteArray &request) { answerUpload(*session, request); });
}

void TestServerDemo::answer(TestServerSession &session, const QByteArray &record, bool upload)
{
    const QList<DemoScript::Rule> rules = m_script.rules();
    for (int index = 0; index < rules.size(); ++index) {
        // The first match wins, so script order matters: a specific rule must stand before a
        // general one. Without a match nothing is sent or journaled.
        if (rules.at(index).upload != upload || !DemoScript::matches(rules.at(index), record))
            continue;
        // A missing count starts at 0, so the first firing builds its records with 1, the second
        // with 2.
        const int count = ++m_counts[index];
        Played entry;
        entry.rule = index;
        entry.received = record;
        for (const DemoScript::Record &scripted : rules.at(index).records)
            entry.sent.append(DemoScript::build(scripted, record, count));
        session.sendRecords(entry.sent);
        m_journal.append(entry);
        return;
    }
}
