// The login page's profile and server lists on a real X server, as a person meets them: the
// picker beside the profile field opens the list of saved profiles by a click and by its key,
// a profile is chosen by a double click and by the keyboard, and a profile whose server was
// not found in the network stands out from one that was. Screenshots are kept.
#include "krstest.h"

#include "screeninput.h"
#include "screenshots.h"
#include "xvfbdisplay.h"

#include "controller/appcontroller.h"
#include "controller/logincontroller.h"
#include "controller/startarguments.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "view/app/mainappwindow.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "model/colormodel.h"
#include "view/lists/tableview.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/smartwindowstack.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

// The program's context with two saved profiles, the first chosen last time, and the start
// switches given.
class LoginFixture
{
public:
    explicit LoginFixture(const QStringList &switches)
        : arguments(QStringList{QStringLiteral("krs")} + switches)
    {
        auto *settings = new QSettings(folder.path() + QStringLiteral("/krs.conf"),
                                       QSettings::IniFormat); // owned by the context
        settings->setValue(QStringLiteral("SYSTEM/english"), true);
        for (int n : {1, 2}) {
            const QString prefix = QStringLiteral("PROFILES/%1/").arg(n);
            settings->setValue(prefix + QStringLiteral("Name"), n == 1 ? QStringLiteral("Produktion") : QStringLiteral("Test"));
            settings->setValue(prefix + QStringLiteral("Host"), n == 1 ? QStringLiteral("appserver") : QStringLiteral("testserver"));
            settings->setValue(prefix + QStringLiteral("Port"), 4710 + n);
            settings->setValue(prefix + QStringLiteral("Username"), n == 1 ? QStringLiteral("anna") : QStringLiteral("bert"));
        }
        settings->setValue(QStringLiteral("USER/LastSelectedProfile"), 1);
        settings->sync();
        auto *logger = new Logger(settings, LoggingWorker::KeepStandardError); // owned by the context
        context = std::make_unique<GlobalContext>(&arguments, settings, logger);
        AppController::installHardwareInfo(context.get());
        context->loadModels();
        window = std::make_unique<MainAppWindow>(context.get(), &stack);
        stack.pushWindow(window.get());
    }
    ~LoginFixture() { stack.removeWindow(window.get(), false); }

    LoginController *controller() const { return window->loginController(); }
    GFeld *field(int number) const
    {
        GLayout *fields = window->loginPage()->layoutElement(12);
        return fields ? dynamic_cast<GFeld *>(fields->findElement(FrameWidget::FieldElement, number)) : nullptr;
    }
    QString shown(int number) const
    {
        GFeld *f = field(number);
        return f ? f->inputText() : QString();
    }

    QTemporaryDir folder;
    StartArguments arguments;
    std::unique_ptr<GlobalContext> context;
    SmartWindowStack stack;
    std::unique_ptr<MainAppWindow> window;
};

TableView *openList(LoginFixture &f)
{
    InteractiveDialog *dialog = f.controller()->profileListDialog();
    if (!dialog)
        return nullptr;
    if (!dialog->isVisible() || !dialog->content() || !dialog->content()->widget()->isVisible())
        return nullptr;
    return dynamic_cast<TableView *>(dialog->content());
}

// The picker button beside the field, in global coordinates.
QPoint pickerCentre(GFeld *field)
{
    // The button stands right beside the input, as high as it is and as wide.
    const QWidget *input = field->inputWidget();
    return input->mapToGlobal(QPoint(input->width() + input->height() / 2, input->height() / 2));
}

QPoint rowCentre(TableView *view, int row)
{
    return view->viewport()->mapToGlobal(view->visualRect(view->model()->index(row, 0)).center());
}

int rowOfProfile(TableView *view, int number)
{
    return view->rowIds().indexOf(number);
}

} // namespace

class TstLoginListsScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void profileChosenByMouse_data();
    void profileChosenByMouse();
    void profileChosenByKeyboard_data();
    void profileChosenByKeyboard();
    void unknownServerStandsOut();
};

void TstLoginListsScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server");
}

void TstLoginListsScreen::profileChosenByMouse_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::newRow("servers looked for") << QStringList();
    // The server field is locked: the profile list is the only way to a server.
    QTest::newRow("no server choice") << QStringList{QStringLiteral("-nb")};
}

void TstLoginListsScreen::profileChosenByMouse()
{
    QFETCH(QStringList, switches);
    ScreenInput screen(QStringLiteral("loginlists_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    LoginFixture f(switches);
    QVERIFY(ScreenInput::showActive(f.window.get()));
    QTRY_COMPARE(f.shown(1), QStringLiteral("Produktion"));
    GFeld *profile = f.field(1);
    QVERIFY(profile && profile->pickerButton());
    QVERIFY(screen.keep(f.window.get(), QStringLiteral("page"), 200));
    screen.click(pickerCentre(profile), 50, 100);
    TableView *view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = openList(f)) != nullptr, 10000);
    QTRY_COMPARE(view->rowIds().size(), 2);
    QVERIFY(screen.keep(f.window.get(), QStringLiteral("profiles_open"), 200));
    const int row = rowOfProfile(view, 2);
    QVERIFY(row >= 0);
    screen.click(rowCentre(view, row), 50, 0);
    QTRY_COMPARE(f.shown(1), QStringLiteral("Test"));
    QTRY_COMPARE(f.shown(2), QStringLiteral("testserver"));
    QCOMPARE(f.shown(5), QStringLiteral("bert"));
    QCOMPARE(f.controller()->fieldContent(3), QStringLiteral("4712"));
    QTRY_VERIFY(!f.controller()->profileListDialog());
}

void TstLoginListsScreen::profileChosenByKeyboard_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("picker key") << QStringLiteral("ctrl i");
    QTest::newRow("picker pressed") << QStringLiteral("space");
}

void TstLoginListsScreen::profileChosenByKeyboard()
{
    QFETCH(QString, key);
    ScreenInput screen(QStringLiteral("loginlists_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    LoginFixture f({});
    QVERIFY(ScreenInput::showActive(f.window.get()));
    QTRY_COMPARE(f.shown(1), QStringLiteral("Produktion"));
    // Back from the password field, where the page puts the keyboard, into the profile field;
    // then the picker's key named in its tool tip.
    GFeld *profile = f.field(1);
    QVERIFY(profile);
    QTRY_VERIFY(f.field(6)->inputWidget()->hasFocus());
    for (int taps = 0; taps < 10 && !profile->hasElementFocus(); ++taps) {
        QVERIFY(screen.keyboard().tapWithShift("Tab"));
        QTest::qWait(200);
    }
    QVERIFY(profile->hasElementFocus());
    QVERIFY(key == QLatin1String("space") ? screen.keyboard().tap("space") : screen.keyboard().tapWithControl("i"));
    TableView *view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = openList(f)) != nullptr, 10000);
    QTRY_COMPARE(view->rowIds().size(), 2);
    QTRY_VERIFY(view->hasFocus());
    // The profile of last time is the current row; the keys move to the other one.
    QCOMPARE(view->currentRowId(), 1);
    QVERIFY(screen.keyboard().tap(rowOfProfile(view, 2) > rowOfProfile(view, 1) ? "Down" : "Up"));
    QTRY_COMPARE(view->currentRowId(), 2);
    QVERIFY(screen.keyboard().tap("Return"));
    QTRY_COMPARE(f.shown(1), QStringLiteral("Test"));
    QTRY_COMPARE(f.shown(2), QStringLiteral("testserver"));
    QTRY_VERIFY(!f.controller()->profileListDialog());
}

void TstLoginListsScreen::unknownServerStandsOut()
{
    ScreenInput screen(QStringLiteral("loginlists_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    LoginFixture f({});
    QVERIFY(ScreenInput::showActive(f.window.get()));
    QTRY_COMPARE(f.shown(1), QStringLiteral("Produktion"));
    // One of the two profiles' servers answered the search.
    f.controller()->receiveHosts({Host(QStringLiteral("appserver"), 4711, 10000, QStringLiteral("10.0.0.2"))});
    f.controller()->openProfileList();
    TableView *view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = openList(f)) != nullptr, 10000);
    QTRY_COMPARE(view->rowIds().size(), 2);
    QVERIFY(screen.keep(f.window.get(), QStringLiteral("profiles_found"), 200));
    // The row's own colours, as the server gives a row its colours: a background and a text
    // colour by number. The right end of the name cell holds no text.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const auto cellEnd = [view](int row) {
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        return view->viewport()->mapToGlobal(QPoint(cell.right() - 3, cell.center().y()));
    };
    const QColor missing = shot.pixelColor(cellEnd(rowOfProfile(view, 2)));
    QCOMPARE(missing.rgb(), f.context->colorModel().color(qint8(176), 0).rgb());
    QVERIFY(missing.rgb() != shot.pixelColor(cellEnd(rowOfProfile(view, 1))).rgb());
}

KRS_TEST_MAIN_XVFB(TstLoginListsScreen)
#include "tst_loginlistsscreen.moc"
