/*
 * Shows version and system facts on one tab and the end of the log file on another, and opens a
 * prepared support mail. Switching tabs drives the log: currentChanged leads to selectTab, which
 * loads the file when the log page appears and empties the view when another page does. Settings,
 * logger and texts come from the context, and without one the dialog still opens with empty texts.
 * The window geometry is read in the constructor and written back whenever the dialog is closed or
 * finished.
 */
#include "view/helpdialog.h"

#include "service/buildinfo.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "view/menu.h"
#include "view/styledbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTextEdit>
#include <QUrl>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSysInfo>
#include <QTabWidget>
#include <QVBoxLayout>

#include <zlib.h>

namespace {

// Shared by the restore in the constructor and by saveGeometrySetting; both have to use the same
// key or the stored geometry is not found again.
const QString geometryKey = QStringLiteral("GENERALS/HelpDialogGeometry");

} // namespace

const QString HelpDialog::supportAddress = QStringLiteral("support@krs-client.de");

HelpDialog::HelpDialog(GlobalContext *context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("HelpDialog"));
    setWindowModality(Qt::WindowModal);
    resize(551, 464);
    auto *layout = new QVBoxLayout(this); // owned by the dialog
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);
    m_tabs = new QTabWidget(this); // owned by the dialog
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(m_tabs);

    auto *about = new QWidget(m_tabs); // owned by the tabs
    about->setObjectName(QStringLiteral("about"));
    auto *aboutLayout = new QVBoxLayout(about); // owned by the page
    aboutLayout->setContentsMargins(2, 2, 2, 2);
    m_version = new QLabel(about); // owned by the page
    m_version->setObjectName(QStringLiteral("label_version"));
    m_version->setWordWrap(true);
    m_version->setMargin(5);
    // Plain text keeps characters such as < and & in file paths from being read as markup.
    m_version->setTextFormat(Qt::PlainText);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_system = new QLabel(about); // owned by the page
    m_system->setObjectName(QStringLiteral("label_systeminfo"));
    m_system->setWordWrap(true);
    aboutLayout->addWidget(m_version);
    aboutLayout->addWidget(m_system);
    m_tabs->addTab(about, m_context ? m_context->tr(4) : QString());

    auto *logPage = new QWidget(m_tabs); // owned by the tabs
    logPage->setObjectName(QStringLiteral("log"));
    auto *logLayout = new QVBoxLayout(logPage); // owned by the page
    logLayout->setContentsMargins(2, 2, 2, 2);
    m_logPath = new QLabel(logPage); // owned by the page
    m_logPath->setObjectName(QStringLiteral("labelLogPath"));
    m_logPath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_log = new QPlainTextEdit(logPage); // owned by the page
    m_log->setObjectName(QStringLiteral("logTextEdit"));
    m_log->setReadOnly(true);
    // The log is replaced as a whole on each load, so an undo history would only hold on to old
    // copies of it.
    m_log->setUndoRedoEnabled(false);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setAcceptDrops(false);
    logLayout->addWidget(m_logPath);
    logLayout->addWidget(m_log);
    m_tabs->addTab(logPage, m_context ? m_context->tr(53) : QString());

    auto *buttons = new QHBoxLayout; // owned by the dialog's layout below
    layout->addLayout(buttons);
    buttons->addStretch(1);
    m_mail = new StyledButton(m_context ? m_context->tr(37) : QString(), m_context ? m_context->trl(37) : QString(),
                              QStringLiteral("mail_senden"), 0, 0, m_context, -1, this); // owned by the dialog
    m_mail->setObjectName(QStringLiteral("mailBtn"));
    m_mail->setShortcutKey(38);
    buttons->addWidget(m_mail);
    buttons->addStretch(1);
    // Connected to pressed, so the mail is prepared when the button goes down, not when it is
    // released.
    connect(m_mail, &QAbstractButton::pressed, this, &HelpDialog::processSendMail);
    connect(m_log, &QPlainTextEdit::cursorPositionChanged, this, &HelpDialog::highlightCurrentLine);

    QSettings *settings = m_context ? m_context->getSettings() : nullptr;
    const QString logFile = m_context && m_context->getLogger() ? m_context->getLogger()->logFilePath() : QString();
    // The Qt version listed here is the one compiled against, while the system label asks
    // qVersion() for the library loaded at run time, so the two can differ. The build macros have
    // to be string literals, as they are joined at compile time.
    QStringList lines;
    lines << QStringLiteral("krs Version ") + QStringLiteral(KRS_VERSION_MAJOR "." KRS_VERSION_MINOR "." KRS_VERSION_PATCH)
                 + QStringLiteral(" vom ") + QStringLiteral(KRS_GIT_COMMIT_DATE)
          << QStringLiteral("krs Programm: ") + QCoreApplication::applicationFilePath()
          << QStringLiteral("lokale Settings: ") + (settings ? settings->fileName() : QString())
          << QStringLiteral("lokale Daten: ") + (settings ? settings->value(QStringLiteral("PATHS/BasePath")).toString() : QString())
          << QStringLiteral("Protokoll: ") + logFile
          << QStringLiteral("Build-System: ") + QSysInfo::buildAbi() + QStringLiteral(" ( ") + QSysInfo::buildCpuArchitecture() + QStringLiteral(" )")
          << QStringLiteral("Git Hash: ") + QStringLiteral(KRS_GIT_COMMIT)
          << QStringLiteral("Qt Version: ") + QStringLiteral(QT_VERSION_STR)
          << QStringLiteral("ZLib Version: ") + QString::fromLatin1(zlibVersion())
          << QStringLiteral("Built Datum: ") + QStringLiteral(__DATE__) + QStringLiteral(" um: ") + QStringLiteral(__TIME__);
    m_version->setText(lines.join(QLatin1Char('\n')));
    // On Linux the system is named by its distribution and kernel in place of a Windows version.
    m_system->setText(QStringLiteral("System : ") + QSysInfo::prettyProductName() + QStringLiteral(" (")
                      + QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion() + QStringLiteral(")\n")
                      + QStringLiteral("Qt-Version : ") + QString::fromLatin1(qVersion()));

    // Connected after both pages are added: the first addTab already changes the current index,
    // and selectTab would then use m_log before it is created. As a result the constructor neither
    // sets the title nor loads the log; that takes a call of selectTab or a tab change.
    connect(m_tabs, &QTabWidget::currentChanged, this, &HelpDialog::selectTab);
    // Comes after the resize above, so a stored geometry wins over the default of 551 by 464.
    if (settings && settings->contains(geometryKey))
        restoreGeometry(settings->value(geometryKey).toByteArray());
}

HelpDialog::~HelpDialog() = default;

QString HelpDialog::aboutText() const { return m_version->text(); }
QString HelpDialog::logText() const { return m_log->toPlainText(); }
QString HelpDialog::logPlaceholder() const { return m_log->placeholderText(); }
QString HelpDialog::systemText() const { return m_system->text(); }

// Works in two passes when the page has to change. With page 0 showing, selectTab(1) switches the
// tabs, the signal calls selectTab(1) again, and that inner call finds the indexes equal and does
// the work. Calling it with the page already showing skips the switch and reloads the log. An
// index without a page changes nothing.
void HelpDialog::selectTab(int index)
{
    if (m_tabs->currentIndex() != index) {
        m_tabs->setCurrentIndex(index); // comes back here through currentChanged
        return;
    }
    setWindowTitle(m_tabs->tabText(index));
    // The log page has index 1 because it is added second; a page inserted before it would need
    // this number changed.
    if (index == 1)
        loadLogFile();
    else
        m_log->clear();
}

// Messages go into the placeholder, which Qt shows only while the editor is empty, hence the clear
// at the start. Both path settings merely have to exist; the file name itself comes from the
// logger.
void HelpDialog::loadLogFile()
{
    m_log->clear();
    QSettings *settings = m_context ? m_context->getSettings() : nullptr;
    if (!settings || !settings->contains(QStringLiteral("PATHS/BasePath")) || !settings->contains(QStringLiteral("PATHS/LogPath"))) {
        m_log->setPlaceholderText(QStringLiteral("Pfade für die Logdatei sind nicht gesetzt."));
        return;
    }
    // The context needs no further null check from here on, since the settings tested above could
    // only come from it.
    const QString path = m_context->getLogger() ? m_context->getLogger()->logFilePath() : QString();
    m_log->setPlaceholderText(m_context->trl(175) + QStringLiteral(": ") + path);
    m_logPath->setText(QStringLiteral("Log Pfad: ") + path);
    QFile file(path);
    // An empty path, as left by a missing logger, is reported the same way as a file that cannot
    // be opened, and replaces the placeholder set just before.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_log->setPlaceholderText(QStringLiteral("Fehler beim Lesen der Log-Datei ") + path);
        return;
    }
    // A long-running client writes large logs: only their end is read, from a line start on.
    const qint64 size = file.size();
    QByteArray content;
    // With a limit of 1000 bytes, for example, a file of 2500 is read from byte 1500 on, and one
    // of exactly 1000 is read whole.
    if (size > maxLogBytes) {
        file.seek(size - maxLogBytes);
        content = file.read(maxLogBytes);
        // The cut can fall inside a line or even inside a UTF-8 character. Dropping everything
        // through the first line break repairs both, as that byte is never part of a longer
        // character. If the tail holds no line break, it is kept as it is.
        const int lineEnd = content.indexOf('\n');
        if (lineEnd >= 0)
            content.remove(0, lineEnd + 1);
    } else {
        content = file.readAll();
    }
    m_log->setPlainText(QString::fromUtf8(content));
}

void HelpDialog::highlightCurrentLine()
{
    QTextEdit::ExtraSelection line;
    if (m_context)
        line.format.setBackground(m_context->colorModel().color(-78, -1));
    // Stretches the background over the full width of the view, which Qt does for a cursor without
    // a selection; that is why clearSelection follows on the copied cursor.
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = m_log->textCursor();
    line.cursor.clearSelection();
    // Replaces the whole list, so the highlight of the previous line disappears without being
    // removed separately. The user's own selection is not affected, as only a copy of the cursor
    // was cleared.
    m_log->setExtraSelections({line});
}

QString HelpDialog::mailLink() const
{
    // The flag chooses between the two text calls for a number: 352 gives the subject through tr
    // and the first line of the body through trl. Without a context the texts are empty and the
    // link still has its full form.
    const auto text = [this](int number, bool longText) {
        return m_context ? (longText ? m_context->trl(number) : m_context->tr(number)) : QString();
    };
    // A line break has to be percent-encoded inside a mailto link; two in a row leave an empty
    // line in the mail.
    const QString lineBreak = QStringLiteral("%0A");
    return QStringLiteral("mailto:") + supportAddress + QStringLiteral("?subject=") + text(352, false)
           + QStringLiteral("&body=") + text(352, true) + lineBreak + text(353, true) + lineBreak + lineBreak
           + text(354, true) + lineBreak + lineBreak + text(355, true) + lineBreak + lineBreak;
}

void HelpDialog::processSendMail()
{
    const QString path = m_context && m_context->getLogger() ? m_context->getLogger()->logFilePath() : QString();
    // A mailto link has no standard way to carry an attachment, so the log file is put on the
    // clipboard as a file reference for pasting. This happens before the mail program is opened,
    // so it is ready by then.
    if (QClipboard *clipboard = QApplication::clipboard()) {
        auto *data = new QMimeData; // owned by the clipboard
        data->setData(QStringLiteral("text/uri-list"),
                      QUrl::fromLocalFile(QDir::toNativeSeparators(path)).toString().toLocal8Bit());
        clipboard->setMimeData(data);
    }
    QDesktopServices::openUrl(QUrl(mailLink()));
}

void HelpDialog::saveGeometrySetting()
{
    if (QSettings *settings = m_context ? m_context->getSettings() : nullptr) {
        settings->setValue(geometryKey, saveGeometry());
        // Writes the value out at once instead of leaving it to a later automatic sync.
        settings->sync();
    }
}

void HelpDialog::closeEvent(QCloseEvent *event)
{
    // QDialog::closeEvent rejects a visible dialog, which leads to done() and saves a second time;
    // the repeated write does no harm.
    saveGeometrySetting();
    QDialog::closeEvent(event);
}

// Accepting and rejecting both end here, so the geometry is kept on those ways out too. It is
// taken before the base call hides the dialog.
void HelpDialog::done(int result)
{
    saveGeometrySetting();
    QDialog::done(result);
}
