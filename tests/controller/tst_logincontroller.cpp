/*
 * Drives LoginController through its form with no server and no visible window. Fixture wires a
 * controller to settings in a temporary folder, to a FakeLoginService that notes each request, and
 * to a RecordingPage that copies each record sent to the form. A test types into fields and
 * presses buttons by sending page events, then looks at the noted requests, the records or the
 * settings. The service does not answer by itself: the test emits loginResult, errorOccurred or
 * broadcastReady when the answer is due. Settings must be prepared before the controller is made,
 * and the form must be built before input is sent.
 */
#include "krstest.h"

#include "controller/logincontroller.h"
#include "controller/loginserviceinterface.h"
#include "controller/startarguments.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/storedpassword.h"
#include "service/twofishservice.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gbild.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/lists/loginlistview.h"
#include "view/windows/interactivedialog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>

// Stands in for the application controller: keeps every request the login page makes.
class FakeLoginService : public QObject, public LoginServiceInterface
{
    Q_OBJECT

public:
    // The overload that was called decides the kind: four arguments are a login, five a password
    // change, three a reset. Values the overload does not take stay empty.
    struct Request
    {
        QString kind;
        Host host;
        QString user;
        QString password;
        QString newPassword;
        QString domain;
    };

    void login(const Host &host, const QString &user, const QString &password,
               const QString &domain) override
    {
        requests.append({QStringLiteral("login"), host, user, password, QString(), domain});
    }
    void login(const Host &host, const QString &user, const QString &password,
               const QString &newPassword, const QString &domain) override
    {
        requests.append({QStringLiteral("change"), host, user, password, newPassword, domain});
    }
    void login(const Host &host, const QString &user, const QString &domain) override
    {
        requests.append({QStringLiteral("reset"), host, user, QString(), QString(), domain});
    }
    // Only notes the port. The controller sees no servers until a test emits broadcastReady.
    void sendBroadcast(quint16 port) override { broadcasts.append(port); }
    // The fake carries the answer signals itself, so a test can emit them straight from the
    // service object.
    QObject *loginSignals() override { return this; }

    QList<Request> requests;
    QList<quint16> broadcasts;

signals:
    void loginResult(const InteractionModel &model);
    void errorOccurred();
    void broadcastReady(const QList<Host> &hosts);
};

// The login page, keeping a copy of every record the controller hands it.
class RecordingPage : public FrameWidget
{
public:
    // Has no context, unlike the FrameWidget pages some tests use when they look at drawn
    // elements.
    RecordingPage() : FrameWidget(0, 0, nullptr, 1) {}

    bool processIncomingData(ZWQobject *package, QString &errMessage) override
    {
        // The bytes are copied before the base class handles the record, so the list shows what
        // the controller sent. The record is still passed on, which keeps fieldText(),
        // buttonState() and focus() up to date.
        records.append(QByteArray(package->getPackage(), package->recordSize()));
        return FrameWidget::processIncomingData(package, errMessage);
    }

    QList<QByteArray> records;
};

class TstLoginController : public QObject
{
    Q_OBJECT

private slots:
    void formRecords();
    void buttonImagesFromIconCache();
    void builtInLogo();
    void focusKeepsTheShownText();
    void loginSwitches_data();
    void loginSwitches();
    void switchesShapeTheForm_data();
    void switchesShapeTheForm();
    void loginFromTypedInput();
    void keyboardStartsInTheFirstMissingField_data();
    void keyboardStartsInTheFirstMissingField();
    void refusedLoginShowsTheMessage();
    void missingInput_data();
    void missingInput();
    void profilesFromSettings();
    void profileListSelectsAProfile();
    void discoveryFillsTheServerList();
    void discoveryAppliesThePreselection_data();
    void discoveryAppliesThePreselection();
    void passwordChange();
    void savedPasswordRoundTrip();
    void savedPasswordNotSentToAnotherHost();
    void passwordSavedUnderTheNameKeyGoesToItsProfilesServer();
    void savingSwitchedOffEmptiesTheStoredPassword();
    void changedPasswordIsTheOneSaved();
    void automaticLoginWithSavedPassword_data();
    void automaticLoginWithSavedPassword();
};

namespace {

// Copies the bytes out because a value may lie at an address not aligned for its type. The offset
// plus the size of T must stay inside the record.
template <typename T>
T at(const QByteArray &record, int offset)
{
    T value{};
    std::memcpy(&value, record.constData() + offset, sizeof value);
    return value;
}

// Names the kind of a record by the letter at offset 4 and the number at offset 5, such as "g/12".
QString groupOf(const QByteArray &record)
{
    return QStringLiteral("%1/%2").arg(QLatin1Char(record.at(4))).arg(int(quint8(record.at(5))));
}

class Fixture
{
public:
    // The order matters: prepare fills the settings before the controller exists, because the
    // command line profile and its stored password are ready as soon as the controller is
    // constructed. The first argument stands for the program name, so switches start at the
    // second.
    explicit Fixture(const QStringList &switches = {},
                     const std::function<void(QSettings &)> &prepare = {})
        : arguments(QStringList{QStringLiteral("krs")} + switches)
    {
        auto *settings = new QSettings(folder.path() + QStringLiteral("/krs.conf"),
                                       QSettings::IniFormat); // owned by the context
        settings->setValue(QStringLiteral("SYSTEM/english"), true);
        if (prepare)
            prepare(*settings);
        // Puts the prepared values on disk, where some tests later read the file directly.
        settings->sync();
        auto *logger = new Logger(settings, LoggingWorker::KeepStandardError); // owned by the context
        context = std::make_unique<GlobalContext>(&arguments, settings, logger);
        controller = std::make_unique<LoginController>(context.get(), &service);
        controller->setLoginWidget(&page);
    }

    QSettings *settings() const { return context->getSettings(); }
    void build() { controller->buildLoginForm(); }
    // Field numbers as the tests use them: 1 profile name, 2 server, 3 port, 4 domain, 5 user, 6
    // password, 7 and 8 the new password and its repetition. The kind matters, since some fields
    // react to each change and others only to a commit.
    void type(int field, const QString &text, FrameWidget::FieldEventKind kind = FrameWidget::InputCommitted)
    {
        page.sendFieldEvent(field, kind, text);
    }
    // Button 1 logs in, 2 asks for a reset, 3 sends the password change and 4 cancels it.
    void press(int button) { page.sendButtonEvent(button); }
    // The content records (g/12) sent for a field, in order.
    QList<QByteArray> textsFor(int field) const
    {
        QList<QByteArray> result;
        for (const QByteArray &record : page.records)
            if (groupOf(record) == QLatin1String("g/12") && at<qint32>(record, 20) == field)
                result.append(record);
        return result;
    }
    // The states (g/3) sent for a button, in order.
    QList<int> statesOf(int button) const
    {
        QList<int> result;
        // The same state may be sent repeatedly, so tests look at the first or last entry. In them
        // 0 is usable, 3 blocked, 4 hidden, and 10 moves the keyboard to the button.
        for (const QByteArray &record : page.records)
            if (groupOf(record) == QLatin1String("g/3") && at<qint32>(record, 20) == button)
                result.append(quint8(record.at(8)));
        return result;
    }

    // Members are destroyed from the bottom up: the controller goes first, while the page, the
    // service and the context it was given still exist, and the folder goes last. Keep this order
    // when adding one.
    QTemporaryDir folder;
    StartArguments arguments;
    std::unique_ptr<GlobalContext> context;
    FakeLoginService service;
    RecordingPage page;
    std::unique_ptr<LoginController> controller;
};

// Builds the server's answer. The operation code decides what the controller does; the tests pass
// Error with a refusal and Warning with a demand for a new password.
InteractionModel status(int opCode, int type = krsGlobals::Status)
{
    InteractionModel model(QStringLiteral("Login"), QStringLiteral("result"), type);
    model.setStatus(opCode, QString(), QStringLiteral("Login"), QStringLiteral("result"));
    model.setText(QStringLiteral("result"), type);
    return model;
}

// The group is a text, so a test can also write one that is no number. No password is written
// here; tests that need one add LastLoginDate and, where it matters, LastLoginHost.
void prepareProfile(QSettings &settings, const QString &group, const QString &name,
                    const QString &host, int port, const QString &user, bool savePass = false)
{
    const QString prefix = QStringLiteral("PROFILES/") + group;
    settings.setValue(prefix + "/Name", name);
    settings.setValue(prefix + "/Host", host);
    settings.setValue(prefix + "/Port", port);
    settings.setValue(prefix + "/Username", user);
    settings.setValue(prefix + "/Domain", QStringLiteral("dom-") + name);
    settings.setValue(prefix + "/savePass", savePass);
    settings.setValue(prefix + "/Timeout", 4321);
}

} // namespace

void TstLoginController::buttonImagesFromIconCache()
{
    Fixture f;
    // The button pictures come from the icon container, so the models are loaded before the form
    // is built.
    f.context->loadModels();
    QVERIFY(f.context->getIconContainer());
    f.build();
    for (int button = 1; button <= 4; ++button) {
        const QImage image = f.page.buttonImage(button);
        QVERIFY2(!image.isNull(), qPrintable(QString::number(button)));
        QCOMPARE(image.size(), QSize(64, 64));
    }
    // Each button shows its own picture.
    QVERIFY(f.page.buttonImage(1) != f.page.buttonImage(2));
    QVERIFY(f.page.buttonImage(3) != f.page.buttonImage(4));
    // The drawn buttons of a page that draws carry it too: they are made anew from the record's
    // bytes, which hold no picture, and showed an empty room beside their captions.
    FrameWidget drawing(0, 0, f.context.get(), 1);
    f.controller->setLoginWidget(&drawing);
    f.build();
    for (int button = 1; button <= 4; ++button) {
        // Button 1 sits in layout 21 and the others in layout 20, the order formRecords() checks.
        GLayout *layout = drawing.layoutElement(button == 1 ? 21 : 20);
        QVERIFY(layout);
        const auto *drawn = dynamic_cast<const GKnopf *>(layout->findElement(FrameWidget::ButtonElement, button));
        QVERIFY2(drawn, qPrintable(QString::number(button)));
        QVERIFY2(!drawn->image().isNull(), qPrintable(QString::number(button)));
        QCOMPARE(drawn->image(), drawing.buttonImage(button));
    }
    // drawing is destroyed before the fixture, so the controller gets the fixture's page back and
    // is not left with a page that is gone.
    f.controller->setLoginWidget(&f.page);
}

// The focus sent to a field leaves the text the person sees in it, which is what the login sends.
void TstLoginController::focusKeepsTheShownText()
{
    Fixture f;
    FrameWidget drawing(0, 0, f.context.get(), 1);
    f.controller->setLoginWidget(&drawing);
    f.build();
    drawing.sendFieldEvent(2, FrameWidget::InputCommitted, QStringLiteral("srv"));
    drawing.sendFieldEvent(5, FrameWidget::InputCommitted, QStringLiteral("hans"));
    drawing.sendFieldEvent(6, FrameWidget::InputCommitted, QStringLiteral("alt"));
    // Server, user and password are filled in, so the login goes out and the demand for a new
    // password below answers it.
    drawing.sendButtonEvent(1);
    emit f.service.loginResult(status(krsGlobals::PasswordChangeRequired, krsGlobals::Warning));
    QVERIFY(f.controller->isPasswordChangeMode());
    // A commit in the password field moves the focus to the port.
    drawing.sendFieldEvent(6, FrameWidget::InputCommitted, QStringLiteral("alt"));
    GLayout *fields = drawing.layoutElement(12);
    QVERIFY(fields);
    const auto *port = dynamic_cast<const GFeld *>(fields->findElement(FrameWidget::FieldElement, 3));
    QVERIFY(port);
    // Compares the drawn field with the controller's own content. If the focus record emptied only
    // one of them, the person would see one port and the login would use another.
    QCOMPARE(port->inputText(), QStringLiteral("8800"));
    QCOMPARE(f.controller->fieldContent(3), QStringLiteral("8800"));
    f.controller->setLoginWidget(&f.page);
}

// Without a picture of its own beside the program the page shows the built-in logo.
void TstLoginController::builtInLogo()
{
    // Such a file would take the place of the built-in picture and make the checks below
    // meaningless.
    QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/krs.png")));
    Fixture f;
    FrameWidget drawing(0, 0, f.context.get(), 1);
    f.controller->setLoginWidget(&drawing);
    f.build();
    GLayout *row = drawing.layoutElement(10);
    QVERIFY(row);
    const auto *logo = dynamic_cast<const GBild *>(row->findElement(FrameWidget::ImageElement, 0));
    QVERIFY(logo);
    const QImage image = logo->image();
    QCOMPARE(image.size(), QSize(256, 256));
    // Every eighth pixel in both directions gives 32 * 32 = 1024 samples. More than 100 must not
    // be fully transparent, which tells a drawn logo from an empty image of the right size.
    int drawn = 0;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    QVERIFY2(drawn > 100, qPrintable(QString::number(drawn)));
    f.controller->setLoginWidget(&f.page);
}

void TstLoginController::formRecords()
{
    Fixture f;
    f.build();
    QStringList kinds;
    for (const QByteArray &record : f.page.records) {
        const QString group = groupOf(record);
        if (group == QLatin1String("g/9"))
            kinds << QStringLiteral("L%1").arg(at<qint32>(record, 32));
        else if (group == QLatin1String("g/11"))
            kinds << QStringLiteral("F%1").arg(at<qint32>(record, 216));
        else if (group == QLatin1String("g/2"))
            kinds << QStringLiteral("B%1").arg(at<qint32>(record, 48));
        else if (group == QLatin1String("g/15"))
            kinds << QStringLiteral("I");
        else if (group == QLatin1String("g/3"))
            kinds << QStringLiteral("S%1=%2").arg(at<qint32>(record, 20)).arg(int(quint8(record.at(8))));
        // Enough for the part that is compared; the records that follow, with contents and focus,
        // are left to other tests.
        if (kinds.size() == 23)
            break;
    }
    // The fixed list has 21 entries. What was collected beyond them, at most two more, is appended
    // to the expectation from the list itself and so cannot fail. B4 is followed by its state 4,
    // because cancelling has no use before a password change, and B1 by 3, because no password has
    // been entered.
    QCOMPARE(kinds, (QStringList{"L1", "L10", "I", "L11", "L12", "F1", "F2", "F3", "F4", "F5", "F6",
                                 "F7", "F8", "L20", "B3", "B2", "B4", "S4=4", "L21", "B1", "S1=3"}
                     .mid(0, 21) + kinds.mid(21)));
    // Values the page's layout reads.
    const QByteArray layout12 = f.page.records.at(4);
    QCOMPARE(int(layout12.at(8)), 2);
    QCOMPARE(int(layout12.at(9)), 3);
    QCOMPARE(int(quint8(layout12.at(11))), 0x20);
    QCOMPARE(int(layout12.at(18)), 15);
    QCOMPARE(int(layout12.at(19)), 20);
    QCOMPARE(int(layout12.at(27)), 2);
    QCOMPARE(at<qint32>(layout12, 56), 11);
    const QByteArray image = f.page.records.at(2);
    // The image names layout 10 as its place, where builtInLogo() looks for it.
    QCOMPARE(at<qint32>(image, 48), 10);
    QCOMPARE(at<double>(image, 80), 20.0);
    const QByteArray button1 = f.page.records.at(19);
    QCOMPARE(int(button1.at(20)), 38);
    QCOMPARE(int(button1.at(27)), 9);
    QCOMPARE(int(button1.at(14)), 11);
    QCOMPARE(f.page.buttonCaption(1), f.context->tr(2));
    const QByteArray field6 = f.page.records.at(10);
    QCOMPARE(int(field6.at(204)), int('X'));
    QCOMPARE(int(field6.at(22)), 20);
    QCOMPARE(int(field6.at(9)), 4);
    QCOMPARE(int(field6.at(12)), 4);
    // Without switches and profiles field 3 shows the default port, and discovery starts.
    QCOMPARE(f.page.fieldText(3, 12), QStringLiteral("8800"));
    // Without the switch -bp discovery is started with port 0; discoveryFillsTheServerList() shows
    // the same call with a port given.
    QCOMPARE(f.service.broadcasts, QList<quint16>{0});
}

void TstLoginController::loginSwitches_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("savePass");
    // Whether the password already in the settings survives. This is not the same as savePass: a
    // plain user name leaves the stored password in the file without taking it into the profile.
    QTest::addColumn<bool>("passwordKept");

    QTest::newRow("server and port") << QStringList{"-r=srv:9000"} << "srv" << 9000 << "" << "" << false << true;
    QTest::newRow("v wins over the port of r") << QStringList{"-r=srv:9000", "-v=7000"} << "srv" << 7000 << "" << "" << false << true;
    QTest::newRow("v without r") << QStringList{"-v=7000"} << "" << 0 << "" << "" << false << true;
    // The third part of -b has three cases: a star takes the stored password over, an empty part
    // removes it from the settings, and a missing part leaves it there untouched.
    QTest::newRow("user, domain, saving on") << QStringList{"-b=hans/firma/*"} << "" << 0 << "hans" << "firma" << true << true;
    // The switch parser splits at dashes: "-b=hans/firma/-" arrives as "hans/firma/".
    QTest::newRow("saving off") << QStringList{"-b=hans/firma/-"} << "" << 0 << "hans" << "firma" << false << false;
    QTest::newRow("user only") << QStringList{"-b=hans"} << "" << 0 << "hans" << "" << false << true;
}

void TstLoginController::loginSwitches()
{
    QFETCH(QStringList, switches);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, domain);
    QFETCH(bool, savePass);
    QFETCH(bool, passwordKept);

    // The value only has to be non-empty, since the test looks at its presence and not at its
    // content.
    Fixture f(switches, [](QSettings &s) { s.setValue("USER/LastLoginDate", QByteArray("c3RvcmVk")); });
    const ProfileData &cl = f.controller->commandLineProfile();
    // Number -1 keeps the command line profile apart from entries of the settings, whose numbers
    // start at 0. Its name is the host, as a switch gives no name.
    QCOMPARE(cl.number(), -1);
    QCOMPARE(cl.hostName(), host);
    QCOMPARE(cl.name(), host);
    QCOMPARE(int(cl.port()), port);
    QCOMPARE(cl.userName(), user);
    QCOMPARE(cl.domain(), domain);
    QCOMPARE(cl.savePass(), savePass);
    QCOMPARE(cl.storedPassword().isEmpty(), !savePass);
    QCOMPARE(f.settings()->value("USER/LastLoginDate").toByteArray().isEmpty(), !passwordKept);
}

void TstLoginController::switchesShapeTheForm_data()
{
    QTest::addColumn<QStringList>("switches");
    // Per field 1 to 4: 'h' hidden, 'r' read-only (byte 12 1 or 2), 's' selection button, '-'.
    QTest::addColumn<QString>("shape");

    // Without switches the profile name is already read-only and the server has its selection
    // button. -nb locks the first three fields, -np hides the profile name, both together hide all
    // three, and -nd hides the domain.
    QTest::newRow("none") << QStringList() << "rs--";
    QTest::newRow("np") << QStringList{"-np"} << "hs--";
    QTest::newRow("nb") << QStringList{"-nb"} << "rrr-";
    QTest::newRow("nb np") << QStringList{"-nb", "-np"} << "hhh-";
    QTest::newRow("nd") << QStringList{"-nd"} << "rs-h";
}

void TstLoginController::switchesShapeTheForm()
{
    QFETCH(QStringList, switches);
    QFETCH(QString, shape);

    Fixture f(switches);
    f.build();
    QString result;
    for (int n = 1; n <= 4; ++n) {
        // The record of field n follows layout 12 at index 4, so field 1 is at 5 and field 4 at 8.
        // The next line makes sure the right record was picked.
        const QByteArray record = f.page.records.at(4 + n);
        QCOMPARE(at<qint32>(record, 216), n);
        // Tested first, so a field that is both hidden and read-only counts as hidden.
        if (record.at(23) == 1)
            result += 'h';
        else if (record.at(12) == 1 || record.at(12) == 2)
            result += 'r';
        else if (quint8(record.at(10)) == 0x20)
            result += 's';
        else
            result += '-';
    }
    QCOMPARE(result, shape);
}

void TstLoginController::keyboardStartsInTheFirstMissingField_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<int>("field");

    // The keyboard goes to the first gap in the order server, user, password. With all but the
    // password known it lands in 6.
    QTest::newRow("nothing known") << QStringList{} << 2;
    QTest::newRow("server known") << QStringList{"-r=127.0.0.1:9000"} << 5;
    QTest::newRow("server and user known") << QStringList{"-r=127.0.0.1:9000", "-b=tester"} << 6;
}

void TstLoginController::keyboardStartsInTheFirstMissingField()
{
    QFETCH(QStringList, switches);
    QFETCH(int, field);

    Fixture f(switches);
    f.build();
    QCOMPARE(f.page.focus().evsub, field);
    // In each of the rows the password is still missing, so the login button is blocked whatever
    // the switches supplied.
    QCOMPARE(f.statesOf(1).last(), 3);
    f.type(2, "127.0.0.1:9000", FrameWidget::InputChanged);
    f.type(5, "hans");
    // A password entered with Return hands the keyboard to the login button.
    f.type(6, "geheim");
    QCOMPARE(f.statesOf(1).last(), 10);
}

void TstLoginController::loginFromTypedInput()
{
    Fixture f;
    f.build();
    QSignalSpy success(f.controller.get(), &LoginController::loginSuccsses);
    f.type(2, "127.0.0.1:9000", FrameWidget::InputChanged);
    f.type(3, "9000");
    f.type(5, "hans");
    f.type(4, "firma");
    // Server, port, user and domain are not enough: the button stays blocked until the password is
    // committed.
    QCOMPARE(f.statesOf(1).last(), 3);
    f.type(6, "geheim");
    QCOMPARE(f.statesOf(1).last(), 10); // usable, then the focus
    f.press(1);
    QCOMPARE(f.service.requests.size(), 1);
    const auto request = f.service.requests.at(0);
    QCOMPARE(request.kind, QStringLiteral("login"));
    QCOMPARE(request.host.name(), QStringLiteral("127.0.0.1"));
    QCOMPARE(request.host.getPort(), quint16(9000));
    // The program name used when no -c switch gives another one.
    QCOMPARE(request.host.program(), QStringLiteral("mirn"));
    QCOMPARE(request.user, QStringLiteral("hans"));
    QCOMPARE(request.password, QStringLiteral("geheim"));
    QCOMPARE(request.domain, QStringLiteral("firma"));
    QVERIFY(f.controller->isLoginRunning());
    // While the answer is pending the button is blocked, so a second press cannot start another
    // login.
    QCOMPARE(f.statesOf(1).last(), 3);
    emit f.service.loginResult(status(krsGlobals::LoginSuccess));
    QCOMPARE(success.count(), 1);
    QVERIFY(!f.controller->isLoginRunning());
    QCOMPARE(f.controller->fieldContent(6), QString());
    // The emptied credentials reach the page.
    QCOMPARE(krsGlobals::readTextField(f.textsFor(6).last().constData() + 280, 2048), QString());
    // Field 5's content went out twice (filled, emptied); the other records only moved the focus.
    int contents = 0;
    for (const QByteArray &record : f.textsFor(5))
        contents += record.at(8) != 2 ? 1 : 0;
    QCOMPARE(contents, 2);
}

void TstLoginController::refusedLoginShowsTheMessage()
{
    Fixture f;
    f.build();
    f.type(2, "127.0.0.1");
    f.type(5, "hans");
    f.type(6, "falsch");
    f.press(1);
    // Made after the press, so it counts only messages that come from the answer.
    QSignalSpy messages(f.controller.get(), &LoginController::showMessage);
    emit f.service.loginResult(status(krsGlobals::LoginFailure, krsGlobals::Error));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).value<InteractionModel>().opCode(), int(krsGlobals::LoginFailure));
    QVERIFY(!f.controller->isLoginRunning());
    // The input stays for a second try.
    QCOMPARE(f.controller->fieldContent(5), QStringLiteral("hans"));
    QCOMPARE(f.controller->fieldContent(6), QStringLiteral("falsch"));
    // Any state but blocked will do: the button has to be usable again for the second press below.
    QVERIFY(f.statesOf(1).last() != 3);
    // A connection error only releases the form.
    f.press(1);
    emit f.service.errorOccurred();
    QVERIFY(!f.controller->isLoginRunning());
}

void TstLoginController::missingInput_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("button");
    // The number of the translated text expected as message title: 46 when the server is missing,
    // 47 when the user or the password is.
    QTest::addColumn<int>("text");
    // 0 means the row does not check the focus; the reset row must lead to the user name, field 5.
    QTest::addColumn<int>("focusField");

    QTest::newRow("login without server") << "" << "hans" << "x" << 1 << 46 << 0;
    QTest::newRow("login without password") << "srv" << "hans" << "" << 1 << 47 << 0;
    QTest::newRow("login without user") << "srv" << "" << "x" << 1 << 47 << 0;
    QTest::newRow("reset without user") << "srv" << "" << "" << 2 << 47 << 5;
}

void TstLoginController::missingInput()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, button);
    QFETCH(int, text);
    QFETCH(int, focusField);

    // No profile 5 is written, so the remembered choice has no entry that could fill in the
    // missing value.
    Fixture f({}, [](QSettings &s) { s.setValue("USER/LastSelectedProfile", 5); });
    f.build();
    f.type(2, server);
    f.type(5, user);
    f.type(6, password);
    QSignalSpy messages(f.controller.get(), &LoginController::showMessage);
    f.press(button);
    // The input is checked before the service is called, so exactly one message appears and no
    // request goes out.
    QVERIFY(f.service.requests.isEmpty());
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).value<InteractionModel>().title(), f.context->tr(text));
    if (focusField)
        QCOMPARE(f.page.focus().evsub, focusField);
}

void TstLoginController::profilesFromSettings()
{
    Fixture f({}, [](QSettings &s) {
        prepareProfile(s, "0", "null", "host0", 7000, "user0");
        prepareProfile(s, "3", "drei", "host3", 7003, "user3");
        // Not a number: it must not overwrite profile 0.
        prepareProfile(s, "abc", "kaputt", "hostx", 1, "userx");
        s.setValue("USER/LastSelectedProfile", 3);
    });
    f.build();
    // Number 0 is a valid profile. QString::toInt() also gives 0 for a text that is no number, so
    // the controller has to tell the two apart or "kaputt" would replace "null".
    QCOMPARE(f.controller->profiles().keys(), (QList<int>{0, 3}));
    QCOMPARE(f.controller->profiles().value(0).name(), QStringLiteral("null"));
    QCOMPARE(f.page.fieldText(1, 12), QStringLiteral("drei"));
    QCOMPARE(f.page.fieldText(2, 12), QStringLiteral("host3"));
    QCOMPARE(f.page.fieldText(3, 12), QStringLiteral("7003"));
    QCOMPARE(f.page.fieldText(5, 12), QStringLiteral("user3"));
    QCOMPARE(f.page.fieldText(4, 12), QStringLiteral("dom-drei"));
    // The key of fields 1 to 3 is the entry's number.
    QCOMPARE(krsGlobals::readTextField(f.textsFor(2).last().constData() + 24, 256), QStringLiteral("3"));
    f.type(6, "pw");
    f.press(1);
    QCOMPARE(f.service.requests.size(), 1);
    // The timeout is not shown in the form, so it can only come from the chosen profile.
    QCOMPARE(f.service.requests.at(0).host.timeout(), 4321);
}

void TstLoginController::profileListSelectsAProfile()
{
    Fixture f({}, [](QSettings &s) {
        prepareProfile(s, "1", "eins", "host1", 7001, "user1");
        prepareProfile(s, "2", "zwei", "host2", 7002, "user2");
        s.setValue("USER/LastSelectedProfile", 1);
    });
    f.build();
    // Using the selection button of field 1 opens the list of profiles; the same event for field 2
    // opens the server list.
    f.type(1, QString(), FrameWidget::SelectionButtonUsed);
    InteractiveDialog *dialog = f.controller->profileListDialog();
    QVERIFY(dialog);
    auto *view = dynamic_cast<LoginListView *>(dialog->content());
    QVERIFY(view);
    QCOMPARE(view->rowIds(), (QList<qint32>{1, 2}));
    // The list opens on the profile that was chosen last.
    QCOMPARE(view->currentRowId(), 1);
    QCOMPARE(view->model()->index(1, 1).data().toString(), QStringLiteral("host2"));
    // The same column twice reverses the order; another column starts ascending.
    bcallTyp click;
    click.bytes[36] = 1;
    view->processHeaderElementTriggered(1, click);
    QCOMPARE(view->rowIds(), (QList<qint32>{1, 2}));
    view->processHeaderElementTriggered(1, click);
    QCOMPARE(view->rowIds(), (QList<qint32>{2, 1}));
    view->processHeaderElementTriggered(2, click);
    QCOMPARE(view->rowIds(), (QList<qint32>{1, 2}));
    // The second click on column 2 turns the order round again, so profile 2 stands first and the
    // move below lands on it.
    view->processHeaderElementTriggered(2, click);
    // Choosing row 2 fills the form, remembers the choice and closes the list.
    QVERIFY(view->moveToFirst(ItemViewFocusInterface::WholeView));
    QCOMPARE(view->currentRowId(), 2);
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(f.page.fieldText(1, 12), QStringLiteral("zwei"));
    QCOMPARE(f.page.fieldText(2, 12), QStringLiteral("host2"));
    QCOMPARE(f.settings()->value("USER/LastSelectedProfile").toInt(), 2);
    // The list may close only once events are processed, so the check is repeated until it holds
    // or the time is up.
    QTRY_VERIFY(!f.controller->profileListDialog());
}

void TstLoginController::discoveryFillsTheServerList()
{
    Fixture f({"-bp=4711"});
    f.build();
    QCOMPARE(f.service.broadcasts, QList<quint16>{4711});
    const QList<Host> hosts{Host("alpha", 8800, 10000, "10.0.0.1"), Host("beta", 8801, 10000, "10.0.0.2")};
    emit f.service.broadcastReady(hosts);
    QCOMPARE(f.page.fieldText(2, 12), QStringLiteral("10.0.0.1:8800 ( alpha )"));
    // Servers found by discovery share the profile map and are numbered from 21 in the order of
    // the answer: alpha is 21, beta 22.
    QCOMPARE(f.controller->profiles().keys(), (QList<int>{21, 22}));
    f.type(2, QString(), FrameWidget::SelectionButtonUsed);
    auto *view = dynamic_cast<LoginListView *>(f.controller->serverListDialog()->content());
    QVERIFY(view);
    QCOMPARE(view->rowIds(), (QList<qint32>{21, 22}));
    QCOMPARE(view->model()->index(1, 1).data().toString(), QStringLiteral("10.0.0.2"));
    QCOMPARE(int(view->listRecord().value<quint8>(10173)), 2);
    // Button 1 asks again; the answer refills the open list; button 0 closes it.
    const auto listButton = [&f](qint32 index) {
        bcallTyp event;
        event.setHeader(368, 'e', 2);
        std::memcpy(event.bytes + 8, &LoginController::ServerListWindow, 4);
        std::memcpy(event.bytes + 12, &index, 4);
        event.bytes[16] = 7;
        event.bytes[18] = 10;
        emit f.controller->serverListDialog()->sendEvent(event);
    };
    listButton(1);
    QCOMPARE(f.service.broadcasts.size(), 2);
    // An answer with beta alone overwrites entry 21 and leaves 22 from the first answer, so both
    // rows now read beta. The open list shows this without being opened again.
    emit f.service.broadcastReady({hosts.at(1)});
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("beta"));
    QCOMPARE(view->model()->index(1, 0).data().toString(), QStringLiteral("beta"));
    listButton(0);
    QTRY_VERIFY(!f.controller->serverListDialog());
}

void TstLoginController::discoveryAppliesThePreselection_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("server");
    QTest::newRow("none chosen: the default profile") << -1 << "drei" << "host3";
    QTest::newRow("a chosen profile wins over the default") << 1 << "eins" << "host1";
    // Number 7 belongs to no entry, yet it counts as a choice. The default profile 3 is therefore
    // passed over and the first server found, entry 21, fills the form without a profile name.
    QTest::newRow("a chosen one gone: the first server") << 7 << "" << "10.0.0.1:8800 ( alpha )";
}

// The answer of discovery fills the form from the chosen entry; the default profile counts only
// while none is chosen.
void TstLoginController::discoveryAppliesThePreselection()
{
    QFETCH(int, selected);
    QFETCH(QString, name);
    QFETCH(QString, server);
    Fixture f({}, [selected](QSettings &s) {
        prepareProfile(s, "1", "eins", "host1", 7001, "user1");
        prepareProfile(s, "3", "drei", "host3", 7003, "user3");
        s.setValue("PROFILES/3/Default", true);
        s.setValue("USER/LastSelectedProfile", selected);
    });
    f.build();
    // One host is enough, as only the last row falls back on it; in the others a profile has to
    // win over it.
    emit f.service.broadcastReady({Host("alpha", 8800, 10000, "10.0.0.1")});
    QCOMPARE(f.page.fieldText(1, 12), name);
    QCOMPARE(f.page.fieldText(2, 12), server);
}

void TstLoginController::passwordChange()
{
    Fixture f;
    f.build();
    f.type(2, "srv");
    f.type(5, "hans");
    f.type(6, "alt");
    f.press(1);
    // Drops the records of the login, so that first() below gives the state sent for the password
    // change.
    f.page.records.clear();
    emit f.service.loginResult(status(krsGlobals::PasswordChangeRequired, krsGlobals::Warning));
    QVERIFY(f.controller->isPasswordChangeMode());
    // The form changes over: cancel becomes usable, reset and login are hidden, and the change
    // button appears blocked until the new password stands in both fields.
    QCOMPARE(f.statesOf(4).first(), 0);
    QCOMPARE(f.statesOf(2).first(), 4);
    QCOMPARE(f.statesOf(1).first(), 4);
    QCOMPARE(f.statesOf(3).first(), 3);
    QVERIFY(!f.page.isFieldHidden(7, 12));
    QVERIFY(!f.page.isFieldHidden(8, 12));
    QCOMPARE(f.page.focus().evsub, 7);
    // A commit in field 6 sends the focus to field 3, which keeps the port it shows.
    f.type(6, "alt");
    QCOMPARE(f.page.focus().evsub, 3);
    QCOMPARE(f.page.fieldText(3, 12), QStringLiteral("8800"));
    QCOMPARE(f.controller->fieldContent(3), QStringLiteral("8800"));
    f.type(7, "neu1", FrameWidget::InputChanged); // ignored: field 7 takes commits only
    f.type(7, "neu");
    QCOMPARE(f.page.focus().evsub, 8);
    // Field 8 is compared with field 7 on each change, not just on commit: "ne" against "neu"
    // blocks the button, and the last letter frees it.
    f.type(8, "ne", FrameWidget::InputChanged);
    QCOMPARE(f.page.buttonState(3), 3);
    f.type(8, "neu", FrameWidget::InputChanged);
    QCOMPARE(f.page.buttonState(3), 0);
    f.press(3);
    QCOMPARE(f.service.requests.size(), 2);
    const auto change = f.service.requests.at(1);
    QCOMPARE(change.kind, QStringLiteral("change"));
    QCOMPARE(change.password, QStringLiteral("alt"));
    QCOMPARE(change.newPassword, QStringLiteral("neu"));
    // The old password is emptied as soon as the change is sent, so a later attempt needs it typed
    // again.
    QCOMPARE(f.page.fieldText(6, 12), QString());
    // A repeated request for a new password keeps the form and sends nothing; the login
    // button stays hidden.
    emit f.service.loginResult(status(krsGlobals::PasswordChangeRequired, krsGlobals::Warning));
    QVERIFY(f.controller->isPasswordChangeMode());
    QCOMPARE(f.service.requests.size(), 2);
    QCOMPARE(f.page.buttonState(1), 4);
    // Mismatching repetition is refused with text 333.
    f.type(8, "anders");
    // Field 6 was emptied by the first change. Filling it makes the differing repetition the only
    // thing left to refuse.
    f.type(6, "alt");
    QSignalSpy messages(f.controller.get(), &LoginController::showMessage);
    f.press(3);
    QCOMPARE(messages.at(0).at(0).value<InteractionModel>().title(), f.context->tr(333));
    // Cancel leaves the change: fields 7 and 8 hidden and emptied.
    f.press(4);
    QVERIFY(!f.controller->isPasswordChangeMode());
    QVERIFY(f.page.isFieldHidden(7, 12));
    QCOMPARE(f.page.fieldText(7, 12), QString());
}

void TstLoginController::savedPasswordRoundTrip()
{
    // Userpass stands for an entry in an older place. A successful login must remove it and write
    // the ciphered password under LastLoginDate.
    const auto prepare = [](QSettings &s) {
        prepareProfile(s, "2", "zwei", "127.0.0.1", 9000, "hans", true);
        s.setValue("PROFILES/2/Userpass", QByteArray("b2xkIHN0dWZm"));
        s.setValue("USER/LastSelectedProfile", 2);
    };
    // Outlives the first fixture, whose own folder is deleted at the end of the inner block.
    QTemporaryDir keep;
    QString settingsFile;
    {
        Fixture f({}, prepare);
        settingsFile = f.folder.path() + "/krs.conf";
        f.build();
        f.type(6, "geheim");
        f.press(1);
        emit f.service.loginResult(status(krsGlobals::LoginSuccess));
        // Writes the settings out, so that the file opened below holds what the login saved.
        f.settings()->sync();
        QVERIFY(!f.settings()->contains("PROFILES/2/Userpass"));
        const QByteArray stored = f.settings()->value("PROFILES/2/LastLoginDate").toByteArray();
        QVERIFY(!stored.isEmpty());
        // The settings file alone does not hold the password.
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("geheim"));
        QCOMPARE(storedPasswordText(decryptStoredPassword("hans", stored)), QStringLiteral("geheim"));
        QVERIFY(QFile::copy(settingsFile, keep.path() + "/krs.conf"));
    }
    // A second start: the saved keys are copied into the new fixture's settings before its
    // controller reads them. The password must come back from them without being typed.
    Fixture g({}, [&keep](QSettings &s) {
        QSettings old(keep.path() + "/krs.conf", QSettings::IniFormat);
        for (const QString &key : old.allKeys())
            s.setValue(key, old.value(key));
    });
    g.build();
    QCOMPARE(g.page.fieldText(6, 12), QStringLiteral("geheim"));
    g.press(1);
    QCOMPARE(g.service.requests.size(), 1);
    QCOMPARE(g.service.requests.at(0).password, QStringLiteral("geheim"));
}

void TstLoginController::savedPasswordNotSentToAnotherHost()
{
    const QByteArray stored = encryptStoredPassword("hans", "geheim");
    Fixture f({}, [&stored](QSettings &s) {
        prepareProfile(s, "2", "zwei", "127.0.0.1", 9000, "hans", true);
        s.setValue("PROFILES/2/LastLoginDate", stored);
        // Written as user@host:port, this ties the saved password to the server it was accepted
        // by.
        s.setValue("PROFILES/2/LastLoginHost", "hans@127.0.0.1:9000");
        s.setValue("USER/LastSelectedProfile", 2);
    });
    f.build();
    QCOMPARE(f.page.fieldText(6, 12), QStringLiteral("geheim"));
    // Changes only the server; the password in field 6 is still the one filled in from the
    // settings.
    f.type(2, "evil.example", FrameWidget::InputChanged);
    QSignalSpy messages(f.controller.get(), &LoginController::showMessage);
    f.press(1);
    // The press must neither send the saved password nor stay silent. The field is emptied as
    // well, so pressing again cannot send it either.
    QVERIFY(f.service.requests.isEmpty());
    QCOMPARE(messages.count(), 1);
    QCOMPARE(f.page.fieldText(6, 12), QString());
    // Typed by the user, a password goes wherever the user sends it.
    f.type(6, "geheim");
    f.press(1);
    QCOMPARE(f.service.requests.size(), 1);
    QCOMPARE(f.service.requests.at(0).host.name(), QStringLiteral("evil.example"));
}

// Settings from before the installation secret: the password ciphered under the user name's
// key alone, and no record of the server it was saved for.
void TstLoginController::passwordSavedUnderTheNameKeyGoesToItsProfilesServer()
{
    // The key has to be 32 bytes long: the 4 bytes of "hans" and the first 28 of its hash. The 28
    // fits only a name of four bytes.
    QByteArray key = QByteArray("hans")
        + QCryptographicHash::hash("hans", QCryptographicHash::Keccak_512).left(28);
    TwofishService cipher(key);
    QByteArray ciphered("geheim");
    cipher.encrypt(ciphered);
    // Writes no LastLoginHost, so the host and port of the profile itself have to tell where the
    // password may go.
    const auto prepare = [&ciphered](QSettings &s) {
        prepareProfile(s, "2", "zwei", "127.0.0.1", 9000, "hans", true);
        s.setValue("PROFILES/2/LastLoginDate", ciphered.toBase64());
        s.setValue("USER/LastSelectedProfile", 2);
    };
    {
        Fixture f({}, prepare);
        f.build();
        QCOMPARE(f.page.fieldText(6, 12), QStringLiteral("geheim"));
        f.press(1);
        QCOMPARE(f.service.requests.size(), 1);
        QCOMPARE(f.service.requests.at(0).password, QStringLiteral("geheim"));
        QCOMPARE(f.service.requests.at(0).host.name(), QStringLiteral("127.0.0.1"));
        emit f.service.loginResult(status(krsGlobals::LoginSuccess));
        f.settings()->sync();
        const QByteArray stored = f.settings()->value("PROFILES/2/LastLoginDate").toByteArray();
        // A successful login moves the entry over: the password is ciphered anew in the current
        // way, and the server it was accepted by is noted beside it.
        QVERIFY(stored != ciphered.toBase64());
        QCOMPARE(storedPasswordText(decryptStoredPassword("hans", stored)), QStringLiteral("geheim"));
        QCOMPARE(f.settings()->value("PROFILES/2/LastLoginHost").toString(),
                 QStringLiteral("hans@127.0.0.1:9000"));
    }
    // Nor does it go to another server.
    Fixture g({}, prepare);
    g.build();
    g.type(2, "evil.example", FrameWidget::InputChanged);
    // The same settings with another server typed in. The fallback is the server stored in the
    // profile, not the one the form shows.
    g.press(1);
    QVERIFY(g.service.requests.isEmpty());
}

// With saving switched off in the settings the stored password of the command line goes from
// the file as an empty text; the one read at the start still fills the form.
void TstLoginController::savingSwitchedOffEmptiesTheStoredPassword()
{
    const QByteArray stored = encryptStoredPassword("hans", "geheim");
    Fixture f({"-r=127.0.0.1:9000", "-b=hans/dom/*"}, [&stored](QSettings &s) {
        s.setValue("USER/LastLoginDate", stored);
        s.setValue("USER/savePasswordEnabled", false);
    });
    f.build();
    QCOMPARE(f.page.fieldText(6, 12), QStringLiteral("geheim"));
    // The test does not sync the settings itself, so the emptied entry has to be on disk by the
    // time build() returns.
    QFile file(f.folder.path() + "/krs.conf");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // contains() compares whole lines, so an entry that still had a value would not match.
    QVERIFY2(lines.contains("LastLoginDate="), lines.join('|').constData());
    QVERIFY(lines.contains("savePassword=false"));
}

// The password field is emptied once a change is sent: what the server accepted is saved.
void TstLoginController::changedPasswordIsTheOneSaved()
{
    Fixture f({}, [](QSettings &s) {
        prepareProfile(s, "2", "zwei", "127.0.0.1", 9000, "hans", true);
        s.setValue("PROFILES/2/LastLoginDate", encryptStoredPassword("hans", "alt"));
        s.setValue("PROFILES/2/LastLoginHost", "hans@127.0.0.1:9000");
        s.setValue("USER/LastSelectedProfile", 2);
    });
    f.build();
    QCOMPARE(f.page.fieldText(6, 12), QStringLiteral("alt"));
    // Sends the saved password without any typing, which is allowed because the server is the one
    // noted in LastLoginHost.
    f.press(1);
    emit f.service.loginResult(status(krsGlobals::PasswordChangeRequired, krsGlobals::Warning));
    f.type(7, "neu");
    f.type(8, "neu", FrameWidget::InputChanged);
    f.press(3);
    QCOMPARE(f.service.requests.size(), 2);
    QCOMPARE(f.service.requests.at(1).newPassword, QStringLiteral("neu"));
    // By now field 6 is empty, so saving its content would store nothing. The controller has to
    // remember the new password from the change it sent.
    emit f.service.loginResult(status(krsGlobals::LoginSuccess));
    const QByteArray stored = f.settings()->value("PROFILES/2/LastLoginDate").toByteArray();
    QCOMPARE(storedPasswordText(decryptStoredPassword("hans", stored)), QStringLiteral("neu"));
}

void TstLoginController::automaticLoginWithSavedPassword_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("savedFor");
    QTest::addColumn<bool>("sent");

    QTest::newRow("saved for this host") << "127.0.0.1:9000" << "hans@127.0.0.1:9000" << true;
    QTest::newRow("saved for another host") << "10.1.1.1:9000" << "hans@127.0.0.1:9000" << false;
    // The port belongs to the comparison: the same host on 9001 is another server.
    QTest::newRow("another port") << "127.0.0.1:9001" << "hans@127.0.0.1:9000" << false;
    // With no LastLoginHost a password from the command line is not sent. A saved profile differs
    // here, since its own host can stand in.
    QTest::newRow("saved for nobody") << "127.0.0.1:9000" << "" << false;
}

void TstLoginController::automaticLoginWithSavedPassword()
{
    QFETCH(QString, server);
    QFETCH(QString, savedFor);
    QFETCH(bool, sent);

    const QByteArray stored = encryptStoredPassword("hans", "geheim");
    // -l asks for the automatic login. -c names the program and takes the words after it as its
    // parameters, joined by blanks to "eins zwei".
    Fixture f({"-r=" + server, "-b=hans/dom/*", "-l", "-c", "lager", "eins", "zwei"}, [&](QSettings &s) {
        s.setValue("USER/LastLoginDate", stored);
        if (!savedFor.isEmpty())
            s.setValue("USER/LastLoginHost", savedFor);
    });
    QVERIFY(f.controller->commandLineProfile().autoLoginActive());
    // Made before build(), because the automatic login already runs while the form is built.
    QSignalSpy messages(f.controller.get(), &LoginController::showMessage);
    f.build();
    QCOMPARE(f.service.requests.size(), sent ? 1 : 0);
    QVERIFY(messages.isEmpty()); // the automatic login is silent
    // No servers are looked for in any of the rows, not even when the login was held back.
    QVERIFY(f.service.broadcasts.isEmpty());
    if (sent) {
        QCOMPARE(f.service.requests.at(0).password, QStringLiteral("geheim"));
        QCOMPARE(f.service.requests.at(0).host.program(), QStringLiteral("lager"));
        QCOMPARE(f.service.requests.at(0).host.programParameters(), QStringLiteral("eins zwei"));
        QCOMPARE(f.service.requests.at(0).domain, QStringLiteral("dom"));
    }
}

KRS_TEST_MAIN(TstLoginController)
#include "tst_logincontroller.moc"
