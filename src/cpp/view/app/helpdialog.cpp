/*
 * Lays out the information window and fills it from the global context, which supplies settings,
 * logger, style, colours, icons and numbered texts and may be null. The constructor builds the
 * widgets, styles them through applyDesign and connects the signals last; later model, icon and
 * language changes go back through the same design, text and icon methods. The log page holds text
 * only while it is selected, since selectTab reads the file on entering it and clears it on
 * leaving. The mail button fills the clipboard before it opens the mail link. Geometry is restored
 * on construction and stored on the close event.
 */
#include "view/app/helpdialog.h"

#include "engine/dynamiczwstyle.h"
#include "model/colormodel.h"
#include "model/iconcontainer.h"
#include "model/zwfontmetrics.h"
#include "service/buildinfo.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/interactionmodel.h"
#include "view/elements/styledbutton.h"
#include "view/forms/framewidget.h"
#include "view/lists/menu.h"
#include "view/windows/interactivedialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSysInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <zlib.h>

namespace {

// The part before the slash is the settings group. The constructor reads this key and
// saveGeometrySetting writes it, so both must go on using the same one.
const QString geometryKey = QStringLiteral("GENERALS/HelpDialogGeometry");

} // namespace

const QString HelpDialog::supportAddress = QStringLiteral("support@krs-client.de");

// The order inside matters: the tabs and the button must exist before applyDesign, which uses them
// without null checks, and the signals are connected after the pages are in place. A null context
// is allowed: the window then opens without style, icons or texts from the text table.
HelpDialog::HelpDialog(GlobalContext *context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("HelpDialog"));
    setWindowModality(Qt::WindowModal);
    resize(551, 464);
    setWindowIcon(IconContainer::builtInIcon(QStringLiteral("krs")));
    auto *layout = new QVBoxLayout(this); // owned by the dialog
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);
    // Pages are addressed by position from here on: 0 is the about page and 1 the log page.
    // applyTexts, selectTab, processIconUpdate and the tab icons below rely on these numbers, so a
    // page put in between means changing all of them.
    m_tabs = new QTabWidget(this); // owned by the dialog
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_tabs->setTabPosition(QTabWidget::North);
    layout->addWidget(m_tabs);

    auto *about = new QWidget(m_tabs); // owned by the tabs
    about->setObjectName(QStringLiteral("about"));
    auto *aboutLayout = new QGridLayout(about); // owned by the page
    aboutLayout->setContentsMargins(2, 2, 2, 2);
    m_versionBox = new QGroupBox(about); // owned by the page
    m_versionBox->setObjectName(QStringLiteral("groupBox"));
    auto *versionLayout = new QVBoxLayout(m_versionBox); // owned by the box
    m_version = new QLabel(m_versionBox); // owned by the box
    m_version->setObjectName(QStringLiteral("label_version"));
    m_version->setWordWrap(true);
    m_version->setMargin(5);
    m_version->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
    // Plain text keeps characters such as < in a path from being read as markup and shows the line
    // feeds that join the version lines.
    m_version->setTextFormat(Qt::PlainText);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionLayout->addWidget(m_version);
    m_systemBox = new QGroupBox(about); // owned by the page
    m_systemBox->setObjectName(QStringLiteral("groupBox_2"));
    m_systemBox->setFlat(true);
    auto *systemLayout = new QVBoxLayout(m_systemBox); // owned by the box
    m_system = new QLabel(m_systemBox); // owned by the box
    m_system->setObjectName(QStringLiteral("label_systeminfo"));
    m_system->setWordWrap(true);
    m_system->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    systemLayout->addWidget(m_system);
    aboutLayout->addWidget(m_versionBox, 0, 0);
    aboutLayout->addWidget(m_systemBox, 1, 0);
    m_tabs->addTab(about, QString());

    auto *logPage = new QWidget(m_tabs); // owned by the tabs
    logPage->setObjectName(QStringLiteral("log"));
    auto *logLayout = new QGridLayout(logPage); // owned by the page
    logLayout->setContentsMargins(2, 2, 2, 2);
    m_logPath = new QLabel(logPage); // owned by the page
    m_logPath->setObjectName(QStringLiteral("labelLogPath"));
    m_logPath->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_log = new QPlainTextEdit(logPage); // owned by the page
    m_log->setObjectName(QStringLiteral("logTextEdit"));
    logLayout->addWidget(m_logPath, 0, 0);
    logLayout->addWidget(m_log, 1, 0);
    m_tabs->addTab(logPage, QString());

    auto *buttons = new QHBoxLayout; // owned by the dialog's layout below
    layout->addLayout(buttons);
    buttons->addStretch(1);
    m_mail = new StyledButton(text(37), text(37, true), QStringLiteral("mail_senden"), 0, 0, m_context, -1,
                              this); // owned by the dialog
    m_mail->setObjectName(QStringLiteral("mailBtn"));
    buttons->addWidget(m_mail);
    buttons->addStretch(1);

    // Without a context there are no settings, and this pointer stays null. It is used again
    // further down for the settings file and the base path, where null gives empty entries.
    QSettings *settings = m_context ? m_context->getSettings() : nullptr;
    // On the first run the key is missing and the size set by resize above stays.
    if (settings && settings->contains(geometryKey))
        restoreGeometry(settings->value(geometryKey).toByteArray());

    // QWidget::setStyle doesn't take ownership, so the context's style object has to outlive the
    // widgets that use it.
    if (m_context && m_context->getStyle())
        m_tabs->setStyle(m_context->getStyle());
    m_tabs->setTabIcon(0, icon(QStringLiteral("info")));
    m_tabs->setTabIcon(1, icon(QStringLiteral("protokoll")));

    m_log->setAcceptDrops(false);
    m_log->setUndoRedoEnabled(false);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setReadOnly(true);
    // Must follow setReadOnly, which replaces the interaction flags with its own. The keyboard
    // flag lets the cursor be moved with the keys, and each move brings highlightCurrentLine
    // along.
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (m_context && m_context->getStyle())
        m_log->setStyle(m_context->getStyle());

    // Icon, caption and frame.
    m_mail->setContentFlags(GKnopf::IconImage | GKnopf::Caption | GKnopf::Frame);
    m_mail->setShortcutKey(38);

    // Runs once by hand here, because the model signal that calls it later is connected only at
    // the end.
    applyDesign();

    // Empty when there is no context or no logger; the log line in the list below then ends after
    // its label.
    const QString logFile = m_context && m_context->getLogger() ? m_context->getLogger()->logFilePath() : QString();
    QStringList lines;
    // The KRS_ macros have to be string literals, since they are joined with their neighbours by
    // the preprocessor and compiler. QT_VERSION_STR is the Qt the program was built with, while
    // zlibVersion() asks the library loaded at run time, as qVersion() does for the system label.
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

    // Reacts to pressed and not to clicked, so the mail is prepared as soon as the button goes
    // down and not on release.
    connect(m_mail, &QAbstractButton::pressed, this, &HelpDialog::processSendMail);
    connect(m_log, &QPlainTextEdit::cursorPositionChanged, this, &HelpDialog::highlightCurrentLine);
    // Connected after both addTab calls: the first page added to an empty tab widget already emits
    // currentChanged, which would run selectTab in the middle of the construction.
    connect(m_tabs, &QTabWidget::currentChanged, this, &HelpDialog::selectTab);
    if (m_context) {
        // Both connections name the dialog as receiver, so Qt drops them when it is destroyed,
        // although the context lives on.
        connect(m_context, &GlobalContext::notifyModelReceived, this, &HelpDialog::processModelUpdate);
        connect(m_context, &GlobalContext::notifyIconReceived, this, &HelpDialog::processIconUpdate);
    }
}

HelpDialog::~HelpDialog() = default;

// Gives the short form through tr or the long one through trl, which the dialog uses for tooltips
// and the mail body. Without a context it gives an empty string, so callers need no check of their
// own.
QString HelpDialog::text(int number, bool longText) const
{
    if (!m_context)
        return QString();
    return longText ? m_context->trl(number) : m_context->tr(number);
}

QIcon HelpDialog::icon(const QString &name) const
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    return icons ? icons->icon(name) : QIcon();
}

// The texts the dialog takes from the client's text table.
void HelpDialog::applyTexts()
{
    // Each pair is a tab position and its text number: tab 0 takes text 4 and tab 1 takes text 53,
    // the short form as caption and the long form as tooltip.
    for (const auto &tab : {qMakePair(0, 4), qMakePair(1, 53)}) {
        m_tabs->setTabText(tab.first, text(tab.second));
        m_tabs->setTabToolTip(tab.first, text(tab.second, true));
    }
    // Only the about page tells its text over all of it; the log page has none.
    m_tabs->widget(0)->setToolTip(text(4, true));
    m_versionBox->setTitle(text(168));
    m_versionBox->setToolTip(text(168, true));
    m_systemBox->setTitle(text(169));
    m_systemBox->setToolTip(text(169, true));
    m_mail->setCaption(text(37));
    m_mail->setToolTipText(text(37, true));
}

// Called by the constructor and again for every model change, so it must stay repeatable. Texts
// come first because they are also set without a context; all that follows needs one.
void HelpDialog::applyDesign()
{
    applyTexts();
    if (!m_context)
        return;
    m_tabs->setFont(m_context->font(-1, -1));
    // The tab icons are squares as high as a character cell, so they grow with the font. Without
    // metrics the former icon size stays.
    if (const ZWFontMetrics *metrics = m_context->fontMetrics(-1, -1))
        m_tabs->setIconSize(QSize(metrics->cellHeight(), metrics->cellHeight()));
    // Starts from the log's present palette, so roles the colour model doesn't touch keep their
    // value. The same result goes to the tab widget and to its bar.
    QPalette colours = m_log->palette();
    m_context->getColorModel().setPalette(1, colours);
    m_log->setPalette(colours);
    m_tabs->setPalette(colours);
    m_tabs->tabBar()->setPalette(colours);
    m_log->setFont(m_context->font(-14, -1));
    m_version->setToolTip(text(5, true));
    m_system->setText(text(6));
    m_system->setToolTip(text(6, true));
    m_mail->updateDesign();
}

// The arguments are ignored: whichever model changed, the whole design is applied again.
void HelpDialog::processModelUpdate(GlobalContext::ContextModelType, GlobalContext::ContextChangeType,
                                    const QString &)
{
    applyDesign();
}

// Handles an icon that arrives after the dialog was built. The name picks the widget, and names it
// doesn't use are ignored.
void HelpDialog::processIconUpdate(const QString &iconName)
{
    if (iconName == QLatin1String("info"))
        m_tabs->setTabIcon(0, icon(iconName));
    else if (iconName == QLatin1String("protokoll"))
        m_tabs->setTabIcon(1, icon(iconName));
    else if (iconName == QLatin1String("send_mail"))
        m_mail->setIcon(icon(iconName));
}

void HelpDialog::changeEvent(QEvent *event)
{
    // The base class handles the event first; the texts are then read again from the text table.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        applyTexts();
}

QString HelpDialog::aboutText() const { return m_version->text(); }
QString HelpDialog::logText() const { return m_log->toPlainText(); }
QString HelpDialog::logPlaceholder() const { return m_log->placeholderText(); }
QString HelpDialog::systemText() const { return m_system->text(); }

// Serves both callers and the tab bar. For another page it only switches and returns;
// currentChanged then calls it again with the indices equal, and the second pass does the work.
// From tab 0, selectTab(1) thus loads the log once, not twice. An index without a page changes
// nothing, as the tab widget ignores it.
void HelpDialog::selectTab(int index)
{
    if (m_tabs->currentIndex() != index) {
        m_tabs->setCurrentIndex(index); // comes back here through currentChanged
        return;
    }
    setWindowTitle(m_tabs->tabText(index));
    // The file is read afresh on each entry, so coming back to the tab shows lines written
    // meanwhile. Leaving it frees up to 2 MiB of text.
    if (index == 1)
        loadLogFile();
    else
        m_log->clear();
}

// Results and failures both end in the editor: the text on success, else a placeholder, which Qt
// shows only while the editor is empty. Clearing first is therefore needed for the placeholder to
// be seen.
void HelpDialog::loadLogFile()
{
    m_log->clear();
    QSettings *settings = m_context ? m_context->getSettings() : nullptr;
    if (!settings || !settings->contains(QStringLiteral("PATHS/BasePath")) || !settings->contains(QStringLiteral("PATHS/LogPath"))) {
        m_log->setPlaceholderText(QStringLiteral("Pfade für die Logdatei sind nicht gesetzt."));
        return;
    }
    const QString path = m_context->getLogger() ? m_context->getLogger()->logFilePath() : QString();
    // Stays visible only if the file turns out to be empty; a failed open replaces it below.
    m_log->setPlaceholderText(m_context->trl(175) + QStringLiteral(": ") + path);
    m_logPath->setText(QStringLiteral("Log Pfad: ") + path);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_log->setPlaceholderText(QStringLiteral("Fehler beim Lesen der Log-Datei ") + path);
        return;
    }
    // A long-running client writes large logs: only their end is read, from a line start on.
    const qint64 size = file.size();
    QByteArray content;
    if (size > maxLogBytes) {
        file.seek(size - maxLogBytes);
        content = file.read(maxLogBytes);
        const int lineEnd = content.indexOf('\n');
        if (lineEnd >= 0)
            content.remove(0, lineEnd + 1);
    } else {
        content = file.readAll();
    }
    m_log->setPlainText(QString::fromUtf8(content));
}

// Marks the cursor's line through an extra selection, which is only painted and leaves the
// document unchanged. The list replaces the previous one, so one line at a time is marked.
void HelpDialog::highlightCurrentLine()
{
    QTextEdit::ExtraSelection line;
    if (m_context)
        line.format.setBackground(m_context->colorModel().color(-78, -1));
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = m_log->textCursor();
    // A full-width selection without selected text covers just the line of the cursor. With the
    // selection kept, the background would spread over all the selected lines.
    line.cursor.clearSelection();
    m_log->setExtraSelections({line});
}

QString HelpDialog::mailLink() const
{
    const auto text = [this](int number, bool longText) {
        return m_context ? (longText ? m_context->trl(number) : m_context->tr(number)) : QString();
    };
    // The encoded line feed, as a raw one has no place in a link. Two in a row leave an empty line
    // between the paragraphs of the body.
    const QString lineBreak = QStringLiteral("%0A");
    return QStringLiteral("mailto:") + supportAddress + QStringLiteral("?subject=") + text(352, false)
           + QStringLiteral("&body=") + text(352, true) + lineBreak + text(353, true) + lineBreak + lineBreak
           + text(354, true) + lineBreak + lineBreak + text(355, true) + lineBreak + lineBreak;
}

// The clipboard is filled before the mail program opens, so that the log file can be pasted as
// soon as its window appears. A mailto link has no standard field for an attachment.
void HelpDialog::processSendMail()
{
    const QString path = m_context && m_context->getLogger() ? m_context->getLogger()->logFilePath() : QString();
    if (QClipboard *clipboard = QApplication::clipboard()) {
        auto *data = new QMimeData; // owned by the clipboard
        // The uri-list type offers the file itself to programs that paste files, not its path as
        // text.
        data->setData(QStringLiteral("text/uri-list"),
                      QUrl::fromLocalFile(QDir::toNativeSeparators(path)).toString().toLocal8Bit());
        clipboard->setMimeData(data);
    }
    if (QDesktopServices::openUrl(QUrl(mailLink())))
        return;
    // Without a mail program the button would do nothing at all; the person can still write
    // the mail by hand.
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(QStringLiteral("Kein Mailprogramm für die Mail an ") + supportAddress
                                        + QStringLiteral(" gefunden."),
                                    krsGlobals::Warning);
    showMessage(text(37), QStringLiteral("Es ist kein Mailprogramm eingerichtet. Bitte senden Sie die Log-Datei ")
                              + QDir::toNativeSeparators(path) + QStringLiteral(" an ") + supportAddress
                              + QLatin1Char('.'));
}

// Builds the message dialog on the heap, since it has to outlive this call. If the model can't be
// shown, the dialog is deleted at once and the person sees nothing; the error text isn't passed
// on.
void HelpDialog::showMessage(const QString &title, const QString &message)
{
    auto *content = new FrameWidget(0, -1, m_context, 1); // owned by the dialog below
    auto *dialog = new InteractiveDialog(content, this, this); // a child of this window until closed
    QString error;
    if (!dialog->processInteractionModel(InteractionModel(title, message, krsGlobals::Warning), error)) {
        delete dialog;
        return;
    }
    // deleteLater waits for the event loop, so the dialog isn't destroyed while it is still
    // emitting closed.
    connect(dialog, &InteractiveDialog::closed, dialog, &QObject::deleteLater);
    dialog->openDialog();
}

void HelpDialog::saveGeometrySetting()
{
    if (QSettings *settings = m_context ? m_context->getSettings() : nullptr) {
        settings->setValue(geometryKey, saveGeometry());
        // Writes the file now and doesn't wait for QSettings to do so later from the event loop.
        settings->sync();
    }
}

void HelpDialog::closeEvent(QCloseEvent *event)
{
    saveGeometrySetting();
    QDialog::closeEvent(event);
}
