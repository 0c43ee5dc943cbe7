/*
 * Drives the settings dialog and the profile dialog the way a person would, through synthetic
 * mouse and key events, and checks both what the widgets show and what lands in the settings file.
 * Each test builds its own ContextFixture, usually seeded with settings by a lambda, then a dialog
 * on top of it, and finds the widgets by object name. Dialogs, message boxes and menus that block
 * the click opening them are handled by whenShown, which must be armed before that click. After
 * saving or cancelling, many tests open a second QSettings on the same file name and compare keys,
 * so renaming a key or an object name breaks them.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "screenshots.h"
#include "xvfbdisplay.h"

#include "controller/profiledata.h"
#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/readablecolor.h"
#include "view/app/mainappwindow.h"
#include "view/app/profiledialog.h"
#include "view/app/settingsdialog.h"
#include "view/elements/styledbutton.h"
#include "view/windows/smartwindowstack.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// The prefix keeps this test program's pictures apart from those of others and is added in one
// place, so callers pass only the short name.
void keepScreenshot(QWidget *window, const QString &name)
{
    Screenshots::keep(window, QStringLiteral("settingsdialog_") + name);
}

// After a change: the shot shows it once the window painted it.
bool keepRepaintedScreenshot(QWidget *window, const QString &name)
{
    // The result must be checked by the caller, which is why the uses below wrap it in QVERIFY:
    // false means that no repainted picture was obtained.
    return Screenshots::keepRepainted(window, QStringLiteral("settingsdialog_") + name);
}

// Runs action on the first visible top-level widget of type T once it is shown (a modal dialog
// opened by the click that follows).
template <typename T>
void whenShown(const std::function<void(T *)> &action)
{
    // The opening click does not return while a modal dialog runs its own event loop, so nothing
    // written after the click could operate the dialog. A timer still fires inside that nested
    // loop and gets to it there. If no fitting widget ever appears, the action never runs, so
    // callers check its effect afterwards.
    auto *timer = new QTimer(qApp); // owned by the application until it fired
    // Polling every 20 ms spares the tests from knowing when the widget appears; a tick that finds
    // nothing simply waits for the next one.
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // A popup is asked for first because a context menu lies over whatever modal dialog is
        // active; with the order reversed, a QMenu opened from the settings dialog would never be
        // found.
        QWidget *shown = QApplication::activePopupWidget();
        if (!shown)
            shown = QApplication::activeModalWidget();
        // With a modal settings dialog already open, the active modal widget can be of another
        // type than the one awaited. The cast then gives null, as it does for no widget at all,
        // and polling goes on.
        auto *target = qobject_cast<T *>(shown);
        if (!target || !target->isVisible())
            return;
        // The timer is stopped before the action because the action may run an event loop itself,
        // for example while waiting for a repaint, and the next tick would then start the same
        // action again.
        timer->stop();
        // The running lambda belongs to the timer's connection, so the timer is not deleted
        // directly here; deleteLater leaves that to the event loop. The lambda's captures, the
        // action among them, stay alive until then.
        timer->deleteLater();
        action(target);
    });
    timer->start();
}

// Replaces the text of a field by real key events, so that validators, input masks and the signals
// for edited text take part, which setText would bypass in part. An empty text leaves the field
// cleared. The edit is not finished here: callers send Tab or Return where the dialog has to take
// the value over.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton);
    // The click before has placed the cursor and dropped any selection, so selecting has to come
    // after it; otherwise Delete would remove a single character at most.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Clicks the row whose text matches exactly, so "Gamma" does not hit "Gamma 2". A failed check
// here leaves only this helper; the calling test goes on, although it is already recorded as
// failed.
void clickItem(QListWidget *list, const QString &text, Qt::MouseButton button = Qt::LeftButton)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    // The rectangle is in viewport coordinates, therefore the events go to the viewport and not to
    // the list itself.
    const QRect rect = list->visualItemRect(found.first());
    QTest::mouseClick(list->viewport(), button, Qt::NoModifier, rect.center());
    if (button == Qt::RightButton) {
        // On a real desktop the window system turns a right click into a context menu request. The
        // simulated click does not, so the request is sent by hand, with the same point in local
        // and in global coordinates.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rect.center(),
                                    list->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(list->viewport(), &menuEvent);
    }
}

// Gives the plain files of one folder, hidden ones included and sub-folders left out. Sorting by
// name makes two lists taken at different times comparable.
QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Creates the missing parent folders first, since opening a file for writing does not do so. The
// file is closed when the function returns, so its content is on disk before a dialog counts or
// deletes it.
void writeFile(const QString &path, const QByteArray &content = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The application's style with one spacing between the widgets of a layout, the form's vertical
// one among them.
class EvenSpacingStyle : public QProxyStyle
{
public:
    // The proxy style takes ownership of the base style, so the base must be a fresh instance and
    // not the one the application is still using.
    EvenSpacingStyle(QStyle *base, int spacing) : QProxyStyle(base), m_spacing(spacing) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // Both metrics need the same answer: QFormLayout::spacing() reports a value only when
        // horizontal and vertical spacing agree, and -1 otherwise. Every other metric still comes
        // from the base style.
        if (metric == PM_LayoutHorizontalSpacing || metric == PM_LayoutVerticalSpacing)
            return m_spacing;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int m_spacing;
};

} // namespace

// QTest runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which is run first and supplies its rows. The pairing goes by name, so the two
// declarations need not stand together, but renaming one without the other leaves the test without
// its columns.
class TstSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void profileDialogSaveState();
    void profileDialogCancelKeepsProfile();
    void profileDialogSaveFollowsRefill();
    void profileDialogClearedTimeout();
    void profileDialogLanguageChangeKeepsToolTips();
    void personEditsEverything();
    void cancelWritesNothing();
    void clearIconCacheByClick();
    void hostileCacheSettings_data();
    void hostileCacheSettings();
    void zeroScreenSizesRefused();
    void screenFieldsStandTwiceTheFormsSpacingApart_data();
    void screenFieldsStandTwiceTheFormsSpacingApart();
    void screenLabelsTakeTheFieldsColours();
    void profileListTextStandsOutOnEveryRow();
    void withoutProfilesPage();
    void mainWindowCommandsOpenDialog();
    void unchangedSaveKeepsEveryProfile();
    void cacheButtonsSayWhatTheyDelete_data();
    void cacheButtonsSayWhatTheyDelete();
    void untickedSavePasswordWritesNoPassword();
    void addButtonAtProfileLimit_data();
    void groupNamesAreDecimalNumbers();
    void addButtonAtProfileLimit();
};

// A new profile can be saved only while both name and server hold text, and the button follows
// every edit. The port, the time-out and two flags that are set beforehand must come through the
// dialog unchanged.
void TstSettingsDialog::profileDialogSaveState()
{
    ContextFixture fixture;
    ProfileData data(4);
    data.setAutoLoginActive(true);
    data.setSavePassEnabled(true);
    data.setPort(50000);
    data.setTimeout(0);
    ProfileDialog dialog(&data, fixture.context());
    dialog.show();
    // Focus and key events need a window that is really on the screen, so the test waits for it
    // before typing.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("lineEditProfilname"));
    auto *server = dialog.findChild<QLineEdit *>(QStringLiteral("lineEditServer"));
    QVERIFY(!dialog.saveButton()->isEnabled());
    typeInto(name, QStringLiteral("Buero"));
    // The name alone is not enough. The server typed next enables the button, and emptying it
    // again disables it, which shows that the state is worked out anew and does not merely switch
    // on once.
    QVERIFY(!dialog.saveButton()->isEnabled());
    typeInto(server, QStringLiteral("srv"));
    QVERIFY(dialog.saveButton()->isEnabled());
    server->selectAll();
    QTest::keyClick(server, Qt::Key_Backspace);
    QVERIFY(!dialog.saveButton()->isEnabled());
    QTest::keyClicks(server, QStringLiteral("host.example"));
    // The text of a spin box includes its prefix and suffix, so this checks the caption along with
    // the number; the 0 ms in the next check also shows that zero is a valid time-out and not
    // replaced by a default.
    QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("spinBoxPort"))->text(), QStringLiteral("Port 50000"));
    QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("spinBoxTimeout"))->text(), QStringLiteral("Timeout 0 ms"));
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(data.name(), QStringLiteral("Buero"));
    QCOMPARE(data.hostName(), QStringLiteral("host.example"));
    // QCOMPARE wants the same type on both sides, hence the cast to the type that port() returns.
    QCOMPARE(data.port(), quint16(50000));
    QCOMPARE(data.timeout(), 0);
    QCOMPARE(data.number(), 4);
    // Neither the hidden auto-login nor the password permission is lost by saving.
    QVERIFY(data.autoLoginActive());
    QVERIFY(data.savePassEnabled());
}

// The dialog holds a pointer to the caller's profile, so typing must not write through to it. Only
// saving may do that; after cancelling, the name is still "A" although the field said "changed".
void TstSettingsDialog::profileDialogCancelKeepsProfile()
{
    ContextFixture fixture;
    ProfileData data(1, QStringLiteral("A"), QStringLiteral("u"), QByteArray("x"), QStringLiteral("h"), 1, true, true,
                     false, true, 5000, QStringLiteral("d"));
    ProfileDialog dialog(&data, fixture.context());
    dialog.show();
    typeInto(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditProfilname")), QStringLiteral("changed"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(data.name(), QStringLiteral("A"));
    QCOMPARE(data.hostName(), QStringLiteral("h"));
}

// Refilling the fields from the profile happens without any typing. The save button must follow
// that as well, or it would stay enabled over empty fields.
void TstSettingsDialog::profileDialogSaveFollowsRefill()
{
    ContextFixture fixture;
    ProfileData data(5);
    ProfileDialog dialog(&data, fixture.context());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    typeInto(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditProfilname")), QStringLiteral("Buero"));
    typeInto(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditServer")), QStringLiteral("srv"));
    QVERIFY(dialog.saveButton()->isEnabled());
    // A design arriving now puts the new profile's empty name and server back.
    dialog.processModelUpdate(GlobalContext::Colors, GlobalContext::ModelInstalled);
    // The profile itself was never written to, so the refill brings back its empty server and the
    // typed "srv" is gone.
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditServer"))->text(), QString());
    QVERIFY(!dialog.saveButton()->isEnabled());
    // Two ways of saving are tried: the click on the disabled button, and the slot called
    // directly, which a disabled button does not protect. Both must leave the dialog open and the
    // profile untouched.
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    dialog.savePressed();
    QVERIFY(dialog.isVisible());
    // Rejected is 0, which is also the result of a dialog that has not finished. The visibility
    // check before it is what tells the two cases apart.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(data.hostName(), QString());
}

// Emptying a spin box leaves a text that is no number. Leaving the field with Tab ends the edit,
// and the value in force before, 1500, has to return and be the one that is saved.
void TstSettingsDialog::profileDialogClearedTimeout()
{
    ContextFixture fixture;
    ProfileData data(2, QStringLiteral("A"), QStringLiteral("u"), QByteArray(), QStringLiteral("h"), 1, false, false,
                     false, false, 1500, QString());
    ProfileDialog dialog(&data, fixture.context());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *timeout = dialog.findChild<QSpinBox *>(QStringLiteral("spinBoxTimeout"));
    timeout->setFocus();
    // Selecting in a spin box covers the number without prefix and suffix, so a single Backspace
    // removes all its digits.
    timeout->selectAll();
    QTest::keyClick(timeout, Qt::Key_Backspace);
    QTest::keyClick(timeout, Qt::Key_Tab);
    // An emptied time-out falls back to what it held, not to the smallest value.
    QCOMPARE(timeout->value(), 1500);
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(data.timeout(), 1500);
}

// A language change makes a dialog set its texts again, which can wipe out tool tips given to the
// buttons afterwards. The tips are read before the event and must be equal after it, while the
// caption is still the expected one.
void TstSettingsDialog::profileDialogLanguageChangeKeepsToolTips()
{
    ContextFixture fixture;
    ProfileData data(3);
    ProfileDialog dialog(&data, fixture.context());
    const QString saveTip = dialog.saveButton()->toolTip();
    const QString cancelTip = dialog.cancelButton()->toolTip();
    QVERIFY(saveTip.contains(fixture.context()->trl(58).trimmed()));
    // sendEvent delivers at once and does not take ownership, so an event on the stack is enough
    // and the checks can follow directly.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&dialog, &change);
    QCOMPARE(dialog.saveButton()->text(), QStringLiteral("Speichern"));
    QCOMPARE(dialog.saveButton()->toolTip(), saveTip);
    QCOMPARE(dialog.cancelButton()->toolTip(), cancelTip);
}

// Goes through one long session on all three tabs: add, edit, delete and choose a default profile,
// change the log level, enter a screen's size, save, then read the file back. The steps build on
// each other, since later checks rely on the profile numbers and names that earlier ones produced.
void TstSettingsDialog::personEditsEverything()
{
    // The numbers 1, 3 and 7 leave gaps on purpose: the profile added later has to fill the first
    // one. Profile 1 also carries flags and a stored value that this session never edits, so that
    // their survival can be checked at the end.
    ContextFixture fixture([](QSettings &settings) {
        settings.setValue(QStringLiteral("PROFILES/1/Name"), QStringLiteral("Alpha"));
        settings.setValue(QStringLiteral("PROFILES/1/Host"), QStringLiteral("alpha.local"));
        settings.setValue(QStringLiteral("PROFILES/1/Port"), 4711);
        settings.setValue(QStringLiteral("PROFILES/1/Default"), true);
        settings.setValue(QStringLiteral("PROFILES/1/savePass"), true);
        settings.setValue(QStringLiteral("PROFILES/1/LastLoginDate"), QByteArray("c2VjcmV0"));
        settings.setValue(QStringLiteral("PROFILES/1/savePassEnabled"), true);
        settings.setValue(QStringLiteral("PROFILES/1/autoLoginActive"), true);
        settings.setValue(QStringLiteral("PROFILES/3/Name"), QStringLiteral("Gamma"));
        settings.setValue(QStringLiteral("PROFILES/3/Host"), QStringLiteral("gamma.local"));
        settings.setValue(QStringLiteral("PROFILES/3/Port"), 4800);
        settings.setValue(QStringLiteral("PROFILES/7/Name"), QStringLiteral("Omega"));
        settings.setValue(QStringLiteral("PROFILES/7/Host"), QStringLiteral("omega.local"));
        settings.setValue(QStringLiteral("PROFILES/7/Port"), 1);
        settings.setValue(QStringLiteral("SYSTEM/LogThreshold"), 4);
        settings.setValue(QStringLiteral("SYSTEM/LogReset"), 313);
    });
    GlobalContext *context = fixture.context();
    // The last argument decides whether the profiles page exists. With true there are three tabs,
    // and the tab constants can serve as indexes into the tab bar, as done further down.
    SettingsDialog dialog(fixture.settings(), context, true);
    dialog.showTab(SettingsDialog::ProfilesTab);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listWidgetProfile"));
    QCOMPARE(list->count(), 3);
    // 75 is bold on the font weight scale from 0 to 99 used here, which is how the row of the
    // default profile is marked.
    QCOMPARE(list->item(0)->font().weight(), 75);
    keepScreenshot(&dialog, QStringLiteral("1_profiles"));

    // Add "Beta": it gets the lowest free number, 2.
    whenShown<ProfileDialog>([](ProfileDialog *profileDialog) {
        QCOMPARE(profileDialog->windowTitle(), QStringLiteral("Profil erstellen"));
        typeInto(profileDialog->findChild<QLineEdit *>(QStringLiteral("lineEditProfilname")), QStringLiteral("Beta"));
        typeInto(profileDialog->findChild<QLineEdit *>(QStringLiteral("lineEditServer")), QStringLiteral("beta.local"));
        auto *port = profileDialog->findChild<QSpinBox *>(QStringLiteral("spinBoxPort"));
        // The spin box is no line edit, so typeInto does not fit. Typing over the selected digits
        // replaces the old port without the need to delete it first.
        port->setFocus();
        port->selectAll();
        QTest::keyClicks(port, QStringLiteral("4712"));
        QVERIFY(keepRepaintedScreenshot(profileDialog, QStringLiteral("2_new_profile")));
        // Closing the profile dialog ends its event loop, and only then does the click on the add
        // button return to the test.
        QTest::mouseClick(profileDialog->saveButton(), Qt::LeftButton);
    });
    // The checks that follow do not wait. They count on this click coming back after the profile
    // dialog was closed and the list filled again.
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonProfileAdd")), Qt::LeftButton);
    QCOMPARE(list->count(), 4);
    QVERIFY(dialog.profile(2));
    QCOMPARE(dialog.profile(2)->hostName(), QStringLiteral("beta.local"));
    QCOMPARE(dialog.profile(2)->port(), quint16(4712));

    // Edit "Gamma" by double click.
    whenShown<ProfileDialog>([](ProfileDialog *profileDialog) {
        QCOMPARE(profileDialog->windowTitle(), QStringLiteral("Profil Gamma bearbeiten"));
        typeInto(profileDialog->findChild<QLineEdit *>(QStringLiteral("lineEditProfilname")), QStringLiteral("Gamma 2"));
        QTest::mouseClick(profileDialog->saveButton(), Qt::LeftButton);
    });
    {
        const QRect rect = list->visualItemRect(list->findItems(QStringLiteral("Gamma"), Qt::MatchExactly).first());
        // A double click is a press and release, then a second press that the system reports
        // as a double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    // Renaming changes the name only; the profile stays reachable under its number 3.
    QCOMPARE(dialog.profile(3)->name(), QStringLiteral("Gamma 2"));

    // Delete "Omega": confirmed in the question.
    clickItem(list, QStringLiteral("Omega"));
    whenShown<QMessageBox>([](QMessageBox *question) {
        // The button is found by its object name, so the test does not depend on the language or
        // the order of the buttons in the question.
        QTest::mouseClick(question->findChild<QAbstractButton *>(QStringLiteral("confirmDelete")), Qt::LeftButton);
    });
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonProfileDelete")), Qt::LeftButton);
    QCOMPARE(list->count(), 3);
    QVERIFY(!dialog.profile(7));

    // Make "Gamma 2" the default through the context menu.
    whenShown<QMenu>([](QMenu *menu) {
        // The menu is operated like by a person: the rectangle of the action inside the menu gives
        // the point to click, which would fail for an action that is hidden.
        QAction *standard = menu->findChild<QAction *>(QStringLiteral("actionDefault"));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(standard).center());
    });
    clickItem(list, QStringLiteral("Gamma 2"), Qt::RightButton);
    // The default may change only after the menu has closed and events were handled, hence a check
    // that retries. There is one default at a time: giving it to profile 3 has to take it from
    // profile 1.
    QTRY_VERIFY(dialog.profile(3)->isDefault());
    QVERIFY(!dialog.profile(1)->isDefault());
    // The chosen action closed the menu; its pixels stay on the screen until the dialog repaints.
    QVERIFY(keepRepaintedScreenshot(&dialog, QStringLiteral("3_profiles_edited")));

    // The log level: errors only.
    QTabBar *tabs = dialog.tabWidget()->tabBar();
    // The tab bar is clicked at the rectangle of the wanted tab, so switching pages goes through
    // the same path as a person's click.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(SettingsDialog::SystemTab).center());
    QCOMPARE(dialog.tabWidget()->currentIndex(), int(SettingsDialog::SystemTab));
    auto *level = dialog.findChild<QComboBox *>(QStringLiteral("comboBoxLoggingLevel"));
    // The stored threshold 4 is shown as "Debug ". The trailing blank belongs to the entry's text
    // and has to be matched too.
    QCOMPARE(level->currentText(), QStringLiteral("Debug "));
    QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("comboBoxResetLog"))->currentData().toInt(), 313);
    level->setFocus();
    // One step up from "Debug " is "Fehler ", whose entry stands for the threshold 0 expected in
    // the file at the end.
    QTest::keyClick(level, Qt::Key_Up);
    QCOMPARE(level->currentText(), QStringLiteral("Fehler "));
    QVERIFY(keepRepaintedScreenshot(&dialog, QStringLiteral("4_system")));

    // A screen's width: 510 mm over 1920 pixels.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(SettingsDialog::ScreensTab).center());
    QCOMPARE(dialog.tabWidget()->currentIndex(), int(SettingsDialog::ScreensTab));
    // In these names the first digit is the screen and the second the column: 0 for millimetres, 1
    // for pixels, 2 for dots per inch and 3 for millimetres per pixel.
    auto *widthMm = dialog.findChild<QLineEdit *>(QStringLiteral("width0_0"));
    auto *widthPx = dialog.findChild<QLineEdit *>(QStringLiteral("width0_1"));
    QVERIFY(widthMm && widthPx);
    // The screen's fields stand as far apart as the style sets widgets apart.
    QTRY_VERIFY(widthMm->isVisible());
    // right() is the last pixel inside a widget, so the gap is the next x minus right minus 1. A
    // field at x 10 with width 50 ends at 59; if its neighbour starts at 66, the gap is 66 - 59 -
    // 1 = 6.
    QCOMPARE(widthPx->x() - widthMm->geometry().right() - 1,
             widthMm->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widthMm->parentWidget()));
    // A fraction is typed with a decimal comma first and replaced by 510 afterwards, so the
    // derived fields must follow a later correction and not keep the first result. Tab and Return
    // both end an edit here.
    typeInto(widthMm, QStringLiteral("510,5"));
    QTest::keyClick(widthMm, Qt::Key_Tab);
    typeInto(widthPx, QStringLiteral("1920"));
    QTest::keyClick(widthPx, Qt::Key_Tab);
    typeInto(widthMm, QStringLiteral("510"));
    QTest::keyClick(widthMm, Qt::Key_Return);
    // Expected values: 1920 pixels times 25.4 divided by 510 mm is 95.6235, shown as 95,624; 510
    // divided by 1920 is 0.265625, shown as 0,266. The fields use a decimal comma, the file a
    // point.
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("width0_2"))->text(), QStringLiteral("95,624"));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("width0_3"))->text(), QStringLiteral("0,266"));
    // Every screen value shows whole, inside its field and its field inside the dialog.
    for (QLineEdit *field : dialog.tabWidget()->widget(SettingsDialog::ScreensTab)->findChildren<QLineEdit *>()) {
        // The room for text is the width of the field less the frame on both sides and 4 more
        // pixels for the inner margins. A longer text would be cut off without any sign of it.
        const int room = field->contentsRect().width() - 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
        const QString name = field->objectName() + QLatin1Char(' ') + field->text();
        QVERIFY2(field->fontMetrics().horizontalAdvance(field->text()) <= room, qPrintable(name));
        // The visible region shrinks when a parent clips the field, so it equals the whole
        // rectangle only if nothing is cut off at the dialog's edge.
        QVERIFY2(field->visibleRegion().boundingRect() == field->rect(), qPrintable(name));
    }
    QVERIFY(keepRepaintedScreenshot(&dialog, QStringLiteral("5_screens")));

    // The spy has to exist before the click, because a message sent during saving would be missed
    // otherwise.
    QSignalSpy issues(&dialog, &SettingsDialog::showIssue);
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonSave")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(issues.isEmpty());

    // What the file now says.
    QSettings file(fixture.settings()->fileName(), QSettings::IniFormat);
    // childGroups() lists only the level of the current group, so the group is entered to get the
    // profile numbers. The deleted 7 must be gone, with nothing of it left behind under its old
    // group.
    file.beginGroup(QStringLiteral("PROFILES"));
    QCOMPARE(file.childGroups(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    file.endGroup();
    QCOMPARE(file.value(QStringLiteral("PROFILES/2/Name")).toString(), QStringLiteral("Beta"));
    QCOMPARE(file.value(QStringLiteral("PROFILES/2/Port")).toInt(), 4712);
    // Profile 2 was created in the dialog without touching this flag, so true is what a new
    // profile starts with.
    QCOMPARE(file.value(QStringLiteral("PROFILES/2/savePassEnabled")).toBool(), true);
    QCOMPARE(file.value(QStringLiteral("PROFILES/3/Name")).toString(), QStringLiteral("Gamma 2"));
    QCOMPARE(file.value(QStringLiteral("PROFILES/3/Default")).toBool(), true);
    QCOMPARE(file.value(QStringLiteral("PROFILES/1/Default")).toBool(), false);
    // The stored value of profile 1 and its two flags belong to settings that nobody edited;
    // saving the other profiles must write them back as they were.
    QCOMPARE(file.value(QStringLiteral("PROFILES/1/LastLoginDate")).toByteArray(), QByteArray("c2VjcmV0"));
    QCOMPARE(file.value(QStringLiteral("PROFILES/1/savePassEnabled")).toBool(), true);
    QCOMPARE(file.value(QStringLiteral("PROFILES/1/autoLoginActive")).toBool(), true);
    QCOMPARE(file.value(QStringLiteral("PROFILES/3/LastLoginDate")).toString(), QString());
    // The threshold the logger reads, not the entry's index.
    QCOMPARE(file.value(QStringLiteral("SYSTEM/LogThreshold")).toInt(), 0);
    QCOMPARE(file.value(QStringLiteral("SYSTEM/LogReset")).toInt(), 313);
    QCOMPARE(file.value(QStringLiteral("SCREENS/0/WidthMM")).toString(), QStringLiteral("510"));
    QCOMPARE(file.value(QStringLiteral("SCREENS/0/WidthPx")).toString(), QStringLiteral("1920"));
    QCOMPARE(file.value(QStringLiteral("SCREENS/0/DPIx")).toString(), QStringLiteral("95.624"));
    QCOMPARE(file.value(QStringLiteral("SCREENS/0/d1px")).toString(), QStringLiteral("0.266"));
    QCOMPARE(file.value(QStringLiteral("SCREENS/usedScreen")).toInt(), 0);
    QVERIFY(file.contains(QStringLiteral("GENERALS/LastChangeDate")));
    QVERIFY(!file.contains(QStringLiteral("USER/autoLogin")));
    // The main screen's correction reaches the hardware-info record.
    QCOMPARE(context->getHardwareInfo().value<double>(24), 95.624);
    QCOMPARE(context->getHardwareInfo().value<double>(56), 0.266);
    QVERIFY(fixture.log().contains(QStringLiteral("Change logging threshold")));
}

// Deletes a profile inside the dialog and then cancels the dialog itself. The profile is gone from
// the dialog's own list while the file still has it, so edits are kept in memory until they are
// saved.
void TstSettingsDialog::cancelWritesNothing()
{
    ContextFixture fixture([](QSettings &settings) {
        settings.setValue(QStringLiteral("PROFILES/1/Name"), QStringLiteral("Alpha"));
        settings.setValue(QStringLiteral("PROFILES/1/Host"), QStringLiteral("alpha.local"));
        settings.setValue(QStringLiteral("SYSTEM/LoggingThreshold"), 2);
    });
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    dialog.showTab(SettingsDialog::ProfilesTab);
    dialog.show();
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listWidgetProfile"));
    clickItem(list, QStringLiteral("Alpha"));
    whenShown<QMessageBox>([](QMessageBox *question) {
        // Escape answers the question with no. The same question is confirmed right afterwards, so
        // the first refusal must not leave the dialog in a state that blocks the second try.
        QTest::keyClick(question, Qt::Key_Escape);
    });
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonProfileDelete")), Qt::LeftButton);
    QVERIFY(dialog.profile(1)); // escape keeps it
    clickItem(list, QStringLiteral("Alpha"));
    whenShown<QMessageBox>([](QMessageBox *question) {
        QTest::mouseClick(question->findChild<QAbstractButton *>(QStringLiteral("confirmDelete")), Qt::LeftButton);
    });
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonProfileDelete")), Qt::LeftButton);
    // The dialog now holds no profile 1, which makes sure that the cancel below has a real change
    // to throw away.
    QVERIFY(!dialog.profile(1));
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonCancel")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QSettings file(fixture.settings()->fileName(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("PROFILES/1/Name")).toString(), QStringLiteral("Alpha"));
    // The obsolete key goes at once, cancelled or not.
    QVERIFY(!file.contains(QStringLiteral("SYSTEM/LoggingThreshold")));
}

// Clearing a cache acts on the disk at once, while the check box for the cache takes effect only
// on saving. The test clears the icons, unticks the box, cancels, and then finds the first change
// in the file but not the second.
void TstSettingsDialog::clearIconCacheByClick()
{
    QTemporaryDir root;
    const QString base = root.filePath(QStringLiteral("krs"));
    ContextFixture fixture([&base](QSettings &settings) {
        // Only the base folder is set, so the cache folders are the default ones, cache/ico and
        // cache/files, and the files written below must lie in exactly these.
        settings.setValue(QStringLiteral("PATHS/BasePath"), base + QLatin1Char('/'));
        settings.setValue(QStringLiteral("CACHE/CacheAllowed"), true);
        settings.setValue(QStringLiteral("CACHE/IconDate"), QStringLiteral("01.12.2026"));
    });
    writeFile(base + QStringLiteral("/cache/ico/ok.png"));
    writeFile(base + QStringLiteral("/cache/ico/sub/more.png"));
    writeFile(base + QStringLiteral("/cache/files/a.txt"));
    writeFile(base + QStringLiteral("/cache/files/.hidden"));
    writeFile(base + QStringLiteral("/keep.conf"));

    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    dialog.showTab(SettingsDialog::SystemTab);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *iconButton = dialog.findChild<QAbstractButton *>(QStringLiteral("buttonClearIconCache"));
    auto *fileButton = dialog.findChild<QAbstractButton *>(QStringLiteral("buttonClearFileCache"));
    auto *fileLabel = dialog.findChild<QLabel *>(QStringLiteral("labelFileCache"));
    QVERIFY(iconButton->isEnabled());
    QVERIFY(fileButton->isEnabled());
    // Two files lie in the folder, a.txt and .hidden, and the label counts one. The comparison on
    // the end of the text keeps the caption before the number out of the test.
    QVERIFY(fileLabel->text().endsWith(QStringLiteral(" 1"))); // the hidden file does not count
    keepScreenshot(&dialog, QStringLiteral("6_cache_before"));

    QTest::mouseClick(iconButton, Qt::LeftButton);
    // The icon cache keeps its pictures in sub-folders: they go with it, the folder stays.
    QVERIFY(QDir(base + QStringLiteral("/cache/ico")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QVERIFY(QFileInfo(base + QStringLiteral("/cache/ico")).isDir());
    // The file cache must be untouched by the icon button. The helper lists hidden files too,
    // hence 2 here although the label says 1.
    QCOMPARE(fileNames(base + QStringLiteral("/cache/files")).size(), 2);
    QVERIFY(QFileInfo::exists(base + QStringLiteral("/keep.conf")));
    // With nothing left to delete the button switches itself off, and the date label says that
    // there are no icons.
    QVERIFY(!iconButton->isEnabled());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelIconDate"))->text(), QStringLiteral("No icons"));
    QVERIFY(keepRepaintedScreenshot(&dialog, QStringLiteral("7_cache_after")));

    // Unchecking the cache disables every clear button; the icon date is already written.
    QTest::mouseClick(dialog.findChild<QCheckBox *>(QStringLiteral("checkBoxEnableCache")), Qt::LeftButton);
    QVERIFY(!dialog.findChild<QAbstractButton *>(QStringLiteral("buttonClearAllCaches"))->isEnabled());
    QVERIFY(!fileButton->isEnabled());
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonCancel")), Qt::LeftButton);
    QSettings file(fixture.settings()->fileName(), QSettings::IniFormat);
    // The date went together with the icons, so it is empty although the dialog was cancelled.
    // CacheAllowed is still true, because the unticked box was never saved.
    QCOMPARE(file.value(QStringLiteral("CACHE/IconDate")).toString(), QString());
    QCOMPARE(file.value(QStringLiteral("CACHE/IconDateServerFormat")).toInt(), 0);
    QCOMPARE(file.value(QStringLiteral("CACHE/CacheAllowed")).toBool(), true);
}

// Each row gives folder settings that lead away from a proper cache folder below the base. The
// same two path columns are tried in slightly different spellings, such as ".." and "../", since a
// check on the plain text could catch one and let the other pass.
void TstSettingsDialog::hostileCacheSettings_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QString>("iconPath");
    QTest::addColumn<QString>("filePath");
    // BASE, HOME and OUTSIDE stand for the folders of the test.
    QTest::newRow("empty paths") << "" << "" << "";
    QTest::newRow("relative base") << "krs" << "cache/ico" << "cache/files";
    QTest::newRow("base is home") << "HOME" << "" << "";
    QTest::newRow("base is home, dot") << "HOME" << "." << "./";
    QTest::newRow("dot dot") << "BASE" << ".." << "../";
    // Traced for the file path: base/cache/.. is base, the next .. is the folder above it, and
    // outside is then the neighbour of base. The path starts like a good one and leaves the base
    // only once it is resolved.
    QTest::newRow("dot dot to a sibling") << "BASE" << "../outside" << "cache/../../outside";
    // The text of this path stays below the base, but the link leads to the outside folder. It can
    // be recognised only by following the link.
    QTest::newRow("link out of the base") << "BASE" << "link" << "link/";
    QTest::newRow("base is the root") << "/" << "ROOT" << "ROOT/";
    // One or two slashes behind the base folder name the base itself, so clearing that cache would
    // mean clearing the base.
    QTest::newRow("cache names the base") << "BASE" << "/" << "//";
}

// Puts a marker file in every folder that a row could lead to, presses the button that clears all
// caches, and expects every marker to be there afterwards.
void TstSettingsDialog::hostileCacheSettings()
{
    QFETCH(QString, basePath);
    QFETCH(QString, iconPath);
    QFETCH(QString, filePath);
    QTemporaryDir root;
    // A relative base folder lands in the current folder: let that be the test's own.
    const QString previousCurrent = QDir::currentPath();
    QDir().mkpath(root.filePath(QStringLiteral("current")));
    QDir::setCurrent(root.filePath(QStringLiteral("current")));
    // A failing check returns from the test early, so the old folder is restored by a guard. As it
    // is declared after the temporary folder, it runs first, and the folder is no longer the
    // current one when it is removed.
    const auto restoreCurrent = qScopeGuard([&previousCurrent] { QDir::setCurrent(previousCurrent); });
    const QString base = root.filePath(QStringLiteral("base"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    const QString home = QDir::homePath();
    writeFile(base + QStringLiteral("/base.txt"));
    writeFile(outside + QStringLiteral("/outside.txt"));
    writeFile(home + QStringLiteral("/home.txt"));
    // The link lies inside the base and points to the outside folder, whose outside.txt shows
    // whether the deletion followed it.
    QVERIFY(QFile::link(outside, base + QStringLiteral("/link")));
    writeFile(root.filePath(QStringLiteral("root.txt")));
    // The rows are built before this test's folders exist, so they carry placeholders. QFETCH
    // yields local copies, which may be changed here before the fixture writes them to the
    // settings.
    basePath.replace(QStringLiteral("BASE"), base).replace(QStringLiteral("HOME"), home);
    // The test's own folder stands for /tmp below the root: were it cleared, only its files go.
    iconPath.replace(QStringLiteral("ROOT"), root.path());
    filePath.replace(QStringLiteral("ROOT"), root.path());

    ContextFixture fixture([&](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), basePath);
        settings.setValue(QStringLiteral("PATHS/IconPath"), iconPath);
        settings.setValue(QStringLiteral("PATHS/FilePath"), filePath);
        // The log goes below the base folder: with the root as base it is led into the test's.
        if (basePath == QLatin1String("/"))
            settings.setValue(QStringLiteral("PATHS/LogPath"), root.path().mid(1) + QStringLiteral("/log"));
        settings.setValue(QStringLiteral("CACHE/CacheAllowed"), true);
        settings.setValue(QStringLiteral("CACHE/IconDate"), QStringLiteral("01.12.2026"));
    });
    // The list is taken after the fixture is set up and before the dialog exists, so that only
    // what the dialog does can make a difference.
    const QStringList homeBefore = fileNames(home);
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    dialog.showTab(SettingsDialog::SystemTab);
    dialog.show();
    auto *clearAll = dialog.findChild<QAbstractButton *>(QStringLiteral("buttonClearAllCaches"));
    // Without this check the test would pass for nothing: a disabled button deletes no file
    // whatever the paths are.
    QVERIFY(clearAll->isEnabled());
    QTest::mouseClick(clearAll, Qt::LeftButton);

    QVERIFY(QFileInfo::exists(base + QStringLiteral("/base.txt")));
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/outside.txt")));
    QVERIFY(QFileInfo::exists(home + QStringLiteral("/home.txt")));
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("root.txt"))));
    // isSymLink() looks at the link and not at its target, so this notices a removed link even
    // when the outside folder is still whole.
    QVERIFY(QFileInfo(base + QStringLiteral("/link")).isSymLink());
    // Comparing all names also notices files other than home.txt that went missing, and files that
    // were newly created in the home folder.
    QCOMPARE(fileNames(home), homeBefore);
}

// The screens tab's captions and headings take the colours of element kind 5, as its fields do.
void TstSettingsDialog::screenLabelsTakeTheFieldsColours()
{
    ContextFixture fixture;
    fixture.context()->loadModels();
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    // The expected palette starts as the dialog's own, and the colour model then writes its
    // colours over it.
    QPalette expected = dialog.palette();
    fixture.context()->getColorModel().setPalette(5, expected);
    // The two palettes have to differ in at least one of the compared colours. If they were equal,
    // labels that merely inherit the dialog's palette would pass as well.
    QVERIFY(expected.color(QPalette::WindowText) != dialog.palette().color(QPalette::WindowText)
            || expected.color(QPalette::Window) != dialog.palette().color(QPalette::Window));
    auto *screen = dialog.findChild<QGroupBox *>(QStringLiteral("screen0"));
    QVERIFY(screen);
    const QList<QLabel *> labels = screen->findChildren<QLabel *>();
    // A lower bound on the number of labels keeps the loop from passing on an empty list, for
    // instance after the group box was rebuilt under other parents.
    QVERIFY(labels.size() >= 8);
    for (QLabel *label : labels) {
        QCOMPARE(label->palette().color(QPalette::WindowText), expected.color(QPalette::WindowText));
        QCOMPARE(label->palette().color(QPalette::Window), expected.color(QPalette::Window));
    }
}

// The profile list takes the colours of element kind 5; its rows alternate with the base
// darkened by half, and the texts stand out from either, also while the dialog is inactive.
void TstSettingsDialog::profileListTextStandsOutOnEveryRow()
{
    ContextFixture fixture;
    fixture.context()->loadModels();
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    QPalette design = dialog.palette();
    fixture.context()->getColorModel().setPalette(5, design);
    // The palette is read from the list itself, after the dialog was built, and compared with what
    // the colour model gives for the same element kind.
    const QPalette shown = dialog.findChild<QListWidget *>(QStringLiteral("listWidgetProfile"))->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QCOMPARE(shown.color(group, QPalette::Base), design.color(group, QPalette::Base));
        QCOMPARE(shown.color(group, QPalette::AlternateBase), design.color(group, QPalette::AlternateBase));
        for (QPalette::ColorRole row : {QPalette::Base, QPalette::AlternateBase}) {
            // The contrast is worked out for both row colours, because a text colour chosen for
            // the base alone may be hard to read on the darkened rows in between.
            const double ratio = ReadableColor::contrast(shown.color(group, QPalette::Text), shown.color(group, row));
            QVERIFY2(ratio >= ReadableColor::TextContrast,
                     qPrintable(QStringLiteral("group %1, row %2: %3:1").arg(group).arg(row).arg(ratio)));
        }
    }
}

// A size of zero would turn the resolution into a division by zero. It can come from two sides,
// the file and the keyboard, and the test covers both: a stored width of 0 mm and a typed height
// of 0 pixels.
void TstSettingsDialog::zeroScreenSizesRefused()
{
    ContextFixture fixture([](QSettings &settings) {
        settings.setValue(QStringLiteral("SCREENS/0/WidthMM"), QStringLiteral("0"));
        settings.setValue(QStringLiteral("SCREENS/0/WidthPx"), QStringLiteral("1920"));
        settings.setValue(QStringLiteral("SCREENS/0/HeightMM"), QStringLiteral("300"));
        settings.setValue(QStringLiteral("SCREENS/0/HeightPx"), QStringLiteral("1080"));
    });
    // The hardware record needs sensible values beforehand, since the test reads the record back
    // after saving and expects finite numbers above zero there.
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.25);
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    dialog.showTab(SettingsDialog::ScreensTab);
    dialog.show();
    auto *heightPx = dialog.findChild<QLineEdit *>(QStringLiteral("height0_1"));
    typeInto(heightPx, QStringLiteral("0"));
    QTest::keyClick(heightPx, Qt::Key_Return);
    // The refused 0 is replaced by the last valid value, 1080. An emptied field is treated in the
    // same way just below.
    QCOMPARE(heightPx->text(), QStringLiteral("1080"));
    typeInto(heightPx, QString());
    QTest::keyClick(heightPx, Qt::Key_Return);
    QCOMPARE(heightPx->text(), QStringLiteral("1080"));
    // 1080 pixels times 25.4 divided by 300 mm is 91.44, so the refused inputs left no trace in
    // the derived field either.
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("height0_2"))->text(), QStringLiteral("91,440"));
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonSave")), Qt::LeftButton);
    const double dpiX = fixture.context()->getHardwareInfo().value<double>(24);
    const double mmX = fixture.context()->getHardwareInfo().value<double>(56);
    // A comparison with zero alone would let infinity through, and isfinite alone would accept 0,
    // so both conditions are needed.
    QVERIFY(std::isfinite(dpiX) && dpiX > 0.0);
    QVERIFY(std::isfinite(mmX) && mmX > 0.0);
    QSettings file(fixture.settings()->fileName(), QSettings::IniFormat);
    // The file began with a width of 0 mm; saving must have put a usable width in its place.
    QVERIFY(file.value(QStringLiteral("SCREENS/0/WidthMM")).toDouble() > 0.0);
    // The numbers are stored as text, where a failed division would show up as "inf" or "nan".
    // Searching the text finds that for both directions and both derived values.
    for (const char *key : {"SCREENS/0/DPIx", "SCREENS/0/DPIy", "SCREENS/0/d1px", "SCREENS/0/d1py"}) {
        const QString value = file.value(QLatin1String(key)).toString();
        QVERIFY2(!value.contains(QStringLiteral("inf")) && !value.contains(QStringLiteral("nan")), key);
    }
}

void TstSettingsDialog::screenFieldsStandTwiceTheFormsSpacingApart_data()
{
    // The column does two jobs: a value of 0 or more installs a style with that spacing, and the
    // value is also what the form's spacing() has to report, with -1 meaning that there is no
    // common one.
    QTest::addColumn<int>("formSpacing");
    QTest::newRow("the form without one spacing: the style's own") << -1;
    QTest::newRow("the form spaced 2 every way: 4") << 2;
}

// A screen's fields stand twice the system page's form spacing apart; a form whose rows and
// columns are spaced differently reports none, and the fields keep the style's spacing.
void TstSettingsDialog::screenFieldsStandTwiceTheFormsSpacingApart()
{
    QFETCH(int, formSpacing);
    const QString styleName = QApplication::style()->objectName();
    // The name is copied because installing another style destroys the current one. The guard
    // stands before the dialog, so the old style returns only after the dialog is gone, also when
    // a check fails.
    const auto restoreStyle = qScopeGuard([styleName] { QApplication::setStyle(styleName); });
    // The style has to be in place before the dialog is built, for the layouts take their spacing
    // from it. Its base is newly created because setStyle deletes the style used so far.
    if (formSpacing >= 0)
        QApplication::setStyle(new EvenSpacingStyle(QStyleFactory::create(styleName), formSpacing));
    ContextFixture fixture;
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    // Confirms the starting point: if the form reported something else, the distances expected
    // below would be derived from the wrong case.
    QCOMPARE(dialog.findChild<QFormLayout *>(QStringLiteral("formLayout"))->spacing(), formSpacing);
    dialog.showTab(SettingsDialog::ScreensTab);
    dialog.show();
    auto *systemWidth = dialog.findChild<QLineEdit *>(QStringLiteral("systemWidth0_0"));
    auto *widthMm = dialog.findChild<QLineEdit *>(QStringLiteral("width0_0"));
    auto *widthPx = dialog.findChild<QLineEdit *>(QStringLiteral("width0_1"));
    QVERIFY(systemWidth && widthMm && widthPx);
    QTRY_VERIFY(widthMm->isVisible());
    const QWidget *box = widthMm->parentWidget();
    // With a form spacing of 2 the fields stand 4 apart. For -1 doubling would give a meaningless
    // -2, so the metric of the style is expected instead, asked separately for each direction.
    const int across = formSpacing >= 0 ? 2 * formSpacing
                                         : box->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, box);
    const int down = formSpacing >= 0 ? 2 * formSpacing
                                       : box->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, box);
    QCOMPARE(widthPx->x() - widthMm->geometry().right() - 1, across);
    // The field with the system's width stands directly above, and bottom() is its last pixel row,
    // which explains the minus 1 as in the horizontal case.
    QCOMPARE(widthMm->y() - systemWidth->geometry().bottom() - 1, down);
}

// Without the profiles page the other two move up by one, so showTab has to look for the page and
// must not use the constant as an index: the system page is then at 0 and the screens page at 1.
void TstSettingsDialog::withoutProfilesPage()
{
    ContextFixture fixture([](QSettings &settings) {
        settings.setValue(QStringLiteral("GENERALS/preSelectedPort"), 4900);
    });
    SettingsDialog dialog(fixture.settings(), fixture.context(), false);
    QCOMPARE(dialog.tabWidget()->count(), 2);
    dialog.showTab(SettingsDialog::SystemTab);
    QCOMPARE(dialog.tabWidget()->currentIndex(), 0);
    dialog.showTab(SettingsDialog::ScreensTab);
    QCOMPARE(dialog.tabWidget()->currentIndex(), 1);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonSave")), Qt::LeftButton);
    QSettings file(fixture.settings()->fileName(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("GENERALS/preSelectedPort")).toInt(), 4900);
    // This key was not in the file. Saving adds it with 10000, while the stored port 4900 beside
    // it is kept.
    QCOMPARE(file.value(QStringLiteral("GENERALS/preSelectedTimeout")).toInt(), 10000);
}

// Both commands of the main window open the same dialog, each on its own page. The dialog is
// cancelled inside the action, because trigger() comes back only after it has closed.
void TstSettingsDialog::mainWindowCommandsOpenDialog()
{
    ContextFixture fixture;
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    window.show();
    QVERIFY(window.settingsAction());
    QVERIFY(window.profilesAction()->isVisible());
    // -1 is no valid tab, so the first comparison fails if no dialog came up. For the second
    // command the old value still stands for the profiles page, which differs from the expected
    // one, so a missing dialog is noticed there too.
    int shownTab = -1;
    whenShown<SettingsDialog>([&shownTab](SettingsDialog *dialog) {
        shownTab = dialog->tabWidget()->currentIndex();
        keepScreenshot(dialog, QStringLiteral("0_from_main_window"));
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("pushButtonCancel")), Qt::LeftButton);
    });
    window.profilesAction()->trigger();
    QCOMPARE(shownTab, int(SettingsDialog::ProfilesTab));
    whenShown<SettingsDialog>([&shownTab](SettingsDialog *dialog) {
        shownTab = dialog->tabWidget()->currentIndex();
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("pushButtonCancel")), Qt::LeftButton);
    });
    window.settingsAction()->trigger();
    QCOMPARE(shownTab, int(SettingsDialog::SystemTab));
}

void TstSettingsDialog::cacheButtonsSayWhatTheyDelete_data()
{
    // The captions are given in the order all, icons, files; the test goes through its list of
    // button names with the same index, so both lists must keep this order.
    QTest::addColumn<bool>("english");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("German") << false
                            << QStringList{QStringLiteral("Alles löschen"), QStringLiteral("Icons löschen"),
                                           QStringLiteral("Dateien löschen")};
    QTest::newRow("English") << true
                             << QStringList{QStringLiteral("Delete everything"), QStringLiteral("Delete icons"),
                                            QStringLiteral("Delete files")};
}

// The three buttons of the cache name what each of them deletes, in either language.
void TstSettingsDialog::cacheButtonsSayWhatTheyDelete()
{
    QFETCH(bool, english);
    QFETCH(QStringList, captions);
    // The language is read from the settings, so it has to be stored there before the dialog is
    // built.
    ContextFixture fixture([english](QSettings &settings) {
        settings.setValue(QStringLiteral("SYSTEM/english"), english);
    });
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    dialog.showTab(SettingsDialog::SystemTab);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList names{QStringLiteral("buttonClearAllCaches"), QStringLiteral("buttonClearIconCache"),
                            QStringLiteral("buttonClearFileCache")};
    for (int i = 0; i < names.size(); ++i) {
        auto *button = dialog.findChild<QAbstractButton *>(names.at(i));
        QVERIFY(button);
        QCOMPARE(button->text(), captions.at(i));
    }
}

// Loading a file whose group names are partly no numbers, and saving it without a change, must not
// lose or mix up a profile. The odd ones may get another number but keep their names.
void TstSettingsDialog::unchangedSaveKeepsEveryProfile()
{
    // A file written by hand: 21 numbered profiles, two named ones and one number spelled twice.
    ContextFixture fixture([](QSettings &settings) {
        for (int number = 1; number <= 21; ++number) {
            const QString group = QStringLiteral("PROFILES/%1/").arg(number);
            settings.setValue(group + QStringLiteral("Name"), QStringLiteral("P%1").arg(number));
            settings.setValue(group + QStringLiteral("Host"), QStringLiteral("host%1").arg(number));
        }
        settings.setValue(QStringLiteral("PROFILES/Arbeit/Name"), QStringLiteral("Arbeit"));
        settings.setValue(QStringLiteral("PROFILES/Arbeit/Host"), QStringLiteral("work.local"));
        settings.setValue(QStringLiteral("PROFILES/Zuhause/Name"), QStringLiteral("Zuhause"));
        settings.setValue(QStringLiteral("PROFILES/07/Name"), QStringLiteral("Sieben"));
        // What the login page keeps beside a saved password.
        settings.setValue(QStringLiteral("PROFILES/3/LastLoginHost"), QStringLiteral("anna@host3"));
        settings.setValue(QStringLiteral("SYSTEM/english"), false);
    });
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    dialog.showTab(SettingsDialog::ProfilesTab);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // 21 numbered groups, 2 named ones and the second spelling of 7 make 24. The limit of 10 for
    // adding profiles does not cut off those already stored.
    QCOMPARE(dialog.profileCount(), 24);
    QCOMPARE(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonProfileAdd"))->text(),
             QStringLiteral("Erstellen"));
    auto *notice = dialog.findChild<QLabel *>(QStringLiteral("labelProfileNotice"));
    QVERIFY(notice && notice->isVisible());
    // The notice has to name every group that gets a new number, so that the person can find the
    // profile again.
    for (const char *group : {"Arbeit", "Zuhause", "07"})
        QVERIFY2(notice->text().contains(QLatin1String(group)), qPrintable(notice->text()));
    keepScreenshot(&dialog, QStringLiteral("6_renumbered_profiles"));

    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonSave")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    QSettings file(fixture.settings()->fileName(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("PROFILES"));
    // The new numbers of the odd groups are not fixed here, so the names are collected over all
    // groups and looked up without regard to the number.
    QStringList names;
    for (const QString &group : file.childGroups())
        names.append(file.value(group + QStringLiteral("/Name")).toString());
    file.endGroup();
    QCOMPARE(names.count(), 24);
    // No level stored shows "Debug " and saves its entry, 1.
    QCOMPARE(file.value(QStringLiteral("SYSTEM/LogThreshold")).toInt(), 1);
    for (int number = 1; number <= 21; ++number) {
        QCOMPARE(file.value(QStringLiteral("PROFILES/%1/Name").arg(number)).toString(), QStringLiteral("P%1").arg(number));
        QCOMPARE(file.value(QStringLiteral("PROFILES/%1/Host").arg(number)).toString(), QStringLiteral("host%1").arg(number));
    }
    for (const char *name : {"Arbeit", "Zuhause", "Sieben"})
        QVERIFY2(names.contains(QLatin1String(name)), qPrintable(names.join(QLatin1Char(','))));
    // This key is not edited in the dialog, yet it has to survive the rewriting of the profiles.
    QCOMPARE(file.value(QStringLiteral("PROFILES/3/LastLoginHost")).toString(), QStringLiteral("anna@host3"));
    // A second save without changes changes nothing more.
    SettingsDialog again(fixture.settings(), fixture.context(), true);
    QCOMPARE(again.profileCount(), 24);
    // The second dialog is never shown, so isVisible() would be false in any case. isVisibleTo()
    // tells whether the notice would appear along with the dialog.
    QVERIFY(!again.findChild<QLabel *>(QStringLiteral("labelProfileNotice"))->isVisibleTo(&again));
}

// Covers two profiles: one whose box is unticked in the dialog, and one that was already unticked
// but still has a stored value. After saving, neither value may be left in the file.
void TstSettingsDialog::untickedSavePasswordWritesNoPassword()
{
    ContextFixture fixture([](QSettings &settings) {
        settings.setValue(QStringLiteral("PROFILES/1/Name"), QStringLiteral("Alpha"));
        settings.setValue(QStringLiteral("PROFILES/1/Host"), QStringLiteral("alpha.local"));
        settings.setValue(QStringLiteral("PROFILES/1/savePass"), true);
        settings.setValue(QStringLiteral("PROFILES/1/LastLoginDate"), QByteArray("c2VjcmV0"));
        settings.setValue(QStringLiteral("PROFILES/1/Userpass"), QByteArray("b2xkc2VjcmV0"));
        settings.setValue(QStringLiteral("PROFILES/2/Name"), QStringLiteral("Beta"));
        settings.setValue(QStringLiteral("PROFILES/2/Host"), QStringLiteral("beta.local"));
        settings.setValue(QStringLiteral("PROFILES/2/savePass"), false);
        settings.setValue(QStringLiteral("PROFILES/2/LastLoginDate"), QByteArray("YmV0YQ=="));
    });
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    dialog.showTab(SettingsDialog::ProfilesTab);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listWidgetProfile"));
    clickItem(list, QStringLiteral("Alpha"));
    whenShown<ProfileDialog>([](ProfileDialog *profileDialog) {
        auto *savePass = profileDialog->findChild<QCheckBox *>(QStringLiteral("savePass"));
        QVERIFY(savePass->isChecked());
        QTest::mouseClick(savePass, Qt::LeftButton);
        QVERIFY(!savePass->isChecked());
        QTest::mouseClick(profileDialog->saveButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonProfileEdit")), Qt::LeftButton);
    QVERIFY(!dialog.profile(1)->savePass());
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonSave")), Qt::LeftButton);

    // The file is read as plain bytes, so a value would be found under any key, not just under the
    // ones the test knows.
    QFile raw(fixture.settings()->fileName());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray content = raw.readAll();
    // The last value is searched without its closing equal signs, so the way the INI format writes
    // such characters does not matter.
    for (const char *secret : {"c2VjcmV0", "b2xkc2VjcmV0", "YmV0YQ"})
        QVERIFY2(!content.contains(secret), content.constData());
    QSettings file(fixture.settings()->fileName(), QSettings::IniFormat);
    // Only the stored value goes; the profile itself remains, with its name and the box now off.
    QCOMPARE(file.value(QStringLiteral("PROFILES/1/savePass")).toBool(), false);
    QCOMPARE(file.value(QStringLiteral("PROFILES/1/Name")).toString(), QStringLiteral("Alpha"));
}

// A group name is read as a decimal number; only names that are none, and numbers taken twice,
// get a free number.
void TstSettingsDialog::groupNamesAreDecimalNumbers()
{
    ContextFixture fixture([](QSettings &settings) {
        settings.setValue(QStringLiteral("PROFILES/07/Name"), QStringLiteral("Auch sieben"));
        settings.setValue(QStringLiteral("PROFILES/7/Name"), QStringLiteral("Sieben"));
        settings.setValue(QStringLiteral("PROFILES/08/Name"), QStringLiteral("Acht"));
        settings.setValue(QStringLiteral("PROFILES/x/Name"), QStringLiteral("Ix"));
        settings.setValue(QStringLiteral("PROFILES/3/Name"), QStringLiteral("Drei"));
    });
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listWidgetProfile"));
    QVERIFY(list);
    // Each row keeps the number of its profile in the user data, while the row's text is the name.
    // Mapping one to the other makes the checks independent of the order of the rows.
    QMap<QString, int> numbers;
    for (int row = 0; row < list->count(); ++row)
        numbers.insert(list->item(row)->text(), list->item(row)->data(Qt::UserRole).toInt());
    // Five different names mean that no group was dropped, not even the second spelling of 7.
    QCOMPARE(numbers.size(), 5);
    QCOMPARE(numbers.value(QStringLiteral("Drei")), 3);
    // 08 must be read with base 10. Taken as octal because of the leading zero, it would be no
    // valid number and would be treated like a name.
    QCOMPARE(numbers.value(QStringLiteral("Acht")), 8);
    // Two spellings of 7: the plain one keeps it.
    QCOMPARE(numbers.value(QStringLiteral("Sieben")), 7);
    QVERIFY(numbers.value(QStringLiteral("Auch sieben")) != 7);
    QVERIFY(numbers.value(QStringLiteral("Ix")) > 0);
    // Both get a free number, and each free number is handed out once; otherwise one of the two
    // would overwrite the other on saving.
    QVERIFY(numbers.value(QStringLiteral("Ix")) != numbers.value(QStringLiteral("Auch sieben")));
}

// The rows stand just below, at and above the limit of 10. Eleven is possible because a file may
// hold more profiles than the dialog lets a person add.
void TstSettingsDialog::addButtonAtProfileLimit_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nine") << 9 << true;
    QTest::newRow("ten") << 10 << false;
    QTest::newRow("eleven") << 11 << false;
}

void TstSettingsDialog::addButtonAtProfileLimit()
{
    QFETCH(int, stored);
    QFETCH(bool, enabled);
    // The profiles are numbered from 1 without gaps, so the next one added takes the number right
    // after them.
    ContextFixture fixture([stored](QSettings &settings) {
        for (int number = 1; number <= stored; ++number)
            settings.setValue(QStringLiteral("PROFILES/%1/Name").arg(number), QStringLiteral("P%1").arg(number));
    });
    SettingsDialog dialog(fixture.settings(), fixture.context(), true);
    auto *add = dialog.findChild<QAbstractButton *>(QStringLiteral("pushButtonProfileAdd"));
    QCOMPARE(add->isEnabled(), enabled);
    // The tool tip changes with the state and tells why the button is off, so the state alone
    // would not be enough to check.
    QVERIFY2(add->toolTip().contains(enabled ? QStringLiteral("Ein neues Profil anlegen.")
                                             : QStringLiteral("Es sind maximal 10 Profile erlaubt.")),
             qPrintable(add->toolTip()));
    // With the button disabled there is nothing to click, and the armed helper below would wait
    // for a dialog that never opens.
    if (!enabled)
        return;
    // The tenth, added by the person, closes the button.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    whenShown<ProfileDialog>([](ProfileDialog *profileDialog) {
        typeInto(profileDialog->findChild<QLineEdit *>(QStringLiteral("lineEditProfilname")), QStringLiteral("Zehn"));
        typeInto(profileDialog->findChild<QLineEdit *>(QStringLiteral("lineEditServer")), QStringLiteral("zehn.local"));
        QTest::mouseClick(profileDialog->saveButton(), Qt::LeftButton);
    });
    QTest::mouseClick(add, Qt::LeftButton);
    // Nine stored and one added make 10, so the limit is reached in the running dialog and the
    // button must react without a reload.
    QCOMPARE(dialog.profileCount(), 10);
    QVERIFY(!add->isEnabled());
    QVERIFY(add->toolTip().contains(QStringLiteral("Es sind maximal 10 Profile erlaubt.")));
}

// The class is declared in this source file and not in a header, so the generated meta-object code
// has to be included after it; without that the slots could not be found and run as tests.
KRS_TEST_MAIN_XVFB(TstSettingsDialog)
#include "tst_settingsdialog.moc"
