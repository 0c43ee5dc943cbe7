/*
 * Checks that the texts on the two dialogs' widgets are the ones the text table gives for a
 * number. Each data row names a widget by its object name and the expected number. The test
 * function then builds a new fixture and dialog for that row, finds the widget in it and compares.
 * Nothing is shown or clicked, so the texts must be in place once the dialog is constructed.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "controller/profiledata.h"
#include "service/globalcontext.h"
#include "view/app/profiledialog.h"
#include "view/app/settingsdialog.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

// The hints the profile and settings dialogs give on their fields: what an empty field shows
// and what a field or label says when the pointer rests on it, in the client's text table's
// words.
class TstDialogTexts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the rows through the suffix _data, so both names of a pair must change
    // together.
    void profileFieldHints_data();
    void profileFieldHints();
    void settingsToolTips_data();
    void settingsToolTips();
};

void TstDialogTexts::profileFieldHints_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("optional"); // the placeholder adds " ( " + short text 11 + " )"
    QTest::newRow("profile name") << "lineEditProfilname" << 43 << false;
    QTest::newRow("user name") << "lineEditUsername" << 15 << true;
    QTest::newRow("domain") << "lineEditDomain" << 16 << true;
    QTest::newRow("server") << "lineEditServer" << 28 << false;
}

void TstDialogTexts::profileFieldHints()
{
    QFETCH(QString, field);
    QFETCH(int, number);
    QFETCH(bool, optional);
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    // The dialog is given a pointer to this object, so it is declared first and destroyed after
    // the dialog.
    ProfileData data(3);
    ProfileDialog dialog(&data, context);
    const auto *edit = dialog.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    QString placeholder = context->tr(number);
    if (optional)
        placeholder += QStringLiteral(" ( ") + context->tr(11) + QStringLiteral(" )");
    // Empty table texts would let the comparisons below pass on a field without any hint, so they
    // are ruled out first.
    QVERIFY(!context->tr(number).isEmpty());
    QVERIFY(!context->trl(number).isEmpty());
    QCOMPARE(edit->placeholderText(), placeholder);
    QCOMPARE(edit->toolTip(), context->trl(number));
}

void TstDialogTexts::settingsToolTips_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("number"); // 0: the literal text below
    QTest::addColumn<QString>("literal");
    QTest::newRow("auto update") << "label_7" << 23 << QString();
    QTest::newRow("log level") << "label_3" << 26 << QString();
    QTest::newRow("log renewal") << "label" << 310 << QString();
    QTest::newRow("cache box") << "groupBox_3" << 30 << QString();
    QTest::newRow("cache label") << "label_EnableCache" << 31 << QString();
    QTest::newRow("cache check box") << "checkBoxEnableCache" << 31 << QString();
    QTest::newRow("english label") << "Englisch" << 0
                                   << QStringLiteral("KRS Client Felder in englicher Sprache anzeigen");
    QTest::newRow("english check box") << "englishCheckbox" << 0
                                       << QStringLiteral("Client Datenm in englischer Sprachen anzeigen");
    // The pages' tabs, named by their pages.
    QTest::newRow("profiles tab") << "user" << 13 << QString();
    QTest::newRow("system tab") << "system" << 21 << QString();
    QTest::newRow("screen tab") << "desktop" << 300 << QString();
}

void TstDialogTexts::settingsToolTips()
{
    QFETCH(QString, widget);
    QFETCH(int, number);
    QFETCH(QString, literal);
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    SettingsDialog dialog(fixture.settings(), context, true);
    const QString expected = number ? context->trl(number) : literal;
    QVERIFY(!expected.isEmpty());
    auto *found = dialog.findChild<QWidget *>(widget);
    QVERIFY(found);
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    // A page's tool tip sits on its tab, any other widget's on itself. For "user" indexOf gives
    // the page's index and the tab is asked; for "label_7", which is no page, it gives -1 and the
    // widget is asked.
    const int page = tabs->indexOf(found);
    QCOMPARE(page >= 0 ? tabs->tabToolTip(page) : found->toolTip(), expected);
}

KRS_TEST_MAIN(TstDialogTexts)
#include "tst_dialogtexts.moc"
