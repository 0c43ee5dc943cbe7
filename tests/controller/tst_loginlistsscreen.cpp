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
#include "view/lists/loginlistview.h"
#include "view/lists/tableview.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/smartwindowstack.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

// The program's context with two saved profiles, the first chosen last time, and the start
// switches given.
class LoginFixture
{
public:
    explicit LoginFixture(const QStringList &switches, bool savedProfiles = true)
        : arguments(QStringList{QStringLiteral("krs")} + switches)
    {
        auto *settings = new QSettings(folder.path() + QStringLiteral("/krs.conf"),
                                       QSettings::IniFormat); // owned by the context
        settings->setValue(QStringLiteral("SYSTEM/english"), true);
        for (int n : savedProfiles ? QList<int>{1, 2} : QList<int>()) {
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

TableView *openList(LoginFixture &f, bool servers = false)
{
    InteractiveDialog *dialog = servers ? f.controller()->serverListDialog() : f.controller()->profileListDialog();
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

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// What a person checks of a list opened from a field: it lies on the screen, beside or just
// below the field without hiding it, and shows every row and every column whole without
// scrolling. Empty when all holds, else what does not.
QString listLayoutFault(const InteractiveDialog *dialog, TableView *view, const QWidget *field)
{
    const QRect box = dialog->frameGeometry();
    const QRect input = globalRect(field);
    const QScreen *screen = field->screen();
    if (screen && !screen->geometry().contains(box))
        return QStringLiteral("list %1,%2 %3x%4 leaves the screen").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
    const int reach = 2 * input.height();
    const bool below = box.top() > input.bottom() && box.top() - input.bottom() <= reach
        && box.left() <= input.right() && box.right() >= input.left();
    const bool beside = box.left() > input.right() && box.left() - input.right() <= reach
        && box.top() <= input.bottom() && box.bottom() >= input.top();
    if (!below && !beside)
        return QStringLiteral("list at %1,%2 is not beside or below its field at %3,%4")
            .arg(box.x()).arg(box.y()).arg(input.x()).arg(input.y());
    const QRect shown = view->viewport()->rect();
    const int rows = view->model()->rowCount();
    const int columns = view->model()->columnCount();
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (!view->isColumnHidden(column) && view->columnWidth(column) > 0
                && !shown.contains(view->visualRect(view->model()->index(row, column))))
                return QStringLiteral("cell %1/%2 of %3 rows is not shown whole in %4x%5")
                    .arg(row).arg(column).arg(rows).arg(shown.width()).arg(shown.height()) + QStringLiteral(" hint %1x%2 dialog %3x%4").arg(view->sizeHint().width()).arg(view->sizeHint().height()).arg(dialog->width()).arg(dialog->height());
    if (view->horizontalScrollBar()->isVisible())
        return QStringLiteral("a horizontal scroll bar though the columns fit the screen");
    if (view->verticalScrollBar()->isVisible())
        return QStringLiteral("a vertical scroll bar though the rows fit the screen");
    return QString();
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
    void typingFollowsTheChosenProfile_data();
    void typingFollowsTheChosenProfile();
    void unknownServerStandsOut();
    void emptyListOpensAtItsField();
    void listOpensBesideItsField_data();
    void listOpensBesideItsField();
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

void TstLoginListsScreen::typingFollowsTheChosenProfile_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("chosen by double click") << false;
    QTest::newRow("chosen by Return") << true;
}

// The chosen profile holds server, port and user but no password: what is typed next goes into
// the password, not onto the login button that is still greyed.
void TstLoginListsScreen::typingFollowsTheChosenProfile()
{
    QFETCH(bool, byKeyboard);
    ScreenInput screen(QStringLiteral("loginlists_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    LoginFixture f({});
    QVERIFY(ScreenInput::showActive(f.window.get()));
    QTRY_COMPARE(f.shown(1), QStringLiteral("Produktion"));
    QVERIFY(screen.keep(f.window.get(), QStringLiteral("page"), 200));
    screen.click(pickerCentre(f.field(1)), 50, 100);
    TableView *view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = openList(f)) != nullptr, 10000);
    QTRY_COMPARE(view->rowIds().size(), 2);
    const int row = rowOfProfile(view, 2);
    if (byKeyboard) {
        QTRY_VERIFY(view->hasFocus());
        QVERIFY(screen.keyboard().tap(row > rowOfProfile(view, 1) ? "Down" : "Up"));
        QTRY_COMPARE(view->currentRowId(), 2);
        QVERIFY(screen.keyboard().tap("Return"));
    } else {
        screen.click(rowCentre(view, row), 50, 0);
    }
    QTRY_COMPARE(f.shown(5), QStringLiteral("bert"));
    QTRY_VERIFY(!f.controller()->profileListDialog());
    QVERIFY(screen.keep(f.window.get(), QStringLiteral("profile_chosen"), 200));
    const auto focusHolder = [] {
        const QWidget *holder = QApplication::focusWidget();
        return holder ? QByteArray(holder->metaObject()->className()) + ' ' + holder->objectName().toUtf8()
                      : QByteArray("nothing");
    };
    QTRY_VERIFY2_WITH_TIMEOUT(f.field(6)->inputWidget()->hasFocus(), focusHolder().constData(), 10000);
    QVERIFY(screen.keyboard().type("geheim"));
    QTRY_COMPARE(f.shown(6), QStringLiteral("geheim"));
    QCOMPARE(f.shown(2), QStringLiteral("testserver"));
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

// Nothing saved yet: the picker still opens its list at the field, and the list says that it
// holds no profile instead of standing empty.
void TstLoginListsScreen::emptyListOpensAtItsField()
{
    ScreenInput screen(QStringLiteral("loginlists_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    LoginFixture f({QStringLiteral("-nb")}, false);
    QVERIFY(ScreenInput::showActive(f.window.get()));
    GFeld *profile = f.field(1);
    QVERIFY(profile && profile->pickerButton());
    QVERIFY(screen.keep(f.window.get(), QStringLiteral("page_without_profiles"), 200));
    screen.click(pickerCentre(profile), 50, 100);
    TableView *view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = openList(f)) != nullptr, 10000);
    QCOMPARE(view->model()->rowCount(), 0);
    InteractiveDialog *dialog = f.controller()->profileListDialog();
    QString fault;
    QTRY_VERIFY2_WITH_TIMEOUT((fault = listLayoutFault(dialog, view, profile->inputWidget())).isEmpty(),
                              qPrintable(fault), 5000);
    QVERIFY(screen.keep(f.window.get(), QStringLiteral("profiles_none"), 200));
    // The notice stands in the list's own area, whole.
    const QString notice = f.context->trl(357);
    QVERIFY(!notice.isEmpty());
    auto *list = dynamic_cast<LoginListView *>(view);
    QVERIFY(list);
    QCOMPARE(list->emptyText(), notice);
    const QRect needed = view->viewport()->fontMetrics().boundingRect(notice);
    QVERIFY2(view->viewport()->width() >= needed.width() && view->viewport()->height() >= needed.height(),
             qPrintable(QStringLiteral("%1x%2 for a notice of %3x%4").arg(view->viewport()->width())
                            .arg(view->viewport()->height()).arg(needed.width()).arg(needed.height())));
    const QImage shown = view->viewport()->grab().toImage();
    const QRgb background = shown.pixel(1, 1);
    bool inked = false;
    for (int y = 0; y < shown.height() && !inked; ++y)
        for (int x = 0; x < shown.width() && !inked; ++x)
            inked = shown.pixel(x, y) != background;
    QVERIFY2(inked, "the empty list shows nothing");
}

void TstLoginListsScreen::listOpensBesideItsField_data()
{
    QTest::addColumn<int>("fieldNumber");
    QTest::addColumn<int>("rows");
    QTest::newRow("profiles") << 1 << 2;
    QTest::newRow("servers") << 2 << 3;
}

void TstLoginListsScreen::listOpensBesideItsField()
{
    QFETCH(int, fieldNumber);
    QFETCH(int, rows);
    ScreenInput screen(QStringLiteral("loginlists_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    LoginFixture f({});
    QVERIFY(ScreenInput::showActive(f.window.get()));
    QTRY_COMPARE(f.shown(1), QStringLiteral("Produktion"));
    f.controller()->receiveHosts({Host(QStringLiteral("appserver"), 4711, 10000, QStringLiteral("10.0.0.2")),
                                  Host(QStringLiteral("buchhaltung-zentrale"), 4712, 10000, QStringLiteral("10.0.0.3")),
                                  Host(QStringLiteral("lager"), 4713, 10000, QStringLiteral("10.0.0.4"))});
    QVERIFY(screen.keep(f.window.get(), QStringLiteral("servers_found"), 200));
    GFeld *field = f.field(fieldNumber);
    QVERIFY(field && field->pickerButton());
    const bool servers = fieldNumber != 1;
    screen.click(pickerCentre(field), 50, 100);
    TableView *view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = openList(f, servers)) != nullptr, 10000);
    QTRY_COMPARE(view->model()->rowCount(), rows);
    InteractiveDialog *dialog = servers ? f.controller()->serverListDialog() : f.controller()->profileListDialog();
    // The dialog takes its size and place once its rows are in.
    QString fault;
    QTRY_VERIFY2_WITH_TIMEOUT((fault = listLayoutFault(dialog, view, field->inputWidget())).isEmpty(),
                              qPrintable(fault), 5000);
    QVERIFY(screen.keep(f.window.get(), servers ? QStringLiteral("servers_placed") : QStringLiteral("profiles_placed"), 200));
}

KRS_TEST_MAIN_XVFB(TstLoginListsScreen)
#include "tst_loginlistsscreen.moc"
