// The demonstration program of the test server: its script language, the shipped script's
// consistency, and the records the player sends for the client's records, read back from the
// wire the client side would read.
#include "contextfixture.h"
#include "demoscript.h"
#include "filetransferpeer.h"
#include "krstest.h"
#include "testrecords.h"
#include "testserver.h"
#include "testserverdemo.h"
#include "testserverfiles.h"
#include "testservericons.h"
#include "testserversession.h"

#include "records/selfcheckingpackageinterface.h"
#include "records/zwqobject.h"
#include "service/network/recordfactory.h"

#include <QFile>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace TestRecords;

namespace {

DemoScript shippedScript()
{
    QString error;
    auto script = DemoScript::load(QStringLiteral(":/demo.script"), &error);
    if (!script)
        qFatal("%s", qPrintable(error));
    return *script;
}

QByteArray typeName(const QByteArray &record)
{
    return QByteArray(1, groupOf(record)) + '/' + QByteArray::number(numberOf(record));
}

// Where the position block lies in the element records the script sends.
const QHash<QByteArray, int> &positionBlocks()
{
    static const QHash<QByteArray, int> blocks = {{"g/2", 40}, {"g/9", 40}, {"g/10", 32}, {"g/11", 208}};
    return blocks;
}

QByteArray buttonEvent(qint32 window, qint32 evsub)
{
    QByteArray event = record('e', 2, 368);
    setField<qint32>(event, 8, window);
    setField<qint32>(event, 12, evsub);
    event[16] = 3;
    event[18] = 11;
    return event;
}

QByteArray fieldEvent(qint32 evsub, quint8 kind, const QByteArray &text)
{
    QByteArray event = record('e', 2, 368);
    setField<qint32>(event, 8, 100);
    setField<qint32>(event, 12, evsub);
    event[16] = 12;
    event[18] = char(kind);
    setTextField(event, 112, 256, text);
    // Field events end after their text, as the client sends them.
    event.resize(112 + text.size() + 1);
    setField<quint32>(event, 0, quint32(event.size()));
    return event;
}

QByteArray closeRequest(qint32 window)
{
    QByteArray event = record('e', 2, 368);
    setField<qint32>(event, 8, window);
    event[17] = 3;
    event[18] = 10;
    event[36] = 1;
    return event;
}

// One player with a client socket whose session the test hands records to directly.
class Rig
{
public:
    Rig() : demo(server, shippedScript()), files(server, uploads.path())
    {
        demo.takeUploads(files);
        if (!server.listen())
            qFatal("the test server cannot listen on 127.0.0.1");
        client.connectToHost(QHostAddress::LocalHost, server.port());
        if (!client.waitForConnected(30000) || !QTest::qWaitFor([this] { return server.lastSession(); }, 30000))
            qFatal("no session");
    }

    TestServerSession &session() { return *server.lastSession(); }
    QList<QByteArray> play(const QByteArray &record)
    {
        const int before = demo.journal().size();
        server.handleRecord(session(), record);
        return demo.journal().size() > before ? demo.journal().last().sent : QList<QByteArray>();
    }
    // Records of the plain groups that reached the client, split by their lengths.
    QList<QByteArray> readRecords(int count)
    {
        QList<QByteArray> records;
        const bool complete = QTest::qWaitFor(
            [&] {
                client.waitForReadyRead(50);
                m_stream += client.readAll();
                while (m_stream.size() >= 12) {
                    const quint32 length = field<quint32>(m_stream, 0);
                    if (quint32(m_stream.size()) < 12 + length)
                        break;
                    QByteArray payload = m_stream.mid(12, int(length));
                    m_stream.remove(0, 12 + int(length));
                    while (payload.size() >= 8) {
                        const quint32 lenc = lencOf(payload);
                        if (lenc < 8 || lenc > quint32(payload.size()))
                            return true;
                        records.append(payload.left(int(lenc)));
                        payload.remove(0, int(lenc));
                    }
                }
                return records.size() >= count;
            },
            30000);
        if (!complete)
            qWarning() << "only" << records.size() << "of" << count << "records arrived";
        return records;
    }

    TestServer server;
    TestServerDemo demo;
    QTemporaryDir uploads;
    TestServerFiles files;
    QTcpSocket client;

private:
    QByteArray m_stream;
};

} // namespace

class TstDemoProgram : public QObject
{
    Q_OBJECT

private slots:
    void malformedScripts_data();
    void malformedScripts();
    void scriptLanguage();
    void shippedScriptIsConsistent();
    void clientMakesItsObjectsOfEveryScriptedRecord();
    void programStartReachesTheClient();
    void answers();
    void iconsServed();
    void unscriptedRecordsAreOnlyJournaled();
};

void TstDemoProgram::malformedScripts_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray("# nothing\n") << QStringLiteral("no rule");
    QTest::newRow("send before on") << QByteArray("send s/1 528\n") << QStringLiteral("line 1: 'send' before");
    QTest::newRow("field before send") << QByteArray("on c/1\n  u8 9 = 1\n") << QStringLiteral("line 2:");
    QTest::newRow("rule sends nothing") << QByteArray("on c/1\non c/5\n  send s/1 528\n")
                                        << QStringLiteral("line 1: the rule sends nothing");
    QTest::newRow("bad type") << QByteArray("on c1\n") << QStringLiteral("line 1:");
    QTest::newRow("upload quoted") << QByteArray("on \"upload\"\n  send w/1 3128\n") << QStringLiteral("line 1:");
    QTest::newRow("number 0") << QByteArray("on c/0\n") << QStringLiteral("line 1:");
    QTest::newRow("login group") << QByteArray("on a/2\n  send a/4 336\n") << QStringLiteral("group a");
    QTest::newRow("record too large") << QByteArray("on c/1\n  send s/8 16385\n") << QStringLiteral("line 2:");
    QTest::newRow("field beyond record") << QByteArray("on c/1\n  send s/1 528\n    i32 525 = 1\n")
                                         << QStringLiteral("line 3: field at 525");
    QTest::newRow("field in header") << QByteArray("on c/1\n  send s/1 528\n    u8 4 = 1\n")
                                     << QStringLiteral("line 3: field at 4");
    QTest::newRow("negative offset") << QByteArray("on c/1\n  send s/1 528\n    u8 -1 = 1\n")
                                     << QStringLiteral("line 3:");
    QTest::newRow("value too large") << QByteArray("on c/1\n  send s/1 528\n    u8 9 = 256\n")
                                     << QStringLiteral("line 3: 256 does not fit");
    QTest::newRow("beyond any integer") << QByteArray("on c/1\n  send s/1 528\n    i32 12 = 1e300\n")
                                        << QStringLiteral("line 3: 1e+300 does not fit into i32");
    QTest::newRow("beyond float") << QByteArray("on c/1\n  send s/1 528\n    f32 12 = 1e39\n")
                                  << QStringLiteral("line 3: 1e+39 does not fit into f32");
    QTest::newRow("fraction in integer") << QByteArray("on c/1\n  send s/1 528\n    i32 12 = 1.5\n")
                                         << QStringLiteral("line 3:");
    QTest::newRow("text beyond record") << QByteArray("on c/1\n  send s/1 528\n    text 16 513 = \"x\"\n")
                                        << QStringLiteral("line 3: field at 16 (width 513)");
    QTest::newRow("open quote") << QByteArray("on c/1\n  send s/1 528\n    text 16 512 = \"x\n")
                                << QStringLiteral("line 3: text without its closing quote");
    QTest::newRow("received without width") << QByteArray("on c/1\n  send s/1 528\n    text 16 512 = received 8\n")
                                            << QStringLiteral("line 3:");
    QTest::newRow("bad condition") << QByteArray("on e/2 i32@12\n  send s/1 528\n") << QStringLiteral("line 1: condition");
    QTest::newRow("stated length no number") << QByteArray("on c/1\n  send s/1 528 length=viel\n")
                                             << QStringLiteral("line 2: 'length=' needs");
    QTest::newRow("icon without colour") << QByteArray("icon ok check\non c/1\n  send s/1 528\n")
                                         << QStringLiteral("line 1: 'icon' needs");
    QTest::newRow("icon of unknown sign") << QByteArray("icon ok kringel 0x112233\non c/1\n  send s/1 528\n")
                                          << QStringLiteral("line 1: unknown sign");
    QTest::newRow("icon colour too large") << QByteArray("icon ok check 0x1000000\non c/1\n  send s/1 528\n")
                                           << QStringLiteral("line 1: the colour");
    QTest::newRow("icon named twice") << QByteArray("icon ok check 1\nicon ok cross 2\non c/1\n  send s/1 528\n")
                                      << QStringLiteral("line 2: icon 'ok'");
    QTest::newRow("field below an icon") << QByteArray("on c/1\n  send s/1 528\nicon ok check 1\n    u8 9 = 1\n")
                                         << QStringLiteral("line 4: a field line belongs below a 'send'");
    QTest::newRow("unknown statement") << QByteArray("on c/1\n  send s/1 528\n    word 9 = 1\n")
                                       << QStringLiteral("line 3: unknown statement 'word'");
}

void TstDemoProgram::malformedScripts()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    QString message;
    QVERIFY(!DemoScript::parse(script, &message));
    QVERIFY2(message.contains(error), qPrintable(message));
}

void TstDemoProgram::scriptLanguage()
{
    QString error;
    const auto script = DemoScript::parse("on e/2 i32@12=7 u8@18=0x0b   # a comment\n"
                                          "  send g/10 2392 utf8\n"
                                          "    i8 9 = -2\n"
                                          "    u32 192 = 'W'\n"
                                          "    f64 56 = 12.5\n"
                                          "    text 344 2048 = \"pressed {count} times: \\\"#\\\"\"\n"
                                          "    text 88 10 = received 112 256\n",
                                          &error);
    QVERIFY2(script, qPrintable(error));
    QCOMPARE(script->rules().size(), 1);
    const DemoScript::Rule rule = script->rules().first();

    QByteArray event = buttonEvent(100, 7);
    setTextField(event, 112, 256, "far longer than ten");
    QVERIFY(DemoScript::matches(rule, event));
    QVERIFY(!DemoScript::matches(rule, buttonEvent(100, 8)));
    QVERIFY(!DemoScript::matches(rule, event.left(14)));   // too short for the condition at 18

    const QByteArray built = DemoScript::build(rule.records.first(), event, 3);
    QCOMPARE(built.size(), 2392);
    QCOMPARE(lencOf(built), 2392u);
    QCOMPARE(typeName(built), QByteArray("g/10"));
    QCOMPARE(quint8(built.at(6)), quint8(1));
    QCOMPARE(field<qint8>(built, 9), qint8(-2));
    QCOMPARE(field<quint32>(built, 192), quint32('W'));
    QCOMPARE(field<double>(built, 56), 12.5);
    QCOMPARE(textField(built, 344, 2048), QByteArray("pressed 3 times: \"#\""));
    QCOMPARE(textField(built, 88, 10), QByteArray("far longer"));
    // An upload rule answers no record: only answerUpload plays it.
    const auto upload = DemoScript::parse("on upload\n  send w/1 3128\n    u8 53 = 7\n", &error);
    QVERIFY2(upload, qPrintable(error));
    QVERIFY(upload->rules().first().upload);
    QVERIFY(!rule.upload);

    // A trigger cut before its text yields an empty copy, not bytes from beyond it.
    QCOMPARE(textField(DemoScript::build(rule.records.first(), event.left(100), 1), 88, 10), QByteArray());

    // The server's icons: a name, the sign drawn on it and its colour.
    const auto icons = DemoScript::parse("icon ok check 0x1b9e77\nicon \"größe\" star 255\non c/1\n  send s/1 528\n",
                                         &error);
    QVERIFY2(icons, qPrintable(error));
    QCOMPARE(icons->icons().size(), 2);
    QCOMPARE(icons->icons().at(0).name, QByteArray("ok"));
    QCOMPARE(icons->icons().at(0).sign, DemoPicture::Sign::Check);
    QCOMPARE(icons->icons().at(0).colour, qRgb(0x1b, 0x9e, 0x77));
    QCOMPARE(QString::fromUtf8(icons->icons().at(1).name), QStringLiteral("größe"));
    QCOMPARE(icons->icons().at(1).sign, DemoPicture::Sign::Star);
    QCOMPARE(icons->icons().at(1).colour, qRgb(0, 0, 255));
    QCOMPARE(icons->rules().size(), 1);

    // A damaged record: its header states another length than the bytes that go out.
    const auto damaged = DemoScript::parse("on c/1\n  send g/10 2392 utf8 length=9000\n    text 344 2048 = \"x\"\n",
                                           &error);
    QVERIFY2(damaged, qPrintable(error));
    const QByteArray lying = DemoScript::build(damaged->rules().first().records.first(), QByteArray(), 1);
    QCOMPARE(lying.size(), 2392);
    QCOMPARE(lencOf(lying), 9000u);
    QCOMPARE(textField(lying, 344, 2048), QByteArray("x"));
}

void TstDemoProgram::shippedScriptIsConsistent()
{
    // Every element names its window and a layout that an earlier record of the same window
    // created, and evsubs are unique per window: a slip in the script shows here, not as an
    // issue in the client.
    const DemoScript script = shippedScript();
    QHash<qint32, QSet<qint32>> layouts;
    QHash<qint32, QSet<qint32>> evsubs;
    QSet<qint32> windows;
    for (const DemoScript::Rule &rule : script.rules()) {
        for (const DemoScript::Record &scripted : rule.records) {
            const QByteArray built = DemoScript::build(scripted, QByteArray(), 1);
            const QByteArray type = typeName(built);
            // A window is created (1), or a PDF run (16) builds its form like one.
            if (type == "w/1" && (built.at(53) == 1 || built.at(53) == 16)) {
                windows.insert(field<qint32>(built, 48));
                continue;
            }
            if (!positionBlocks().contains(type))
                continue;
            const int block = positionBlocks().value(type);
            const qint32 window = field<qint32>(built, block + 12);
            const qint32 parent = field<qint32>(built, block + 16);
            QVERIFY2(windows.contains(window), qPrintable(QStringLiteral("line %1: window %2").arg(scripted.line).arg(window)));
            const bool change = (type == "g/10" && built.at(14) == 1);
            if (type == "g/9") {
                const qint32 number = field<qint32>(built, 32);
                QVERIFY2(parent == 0 || layouts[window].contains(parent),
                         qPrintable(QStringLiteral("line %1: parent layout %2").arg(scripted.line).arg(parent)));
                QVERIFY2(!layouts[window].contains(number), qPrintable(QStringLiteral("line %1").arg(scripted.line)));
                layouts[window].insert(number);
            } else {
                QVERIFY2(layouts[window].contains(parent),
                         qPrintable(QStringLiteral("line %1: layout %2").arg(scripted.line).arg(parent)));
                const qint32 evsub = field<qint32>(built, block + 8);
                QVERIFY2(change == evsubs[window].contains(evsub),
                         qPrintable(QStringLiteral("line %1: evsub %2").arg(scripted.line).arg(evsub)));
                evsubs[window].insert(evsub);
            }
        }
    }
    QCOMPARE(windows, (QSet<qint32>{0, 100, 200, 300}));
}

void TstDemoProgram::clientMakesItsObjectsOfEveryScriptedRecord()
{
    // The client's own record factory and self-checks take every record the script can send
    // without an issue: the demonstration shows nothing the client reports as faulty.
    ContextFixture fixture;
    RecordFactory factory(fixture.context(), 1);
    for (const DemoScript::Rule &rule : shippedScript().rules()) {
        for (const DemoScript::Record &scripted : rule.records) {
            const QByteArray built = DemoScript::build(scripted, QByteArray(), 1);
            const QString where = QStringLiteral("line %1").arg(scripted.line);
            int error = -1;
            const std::unique_ptr<ZWQobject> object(factory.createPackage(built.constData(), &error));
            QVERIFY2(object, qPrintable(where));
            QCOMPARE(error, 0);
            if (auto *checking = dynamic_cast<SelfCheckingPackageInterface *>(object.get())) {
                const QList<InteractionModel> issues = checking->checkPackage(fixture.context());
                for (const InteractionModel &issue : issues)
                    qWarning().noquote() << where << issue.title() << issue.getText();
                QVERIFY2(issues.isEmpty(), qPrintable(where));
                QVERIFY2(checking->isPackageValid(), qPrintable(where));
            }
        }
    }
}

void TstDemoProgram::programStartReachesTheClient()
{
    Rig rig;
    QByteArray start = record('c', 1, 612);
    start[8] = 1;
    setTextField(start, 68, 32, "DEMO");
    QList<QByteArray> sent = rig.play(start);
    QCOMPARE(sent.size(), 3);
    QCOMPARE(typeName(sent.at(0)), QByteArray("s/1"));
    QCOMPARE(sent.at(0).at(9), char(1));
    QCOMPARE(sent.at(0).at(11), char(0));
    QCOMPARE(typeName(sent.at(1)), QByteArray("b/1"));
    QCOMPARE(textField(sent.at(1), 64, 32), QByteArray("DEMO"));
    // The program's icon set, by whose name the client asks for its icons.
    QCOMPARE(typeName(sent.at(2)), QByteArray("s/13"));
    QCOMPARE(textField(sent.at(2), 8, 16), QByteArray("demo"));
    QCOMPARE(rig.readRecords(3), sent);

    // The client's reply to the program record opens the windows.
    QByteArray reply = record('r', 2, 268);
    reply[9] = 1;
    sent = rig.play(reply);
    QList<QByteArray> types;
    for (const QByteArray &record : sent)
        types.append(typeName(record));
    QCOMPARE(types.mid(0, 5), (QList<QByteArray>{"w/1", "w/1", "w/2", "g/1", "g/9"}));
    // Everything is shown, then the cursor goes into the name field.
    QCOMPARE(types.mid(types.size() - 2), (QList<QByteArray>{"f/10", "g/12"}));
    QCOMPARE(types.count("g/2"), 8);
    QVERIFY(types.count("g/11") >= 5);
    QCOMPARE(field<qint32>(sent.at(0), 48), 0); // the program's main view
    QCOMPARE(field<qint32>(sent.at(1), 48), 100);
    // All of it in one group, as the client reads it.
    QCOMPARE(rig.readRecords(sent.size()), sent);
    QCOMPARE(rig.session().groupsReceived(), 0);
}

void TstDemoProgram::answers()
{
    Rig rig;
    QList<QByteArray> sent = rig.play(buttonEvent(100, 20));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(typeName(sent.first()), QByteArray("g/10"));
    QCOMPARE(sent.first().at(14), char(1));
    QCOMPARE(field<qint32>(sent.first(), 40), 1);
    QCOMPARE(QString::fromUtf8(textField(sent.first(), 344, 2048)), QStringLiteral("Der Knopf wurde 1-mal gedrückt."));
    sent = rig.play(buttonEvent(100, 20));
    QVERIFY(textField(sent.first(), 344, 2048).contains("2-mal"));

    // The name field's value comes back in the echo field, in UTF-8 as the field sent it.
    sent = rig.play(fieldEvent(10, 2, QStringLiteral("Jürgen").toUtf8()));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(typeName(sent.first()), QByteArray("g/12"));
    QCOMPARE(quint8(sent.first().at(6)), quint8(1));
    QCOMPARE(field<qint32>(sent.first(), 16), 2);
    QCOMPARE(field<qint32>(sent.first(), 20), 11);
    QCOMPARE(QString::fromUtf8(textField(sent.first(), 280, 2048)), QStringLiteral("Jürgen"));
    sent = rig.play(fieldEvent(12, 3, "li"));
    QCOMPARE(textField(sent.first(), 280, 2048), QByteArray("li"));
    // A lone "?" there is echoed too and brings the server's hint, a message that asks for no
    // answer; a "?" with more behind it is only echoed.
    sent = rig.play(fieldEvent(12, 3, "?"));
    QCOMPARE(sent.size(), 2);
    QCOMPARE(typeName(sent.at(0)), QByteArray("g/12"));
    QCOMPARE(textField(sent.at(0), 280, 2048), QByteArray("?"));
    QCOMPARE(typeName(sent.at(1)), QByteArray("f/3"));
    QCOMPARE(sent.at(1).at(9), char(1));
    QCOMPARE(sent.at(1).at(10), char(0));
    sent = rig.play(fieldEvent(12, 3, "?x"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(textField(sent.first(), 280, 2048), QByteArray("?x"));

    // The dialog opens as a window of its own and closes by its Ok or its close button.
    sent = rig.play(buttonEvent(100, 21));
    QCOMPARE(typeName(sent.first()), QByteArray("w/1"));
    QCOMPARE(field<qint32>(sent.first(), 48), 200);
    QCOMPARE(quint8(sent.first().at(56)), quint8(0x20));
    for (const QByteArray &event : {buttonEvent(200, 30), closeRequest(200)}) {
        sent = rig.play(event);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(typeName(sent.first()), QByteArray("w/1"));
        QCOMPARE(field<qint32>(sent.first(), 48), 200);
        QCOMPARE(sent.first().at(53), char(2));
    }

    // The message asks for an answer; its Ok changes the greeting.
    sent = rig.play(buttonEvent(100, 22));
    QCOMPARE(typeName(sent.first()), QByteArray("f/3"));
    QCOMPARE(sent.first().at(10), char(1));
    QByteArray answer = record('r', 4, 36);
    answer[9] = 1;
    sent = rig.play(answer);
    QCOMPARE(QString::fromUtf8(textField(sent.first(), 344, 2048)), QStringLiteral("Die Nachricht wurde bestätigt."));

    // The choice: its answer comes as an event of its window (source 5) naming the button.
    sent = rig.play(buttonEvent(100, 26));
    QCOMPARE(typeName(sent.first()), QByteArray("f/1"));
    QCOMPARE(field<quint32>(sent.first(), 8), 600u);
    // No answer has a key of its own: Return presses the answer that has the focus, so a person
    // on "Nein" is not taken for a "Ja".
    for (int i = 0; i < 2; ++i)
        QCOMPARE(int(sent.first().at(432 + i)), 0);
    for (const auto &[button, greeting] : {std::pair<qint32, QString>{1, QStringLiteral("Die Frage wurde mit Ja beantwortet.")},
                                           {2, QStringLiteral("Die Frage wurde nicht mit Ja beantwortet.")}}) {
        QByteArray answer = record('e', 2, 368);
        setField<qint32>(answer, 8, 600);
        setField<qint32>(answer, 12, button);
        answer[16] = 5;
        sent = rig.play(answer);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromUtf8(textField(sent.first(), 344, 2048)), greeting);
    }

    // The tree shows its folder; opening it asks the server (c/4), which sends its two files
    // below the folder's key and ends the batch.
    sent = rig.play(buttonEvent(100, 27));
    QCOMPARE(typeName(sent.first()), QByteArray("f/5"));
    QCOMPARE(field<quint32>(sent.first(), 344), 700u);
    QCOMPARE(textField(sent.at(1), 48, 256), QByteArray("A|Ablage"));
    QByteArray open = record('c', 4, 524);
    setField<quint32>(open, 8, 700);
    setTextField(open, 12, 256, "A|Ablage");
    sent = rig.play(open);
    QCOMPARE(sent.size(), 3);
    for (int n = 0; n < 2; ++n) {
        QCOMPARE(field<quint32>(sent.at(n), 8), 700u);
        QCOMPARE(sent.at(n).at(12), char(1));
        QVERIFY(textField(sent.at(n), 48, 256).startsWith("A|"));
    }
    QCOMPARE(sent.at(2).at(12), char(2));

    // The main window's close button and the client's own end both end the program.
    QByteArray end = record('e', 2, 368);
    end[18] = 3;
    for (const QByteArray &event : {closeRequest(100), end}) {
        sent = rig.play(event);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(typeName(sent.first()), QByteArray("b/3"));
    }
    // Every answer reached the client, in the order played.
    QList<QByteArray> played;
    for (const TestServerDemo::Played &entry : rig.demo.journal())
        played += entry.sent;
    QCOMPARE(rig.readRecords(played.size()), played);

    // The PDF run draws a page, starts the next and ends; the run's window stays until the
    // client's upload of the file has arrived whole, which ends it (function 7).
    sent = rig.play(buttonEvent(100, 23));
    QList<QByteArray> types;
    for (const QByteArray &record : sent)
        types.append(typeName(record));
    QCOMPARE(types, (QList<QByteArray>{"w/1", "g/1", "g/9", "g/10", "g/1", "g/10", "g/1"}));
    QCOMPARE(sent.first().at(53), char(16));
    QCOMPARE(field<quint32>(sent.at(4), 8), 0x2001u);
    QCOMPARE(field<quint32>(sent.at(6), 8), 0x4001u);
    const int beforeUpload = rig.demo.journal().size();
    QByteArray request = TestServerFiles::fileCommand(1, "demo.pdf", "/tmp/demo.pdf");
    setField<qint32>(request, 12, 300);
    setField<qint64>(request, 312, 4);
    rig.server.handleRecord(rig.session(), request);
    QCOMPARE(rig.demo.journal().size(), beforeUpload);
    rig.server.handleRecord(rig.session(), FileTransferPeer::chunk(300, "%PDF", true));
    QCOMPARE(rig.demo.journal().size(), beforeUpload + 1);
    sent = rig.demo.journal().last().sent;
    QCOMPARE(sent.size(), 1);
    QCOMPARE(typeName(sent.first()), QByteArray("w/1"));
    QCOMPARE(field<qint32>(sent.first(), 48), 300);
    QCOMPARE(sent.first().at(53), char(7));
    QFile arrived(rig.uploads.filePath(QStringLiteral("demo.pdf")));
    QVERIFY(arrived.open(QIODevice::ReadOnly));
    QCOMPARE(arrived.readAll(), QByteArray("%PDF"));

    // The web view gets its document in one chunk of exactly the announced length: a chunk
    // longer than the document would show the padding behind it.
    sent = rig.play(buttonEvent(100, 24));
    types.clear();
    for (const QByteArray &record : sent)
        types.append(typeName(record));
    QCOMPARE(types, (QList<QByteArray>{"f/6", "w/2", "s/8", "f/10"}));
    QCOMPARE(field<qint32>(sent.at(0), 1048), 400);
    QCOMPARE(sent.at(2).size(), 20 + field<qint32>(sent.at(0), 16));
    QCOMPARE(field<quint32>(sent.at(2), 8), 400u);
    QCOMPARE(sent.at(2).at(19), char(5));
    QVERIFY(sent.at(2).mid(20).startsWith("<!DOCTYPE html>"));
    QVERIFY(sent.at(2).endsWith("</html>"));

    // The list's rows fill their cells with blanks to the widths the definition gives, and the
    // definition that ends the rows counts all of them.
    sent = rig.play(buttonEvent(100, 25));
    types.clear();
    for (const QByteArray &record : sent)
        types.append(typeName(record));
    QCOMPARE(types, (QList<QByteArray>{"f/8", "f/9", "f/9", "f/9", "f/8", "w/2", "f/10"}));
    const QByteArray &definition = sent.at(4);
    QCOMPARE(definition.at(10165), char(5));
    QCOMPARE(field<qint32>(definition, 24), 3);
    int width = 0;
    for (int column = 0; column < definition.at(13); ++column)
        width += field<quint16>(definition, 2192 + 2 * column);
    for (int row = 1; row <= 3; ++row) {
        QCOMPARE(field<qint32>(sent.at(row), 16), row - 1);
        const QByteArray cells = sent.at(row).mid(28, width);
        QVERIFY2(!cells.contains('\0'), cells.constData());
        QVERIFY(sent.at(row).mid(28 + width).count('\0') == sent.at(row).size() - 28 - width);
    }
}

// The client asks for icons by name in one request (c/3): the server answers each name with an
// icon header (s/6), and a name it has with the picture in data chunks (d/1), drawn at the size
// asked for; a name it does not have with "not available". The shipped script has the pictures
// of the client's message buttons.
void TstDemoProgram::iconsServed()
{
    const DemoScript script = shippedScript();
    QHash<QByteArray, QRgb> colours;
    for (const DemoScript::Icon &icon : script.icons())
        colours.insert(icon.name, icon.colour);
    for (const QByteArray &name : {"ok", "abbruch", "wiederholen"})
        QVERIFY2(colours.contains(name), name.constData());

    Rig rig;
    QByteArray request = record('c', 3, 1056);
    setField<quint16>(request, 8, 24);
    request[10] = 2;
    setTextField(request, 16, 16, "demo");
    setTextField(request, 32, 32, "ok");
    setTextField(request, 64, 32, "unbekannt");
    rig.server.handleRecord(rig.session(), request);
    QList<QByteArray> records = rig.readRecords(3);
    QVERIFY(records.size() >= 3);
    QCOMPARE(typeName(records.first()), QByteArray("s/6"));
    QCOMPARE(records.first().at(8), char(0));
    QCOMPARE(field<quint16>(records.first(), 10), quint16(24));
    QCOMPARE(textField(records.first(), 24, 32), QByteArray("ok"));
    QByteArray file;
    int at = 1;
    for (; at < records.size() && typeName(records.at(at)) == "d/1"; ++at) {
        file += records.at(at).mid(8);
        if (records.at(at).at(7) == 0)
            break;
    }
    QVERIFY2(at < records.size() && records.at(at).at(7) == 0, "the picture's last chunk is missing");
    const QImage picture = QImage::fromData(file, "PNG");
    QCOMPARE(picture.size(), QSize(24, 24));
    // Beside the sign, the picture shows its colour.
    QCOMPARE(QColor(picture.pixel(5, 5)).rgb(), colours.value("ok"));
    if (at + 1 >= records.size())
        records += rig.readRecords(1);
    QVERIFY(at + 1 < records.size());
    const QByteArray unknown = records.at(at + 1);
    QCOMPARE(typeName(unknown), QByteArray("s/6"));
    QCOMPARE(unknown.at(8), char(1));
    QCOMPARE(textField(unknown, 24, 32), QByteArray("unbekannt"));
    QCOMPARE(rig.demo.icons()->requestedNames(), (QList<QByteArray>{"ok", "unbekannt"}));
    // Icons are the server's business, not a rule's.
    QVERIFY(rig.demo.journal().isEmpty());
}

void TstDemoProgram::unscriptedRecordsAreOnlyJournaled()
{
    Rig rig;
    QSignalSpy received(&rig.server, &TestServer::recordReceived);
    QVERIFY(rig.play(buttonEvent(100, 99)).isEmpty());      // no such button
    QVERIFY(rig.play(record('r', 3, 112)).isEmpty());       // the hardware data need no answer
    QVERIFY(rig.play(record('e', 2, 8)).isEmpty());         // too short for any condition
    QCOMPARE(received.count(), 3);
    QVERIFY(rig.demo.journal().isEmpty());
}

KRS_TEST_MAIN(TstDemoProgram)
#include "tst_demoprogram.moc"
