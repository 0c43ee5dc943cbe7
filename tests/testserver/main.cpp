// krs_testserver: the project's test server as a program, for trying the client by hand
// against 127.0.0.1. It answers the key agreement and the login, starts the requested program
// with its first window and prints what it receives; with --update it offers a newer client and
// delivers it instead, with --demo it plays a program script and takes the files the client
// uploads (into --files, else a temporary folder), so that its "on upload" rules play. With --corpus it writes the records
// of program scripts one after the other into files, the seeds of the record path's fuzz target.
#include "demoscript.h"
#include "testrecords.h"
#include "testserver.h"
#include "testserverdemo.h"
#include "testserverfiles.h"
#include "testserverprograms.h"
#include "testserverupdate.h"

#include "service/updateservice.h"

#include "zwzeit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

// Each script's records in the order the script names them, the trigger of every rule empty.
int writeCorpus(const QString &folder, const QStringList &scripts)
{
    // The first script that fails ends the run with 2, and files already written for earlier
    // scripts stay. Without any script the loop does nothing and the result is 0.
    for (const QString &name : scripts) {
        QString error;
        const auto script = DemoScript::load(name, &error);
        if (!script) {
            QTextStream(stderr) << "cannot read " << name << ": " << error << '\n';
            return 2;
        }
        // The records of all rules are joined without separators. With the empty trigger, a field
        // that copies received text comes out empty, and the count of 1 makes "{count}" read as on
        // a first press.
        QByteArray records;
        for (const DemoScript::Rule &rule : script->rules()) {
            for (const DemoScript::Record &record : rule.records)
                records += DemoScript::build(record, QByteArray(), 1);
        }
        // Only the last suffix is dropped, so "a/demo.script" becomes "demo" in the folder. Two
        // scripts with the same base name write the same file and the later one wins. The folder
        // must already exist, as QFile creates none.
        QFile seed(folder + QLatin1Char('/') + QFileInfo(name).completeBaseName());
        if (!seed.open(QIODevice::WriteOnly) || seed.write(records) != records.size()) {
            QTextStream(stderr) << "cannot write " << seed.fileName() << '\n';
            return 2;
        }
    }
    return 0;
}

} // namespace

// The order matters: options are checked first, then the server gets its login data and helpers,
// and only then does it listen. The exit code is 2 for unusable options or files and 1 when the
// port cannot be opened.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("krs_testserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Test server for the krs client on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0: chosen by the system)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Accepted user name."),
                                        QStringLiteral("name"), QStringLiteral("tester"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Accepted password."),
                                            QStringLiteral("password"), QStringLiteral("geheim"));
    const QCommandLineOption resultOption(QStringLiteral("result"),
                                          QStringLiteral("Fixed login result (0 accept, 2 new password, else refuse)."),
                                          QStringLiteral("result"), QStringLiteral("-1"));
    const QCommandLineOption flagsOption(QStringLiteral("flags"),
                                         QStringLiteral("Group options: 0 plain, 1 zlib, 2 cipher, 3 both."),
                                         QStringLiteral("flags"), QStringLiteral("3"));
    const QCommandLineOption messageOption(QStringLiteral("message"),
                                           QStringLiteral("Send this f/3 message text before the login answer."),
                                           QStringLiteral("text"));
    const QCommandLineOption updateOption(QStringLiteral("update"),
                                          QStringLiteral("Offer this file as a newer client program at login."),
                                          QStringLiteral("file"));
    const QCommandLineOption corpusOption(QStringLiteral("corpus"),
                                          QStringLiteral("Writes the records of each script given as an "
                                                         "argument into a file of its name in this folder, "
                                                         "then ends."),
                                          QStringLiteral("folder"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Play the program of this script after the login."),
                                        QStringLiteral("script"));
    const QCommandLineOption filesOption(QStringLiteral("files"),
                                         QStringLiteral("The demonstration keeps the files the client uploads "
                                                        "in this folder (default: a temporary one)."),
                                         QStringLiteral("folder"));
    parser.addOptions(
        {portOption, userOption, passwordOption, resultOption, flagsOption, messageOption, updateOption, demoOption,
         filesOption, corpusOption});
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(app);
    // Corpus mode comes before the other checks and creates no server. The script names are the
    // positional arguments, so a wrong --port goes unnoticed here.
    if (parser.isSet(corpusOption))
        return writeCorpus(parser.value(corpusOption), parser.positionalArguments());

    // toUInt clears ok for text and negative numbers, and the range check rejects 65536, which the
    // later cast to quint16 would turn into 0, a port chosen by the system.
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        QTextStream(stderr) << "invalid port: " << parser.value(portOption) << '\n';
        return 2;
    }
    // The value is a pair of bits, 1 for zlib and 2 for the cipher, so 3 is both and nothing above
    // it is accepted.
    const int flags = parser.value(flagsOption).toInt(&ok);
    if (!ok || flags < 0 || flags > 3) {
        QTextStream(stderr) << "invalid flags: " << parser.value(flagsOption) << '\n';
        return 2;
    }

    // Declared before the helpers that are built on it, so it is destroyed after them.
    TestServer server;
    server.login().user = parser.value(userOption).toUtf8();
    server.login().password = parser.value(passwordOption).toUtf8();
    server.login().result = parser.value(resultOption).toInt();
    server.login().flags = quint8(flags);
    // This handler takes the login record a/2, so it has to call answerLogin itself after sending
    // the message, or the login would get no answer. The text is captured by value because it ends
    // with this block, long before a client connects.
    if (parser.isSet(messageOption)) {
        const QByteArray text = parser.value(messageOption).toUtf8();
        server.setHandler('a', 2, [&server, text](TestServerSession &session, const QByteArray &record) {
            session.sendRecord(TestRecords::message(2, 1, "krs_testserver", text));
            server.answerLogin(session, record);
        });
    }
    // Held outside the blocks that fill them, so that the helpers live until the event loop ends.
    std::unique_ptr<TestServerUpdate> update;
    std::unique_ptr<TestServerPrograms> programs;
    // The plain start programs are left out when an update or a script is to answer instead.
    if (!parser.isSet(updateOption) && !parser.isSet(demoOption))
        programs = std::make_unique<TestServerPrograms>(server);
    if (parser.isSet(updateOption)) {
        QFile program(parser.value(updateOption));
        if (!program.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read the update program: " << program.fileName() << '\n';
            return 2;
        }
        const QByteArray content = program.readAll();
        update = std::make_unique<TestServerUpdate>(server);
        // The offer carries the current time in minutes and the size of the same bytes that
        // writeFile gets below. Both must come from one read of the file, or the announced length
        // could differ from what is delivered.
        update->offer(quint32(zwzeitNowMinutes(nullptr)), quint32(content.size()));
        update->writeFile(QStringLiteral("krs"), content);
        // The Qt version and build type are those this server was built with; the offered file is
        // not examined for them.
        update->writeProperties(QT_VERSION_STR, UpdateService::clientBuildType().toLatin1(), "krs");
    }
    std::unique_ptr<TestServerDemo> demo;
    if (parser.isSet(demoOption)) {
        QString error;
        const auto script = DemoScript::load(parser.value(demoOption), &error);
        if (!script) {
            QTextStream(stderr) << "cannot play the demonstration: " << error << '\n';
            return 2;
        }
        demo = std::make_unique<TestServerDemo>(server, *script);
    }
    // Without a folder of their own, uploads go into one that goes with the server.
    QTemporaryDir uploads;
    // Declared after the temporary folder, so it is destroyed before that folder is removed.
    std::unique_ptr<TestServerFiles> files;
    // Uploads are set up only for a demonstration; --files without --demo has no effect.
    if (demo) {
        const QString folder = parser.isSet(filesOption) ? parser.value(filesOption) : uploads.path();
        // The path is empty when the temporary folder could not be created or --files was given an
        // empty value. mkpath creates missing parent folders and also succeeds when the folder
        // exists.
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            QTextStream(stderr) << "cannot use the upload folder: " << folder << '\n';
            return 2;
        }
        files = std::make_unique<TestServerFiles>(server, folder);
        demo->takeUploads(*files);
        QTextStream(stdout) << "uploads go into " << QDir(folder).absolutePath() << Qt::endl;
    }
    // Connected before listening, so the first record is printed too. Qt::endl flushes each line,
    // which keeps the output current even when it goes to a pipe.
    QObject::connect(&server, &TestServer::recordReceived, [](char group, int number, const QByteArray &record) {
        QTextStream(stdout) << "received " << group << '/' << number << " (" << record.size() << " bytes)"
                            << Qt::endl;
    });
    if (!server.listen(quint16(port))) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    // With --port 0 the system picks the port, so the server is asked for the real number instead
    // of printing the option.
    QTextStream(stdout) << "krs_testserver listening on 127.0.0.1:" << server.port() << Qt::endl;
    return app.exec();
}
