#include "view/editors/editor.h"

#include "engine/dynamiczwstyle.h"
#include "records/eventrecord.h"
#include "records/zwqrecords.h"
#include "service/logger.h"
#include "view/editors/scrollsummaryview.h"
#include "view/editors/textdocument.h"
#include "view/editors/texteditor.h"
#include "view/editors/undostack.h"
#include "view/windows/customheaderbarinterface.h"
#include "view/windows/focusmanager.h"

#include <QFile>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cstring>

namespace {

// f/11: the edit part, then the window part.
constexpr int ChangedOffset = 13;
constexpr quint8 OpenedChanged = 2;
constexpr int ButtonCountOffset = Editor::WindowBlock + ContentWindowBase::WwinButtonCount;

// s/8
constexpr int DataKind = 18;
constexpr int DataChunkFlags = 19;
constexpr quint8 FirstDataChunk = 0x01;
constexpr quint8 LastDataChunk = 0x04;
constexpr quint8 HistoryKind = 5;

// s/11
constexpr int EditListFunction = 8;
constexpr quint8 CloseList = 10;

// g/3
constexpr int EditButtonState = 8;
constexpr int ButtonNumber = 20;

// e/2
constexpr quint8 EditorEventSource = 8;
constexpr quint8 ViewCloseKind = 3;

// Key function codes the window looks at before the header's buttons do.
constexpr int FirstShortcutCode = 36;
constexpr int LastShortcutCode = 54;
constexpr int SearchShortcutCode = 44;
constexpr int CompletionShortcutCode = 37;

std::unique_ptr<ZWQbcfedit> copyOfEditRecord(const ZWQbcfedit *record)
{
    return record ? std::make_unique<ZWQbcfedit>(*record) : std::make_unique<ZWQbcfedit>();
}

} // namespace

Editor::Editor(uint windowNumber, int appId, ZWQbcfedit *record, GlobalContext *context, QThread *editorThread,
               QWidget *parent, bool flag)
    : QWidget(parent)
    , ContentWindowBase(windowNumber, appId, context, flag ? 1 : 0)
    , m_editRecord(copyOfEditRecord(record))
    , m_innerRecord(copyOfEditRecord(record))
    , m_editorThread(editorThread)
{
    m_innerEditor = new TextEditor(context, int(windowNumber), m_innerRecord.get(), this); // child
    setupLayout();
    connectEditor();
}

Editor::Editor(uint windowNumber, int appId, ZWQbcfedit *record, GlobalContext *context, QThread *editorThread,
               Editor *other, QWidget *parent, bool flag)
    : QWidget(parent)
    , ContentWindowBase(windowNumber, appId, context, flag ? 1 : 0)
    , m_editRecord(copyOfEditRecord(record))
    , m_innerRecord(copyOfEditRecord(record))
    , m_editorThread(editorThread)
{
    // Child; it shares the other window's text and undo stack.
    m_innerEditor = new TextEditor(context, int(windowNumber), m_innerRecord.get(),
                                   other ? other->textEditor() : nullptr, this);
    setupLayout();
    if (other) {
        connect(other, &Editor::sendEditFkt, this, &Editor::receiveEditFkt);
        connect(this, &Editor::sendEditFkt, other, &Editor::receiveEditFkt);
    }
    connectEditor();
}

Editor::~Editor()
{
    emit notifyToCloseEditor(m_innerEditor->getFilePath(), widgetId(), this);
    // The inner editor keeps a pointer to its record copy, which goes with the members.
    delete m_innerEditor;
    m_innerEditor = nullptr;
}

void Editor::setupLayout()
{
    setObjectName(QStringLiteral("Editor ") + QString::number(widgetId()));
    QWidget::setVisible(false);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    setFocusPolicy(Qt::StrongFocus);
    m_summaryView = new ScrollSummaryView(&m_innerEditor->lineMarkMap(), context(), this); // child
    m_mainLayout = new QVBoxLayout(this); // owned by the window
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_editorRow = new QHBoxLayout; // owned by the main layout
    m_editorRow->setContentsMargins(0, 0, 0, 0);
    m_editorRow->setSpacing(0);
    m_editorRow->addWidget(m_innerEditor, 1);
    m_editorRow->addWidget(m_summaryView);
    m_mainLayout->addLayout(m_editorRow, 1);
    m_autosavePending = true;
    applyDesign();
    applyFont();
}

void Editor::applyDesign()
{
    updatePalette();
    m_innerEditor->applyDesign();
    m_summaryView->applyDesign();
    update();
}

void Editor::applyFont()
{
    updateFont();
    m_innerEditor->applyFont();
    m_summaryView->applyFont();
}

void Editor::connectEditor()
{
    if (GlobalContext *ctx = context()) {
        if (DynamicZWStyle *style = ctx->getStyle())
            setStyle(style);
        connect(ctx, &GlobalContext::notifyModelReceived, this, &Editor::processModelUpdate, Qt::UniqueConnection);
    }
    connect(m_innerEditor, &TextEditor::sendEvent, this, &Editor::sendEvent);
    connect(m_innerEditor, &TextEditor::showIssue, this, &Editor::showIssue);
    // Without an info bar the window's own notices go to the log.
    connect(m_innerEditor, &TextEditor::showIssueIntern, this,
            [this](const InteractionModel &notice) { log(notice.getText(), krsGlobals::Information); });
    connect(m_innerEditor, &TextEditor::sendFileChanged, this, &Editor::setFileChanged);
    connect(m_innerEditor, &TextEditor::notifyShowOverlayPicture, this, &Editor::notifyShowOverlayPicture);
    connect(m_innerEditor, &TextEditor::notifyHideOverlayPicture, this, &Editor::notifyHideOverlayPicture);
    connect(m_innerEditor, &TextEditor::focusEvent, this, &Editor::focusEvent);
    connect(m_innerEditor, &TextEditor::sendPackageGroup, this, &Editor::sendData, Qt::DirectConnection);
    connect(m_innerEditor, &TextEditor::makeImportantWindow, this, &Editor::makeImportantWindow);
    connect(m_innerEditor, &TextEditor::enablePaintevents, this, &Editor::enablePaintevents);
    connect(m_innerEditor, &TextEditor::sendEditRequest, this, &Editor::sendEditRequest);
    connect(m_innerEditor, &QPlainTextEdit::blockCountChanged, m_summaryView, &ScrollSummaryView::setBlockCount);
    connect(m_innerEditor, &TextEditor::visibleHeightChanged, m_summaryView, &ScrollSummaryView::setVisibleHeight);
    connect(m_innerEditor, &TextEditor::issuesUpdated, m_summaryView, qOverload<>(&QWidget::update));
    connect(m_innerEditor, &QObject::destroyed, m_summaryView, &ScrollSummaryView::processEditorDeleted);
    connect(m_summaryView, &ScrollSummaryView::overviewPressed, m_innerEditor, &TextEditor::cursorRowChanged);
    m_summaryView->setBlockCount(m_innerEditor->blockCount());
}

void Editor::log(const QString &text, krsGlobals::MessageType type) const
{
    if (GlobalContext *ctx = context(); ctx && ctx->getLogger())
        ctx->getLogger()->log(text, type);
}

const char *Editor::windowPartOf(const ZWQbcfedit *record) const
{
    return record->getPackage() + WindowBlock;
}

const char *Editor::windowRecord() const
{
    return m_editRecord->getPackage();
}

bool Editor::isFixedSize(Qt::Orientation orientation) const
{
    const quint8 flags = m_editRecord->value<quint8>(WindowBlock + WwinPlacementFlags);
    return flags & (orientation == Qt::Vertical ? 0x10 : 0x08);
}

QSize Editor::minimumSizeHint() const
{
    const QSize stored = storedMinimumSizeHint();
    return isUsable(stored) ? stored : QWidget::minimumSizeHint();
}

QSize Editor::sizeHint() const
{
    const QSize preferred = preferredSize();
    return isUsable(preferred) ? preferred : QWidget::sizeHint();
}

QSharedPointer<TextDocument> Editor::sharedDocument() const
{
    return m_innerEditor->sharedDocument();
}

QSharedPointer<UndoStack> Editor::sharedUndoStack() const
{
    return m_innerEditor->sharedUndoStack();
}

QString Editor::getFilePath(bool filePath) const
{
    return filePath ? m_innerEditor->getFilePath() : m_innerEditor->getFullPath();
}

int Editor::getEditType() const
{
    return m_innerEditor->editType();
}

void Editor::setEditType(int type)
{
    m_innerEditor->setEditType(type);
}

QString Editor::getEditName() const
{
    return m_innerEditor->getEditName();
}

void Editor::setEditRecord(ZWQbcfedit *record)
{
    m_innerEditor->setEditRecord(record);
    setToolTip(getEditName());
}

void Editor::setViewCount(bool shared, int count)
{
    m_sharedView = shared;
    m_viewCount = count;
}

void Editor::setStartRow(int row)
{
    m_innerEditor->setPendingRow(row);
}

void Editor::requestFile(TransferTask task, bool timeCheckFirst)
{
    m_innerEditor->requestFile(task, timeCheckFirst);
}

void Editor::setBlocked(bool blocked)
{
    ContentWindowBase::setBlocked(blocked);
    m_innerEditor->setBlocked(blocked);
}

void Editor::setHeaderBar(CustomHeaderBarInterface *header)
{
    ContentWindowBase::setHeaderBar(header);
    // The header's buttons carry the shortcuts (Ctrl+S saves): the keys typed into the text
    // come by the window to the header's focus manager.
    if (FocusManager *manager = focusManager()) {
        installEventFilter(manager);
        m_innerEditor->installEventFilter(this);
    }
    if (header && header->headerObject())
        connect(header->headerObject(), SIGNAL(notifyHeaderButtonTriggered(bcallTyp)), this,
                SLOT(processHeaderBtnTriggered(bcallTyp)), Qt::UniqueConnection);
}

void Editor::setContentFocus()
{
    emit focusEvent(widgetId());
    m_innerEditor->setFocus(Qt::OtherFocusReason);
}

void Editor::focusEditor()
{
    emit focusEvent(widgetId());
    setFocus(Qt::OtherFocusReason);
}

void Editor::setLayoutId(int layoutId, krsGlobals::LayoutType layoutType)
{
    emit sendLayoutId(layoutId, layoutType, int(widgetId()));
}

void Editor::repaintContent(QList<QObject *> *objects)
{
    checkAutosaveExists();
    m_autosavePending = false;
    ContentWindowBase::repaintContent(objects);
}

void Editor::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    m_innerEditor->setVisible(visible);
}

bool Editor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_innerEditor || event->type() != QEvent::KeyPress || !context())
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QList<int> codes = context()->keyModel().keyCodes(key);
    QList<int> shortcuts;
    for (int code : codes) {
        if (code >= FirstShortcutCode && code <= LastShortcutCode)
            shortcuts.append(code);
    }
    if (shortcuts.isEmpty())
        return false;
    if (shortcuts.contains(SearchShortcutCode)) {
        m_innerEditor->initSearchFromSelection();
        return true;
    }
    if (shortcuts.contains(CompletionShortcutCode) && m_innerEditor->cancelCompletion())
        return true;
    FocusManager *manager = focusManager();
    if (!manager)
        return false;
    // Taken when no one passes it on up the tree.
    bool passedOn = false;
    const QMetaObject::Connection watch = connect(manager, &FocusManager::processShortcutToParent, this,
                                                  [&passedOn](const QList<int> &) { passedOn = true; });
    manager->checkAndProcessShortcut(codes);
    disconnect(watch);
    return !passedOn;
}

void Editor::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    emit focusEvent(widgetId());
}

void Editor::select(int currentRow)
{
    emit makeImportantWindow(widgetId());
    m_innerEditor->cursorRowChanged(currentRow);
}

void Editor::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                const QString &dataName)
{
    Q_UNUSED(change)
    Q_UNUSED(dataName)
    if (!context())
        return;
    switch (type) {
    case GlobalContext::ClientConfiguration:
    case GlobalContext::Fonts:
        applyFont();
        break;
    case GlobalContext::ElementDesign:
        updateSizes();
        break;
    case GlobalContext::Colors:
        applyDesign();
        break;
    default:
        break;
    }
    emit modelChanged(type);
}

// ---- records -----------------------------------------------------------------------------------

bool Editor::processIncomingData(ZWQobject *package, QString &errMessage)
{
    GlobalContext *ctx = context();
    const auto notProcessed = [&](const QString &name) {
        errMessage = ctx ? ctx->msgGroupNotProcessed(name, widgetId())
                         : name + QStringLiteral(" (evnr = ") + QString::number(widgetId()) + QLatin1Char(')');
        return false;
    };
    if (!package)
        return notProcessed(QStringLiteral("fEdit"));
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    switch (group) {
    case 'b':
        if (number == 5) {
            bool taken = false;
            processWindowSize(*package, &taken, &errMessage);
            return taken;
        }
        break;
    case 'd':
        if (number == 2) {
            m_innerEditor->processFilePackage(package);
            return true;
        }
        break;
    case 'f':
        if (number == 11)
            return processEditRecord(*package, errMessage);
        if (number == 13) {
            if (auto *function = dynamic_cast<ZWQbcfeditfkt *>(package))
                return processEditFunction(*function, errMessage, true);
        }
        break;
    case 'g':
        if (number == 3)
            return processButtonState(*package, errMessage);
        break;
    case 's':
        if (number == 8)
            return processDataRecord(*package, errMessage);
        if (number == 10) {
            m_innerEditor->processFilePackage(package);
            return true;
        }
        if (number == 11) {
            if (package->value<quint8>(EditListFunction) == CloseList) {
                emit notifyToCloseWindow(widgetId(), false);
                return true;
            }
            return m_innerEditor->processEditList(*package, errMessage);
        }
        break;
    default:
        return notProcessed(QStringLiteral("fEdit"));
    }
    return notProcessed(QStringLiteral("fedit"));
}

void Editor::takeHeaderRecord()
{
    CustomHeaderBarInterface *bar = header();
    if (!bar)
        return;
    const char *wwin = windowPartOf(m_editRecord.get());
    bar->setWindowRecord(wwin, wwin + WwinButtons);
    bar->setTitelTooltip(getFilePath(false) + QStringLiteral(", ") + getFilePath(true));
}

void Editor::takeWindowPart(const ZWQbcfedit &record)
{
    ContentWindowBase::setWindowRecord(windowPartOf(&record));
    // The window part brings the header's plain title; a changed text keeps its mark.
    if (m_fileChanged)
        setFileChanged(true);
}

bool Editor::processEditRecord(const ZWQobject &record, QString &errMessage)
{
    const auto *edit = dynamic_cast<const ZWQbcfedit *>(&record);
    const quint8 function = record.value<quint8>(WindowBlock + WwinFunction);
    switch (function) {
    case 1:
    case 6: {
        if (!edit)
            break;
        setToolTip(QString());
        // The inner editor moves to the new record before the old copy goes.
        std::unique_ptr<ZWQbcfedit> fresh = copyOfEditRecord(edit);
        m_innerEditor->setDataTransfer(fresh.get());
        m_innerRecord = std::move(fresh);
        if (function == 6) {
            m_editRecord = copyOfEditRecord(edit);
        }
        if (CustomHeaderBarInterface *bar = header()) {
            const char *wwin = windowPartOf(edit);
            bar->setWindowRecord(wwin, wwin + WwinButtons);
            bar->setTitelTooltip(getFilePath(false) + QStringLiteral(", ") + getFilePath(true));
        }
        if (m_innerEditor->editType() != 0) {
            // At most as many entries as the window part has room for.
            const int count = qMin<int>(edit->value<quint8>(ButtonCountOffset), WwinMaxButtons);
            for (int i = 0; i < count; ++i) {
                const int entry = WindowBlock + WwinButtons + i * WwinButtonSize;
                if (edit->value<quint8>(entry + HeaderEntryFlags) & ViewCloseFlag)
                    m_viewCloseEntry = i;
            }
        }
        setFileChanged(edit->value<quint8>(ChangedOffset) == OpenedChanged);
        if (function == 6) {
            takeWindowPart(*edit);
            return true;
        }
        Q_FALLTHROUGH();
    }
    case 5:
        if (!edit)
            break;
        m_editRecord = copyOfEditRecord(edit);
        takeWindowPart(*edit);
        setToolTip(QString());
        if (CustomHeaderBarInterface *bar = header())
            bar->setTitelTooltip(getFilePath(false) + QStringLiteral(", ") + getFilePath(true));
        emit showWindow();
        emit makeImportantWindow(widgetId());
        return true;
    case 2:
        emit notifyToCloseWindow(widgetId(), false);
        return true;
    case 7:
        emit notifyToCloseWindow(widgetId(), true);
        return true;
    case 4:
        emit hideWindow();
        return true;
    default:
        break;
    }
    errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("fEdit"), widgetId(),
                                                                  QStringLiteral("fedit.wwin.fkt = ")
                                                                      + QString::number(function))
                           : QStringLiteral("fedit.wwin.fkt = ") + QString::number(function);
    return false;
}

bool Editor::processEditFunction(ZWQbcfeditfkt &record, QString &errMessage, bool fromServer)
{
    const quint8 function = record.value<quint8>(12);
    // A save and the undo to the saved state act on the shared text and stack: one view does them.
    if (fromServer && function != 16 && function != 17)
        emit sendEditFkt(&record);
    if (function == 37) {
        errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("fEdit"), widgetId(),
                                                                      QStringLiteral(" feditfkt.fkt = 37"))
                               : QStringLiteral("feditfkt.fkt = 37");
        return false;
    }
    const bool done = m_innerEditor->processEditFkt(record, errMessage);
    if (function == 26)
        takeHeaderRecord();
    return done;
}

void Editor::receiveEditFkt(ZWQbcfeditfkt *record)
{
    if (!record)
        return;
    const quint8 function = record->value<quint8>(12);
    if (function == 26) {
        m_innerEditor->setFullPath(record->text(0));
        return;
    }
    // The end of a save is told only in the view that saved.
    if (function == 18)
        return;
    QString dropped;
    processEditFunction(*record, dropped, false);
}

bool Editor::processDataRecord(const ZWQobject &record, QString &errMessage)
{
    const quint8 flags = record.value<quint8>(DataChunkFlags);
    if (flags & FirstDataChunk)
        setNeedsRepaint(true);
    if (record.value<quint8>(DataKind) == HistoryKind) {
        errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("fEdit"), widgetId(),
                                                                      QStringLiteral("sdata.typ = 5"))
                               : QStringLiteral("sdata.typ = 5");
        return false;
    }
    const bool taken = m_innerEditor->processDataRecord(record, errMessage);
    if (taken && (flags & LastDataChunk)) {
        setNeedsRepaint(false);
        checkAutosaveExists();
        m_autosavePending = false;
    }
    return taken;
}

bool Editor::processButtonState(const ZWQobject &record, QString &errMessage)
{
    CustomHeaderBarInterface *bar = header();
    const int button = record.value<qint32>(ButtonNumber);
    if (!bar || !bar->processButtonState(record.getPackage())) {
        errMessage = context() ? context()->msgUnknownElement(QStringLiteral("fedit"), widgetId(),
                                                              QStringLiteral(" headerButton"), button, QString())
                               : QStringLiteral("headerButton ") + QString::number(button);
        return false;
    }
    if (button == 1) {
        const quint8 state = record.value<quint8>(EditButtonState);
        QString text = (context() ? context()->logPrefix(appId()) : QString()) + QStringLiteral(" Editor(")
                       + QString::number(widgetId()) + QStringLiteral(") Speichernknopf Status = ")
                       + QString::number(state);
        if (state == 1)
            text += QStringLiteral(" -> speichern geht nicht");
        else if (state == 2)
            text += QStringLiteral(" -> speichern Knopf ist an");
        log(text, krsGlobals::Debug);
    }
    return true;
}

void Editor::setFileChanged(bool changed)
{
    m_fileChanged = changed;
    const QString name = getEditName();
    if (changed) {
        setWindowTitle(name + QLatin1Char('*'));
        if (CustomHeaderBarInterface *bar = header())
            bar->setTitelTexts(name + QLatin1Char('*'), QString());
        return;
    }
    setWindowTitle(name);
    if (CustomHeaderBarInterface *bar = header()) {
        const char *wwin = windowPartOf(m_editRecord.get());
        bar->setTitelTexts(krsGlobals::readTextField(wwin + WwinTitle, 128), QString());
    }
}

void Editor::processHeaderBtnTriggered(const bcallTyp &event)
{
    bcallTyp sent = event;
    qint32 element = 0;
    std::memcpy(&element, sent.bytes + EventRecord::Element, sizeof element);
    if (m_sharedView && m_viewCloseEntry >= 0 && element == m_viewCloseEntry) {
        sent.bytes[EventRecord::Source] = char(EditorEventSource);
        sent.bytes[EventRecord::Kind] = char(ViewCloseKind);
    }
    emit sendEvent(sent);
}

void Editor::checkAutosaveExists()
{
    GlobalContext *ctx = context();
    QString folder;
    QString detail;
    const int problem = ctx ? ctx->path(folder, GlobalContext::FileFolder, detail) : 0;
    if (problem > 0)
        emit showIssue(InteractionModel(ctx->tr(problem), detail, krsGlobals::Warning));
    QString reason;
    const QString name = m_innerEditor->autosavePath(&reason);
    if (name.isEmpty()) {
        log(QStringLiteral("Editor ") + QString::number(widgetId()) + QStringLiteral(": ") + reason,
            krsGlobals::Warning);
        return;
    }
    if (!QFile::exists(name))
        return;
    if (!m_autosavePending || m_sharedView) {
        QFile::remove(name);
        return;
    }
    // This client cannot yet set the copy beside the text for comparison: it stays for the
    // person to take over by hand.
    emit showIssue(InteractionModel(ctx ? ctx->tr(67, 3) : QString(),
                                    getEditName() + QStringLiteral(": eine Autosave-Kopie liegt unter ") + name
                                        + QStringLiteral(" und bleibt erhalten."),
                                    krsGlobals::Warning));
}
