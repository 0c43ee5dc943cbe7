#include "view/viewers/fileviewer.h"

#include "engine/dynamiczwstyle.h"
#include "records/bcallput.h"
#include "records/filerecords.h"
#include "records/zwqobject.h"
#include "service/logger.h"
#include "service/transferpathguard.h"
#include "utilitys/krsglobals.h"
#include "view/viewers/datablock.h"
#include "view/viewers/fileviewscrollbar.h"
#include "view/windows/customheaderbarinterface.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextDecoder>
#include <QTextDocument>
#include <QTextStream>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// bcfshow (f/16)
constexpr int ShowLineCount = 16;
constexpr int PathWidth = 256;
// bcfshowfkt (f/17)
constexpr quint8 SaveFunction = 16;
constexpr quint8 IgnoredFunction = 17;
// bcsdata (s/8)
constexpr int DataFunction = 19;
constexpr int DataText = 20;
constexpr quint8 FirstChunk = 0x01;
constexpr quint8 LastChunk = 0x04;
// bccfile (c/5)
constexpr int RequestPosition = 24;
constexpr int RequestLength = 32;
constexpr quint8 ReadBlock = 2;
constexpr quint8 TakeBack = 1;
constexpr quint8 FileRequestKind = 15;
// Client texts
constexpr int FileFolderText = 174;
constexpr int ScrollMissText = 476;

} // namespace

FileViewer::FileViewer(uint windowNumber, int appId, ZWQobject *record, GlobalContext *context, QWidget *parent)
    : QPlainTextEdit(parent), ContentWindowBase(windowNumber, appId, context, 0)
{
    setObjectName(QStringLiteral("FileViewer ") + QString::number(windowNumber));
    m_record = QByteArray(RecordSize, '\0');
    if (record)
        std::memcpy(m_record.data(), record->getPackage(), size_t(std::min(record->recordSize(), RecordSize)));
    if (context && context->getStyle())
        setStyle(context->getStyle());
    updatePalette();
    // The file's lines are scrolled by a bar of our own beside the text; the text's own bar only
    // follows it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBar = new FileViewScrollBar(this); // child
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &FileViewer::scrollbarDidScroll);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FileViewer::followDocument);
    // The text moves its own bar with that bar's signals blocked (paging, the cursor kept in
    // view); that it scrolled shows in its update request.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int dy) {
        if (dy != 0)
            followDocument(verticalScrollBar()->value());
    });
    applyFontStep();
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setMouseTracking(true);
    if (context)
        connect(context, &GlobalContext::notifyModelReceived, this, &FileViewer::processModelUpdate,
                Qt::UniqueConnection);
}

FileViewer::~FileViewer() = default;

bool FileViewer::isFixedSize(Qt::Orientation orientation) const
{
    const quint8 flags = quint8(m_record.at(WindowBlock + WwinPlacementFlags));
    return flags & (orientation == Qt::Vertical ? 0x10 : 0x08);
}

QSize FileViewer::minimumSizeHint() const
{
    QSize hint = preferredSize();
    const QSize stored = storedSizeHint();
    if (stored.isValid() && !stored.isNull())
        hint = hint.expandedTo(stored);
    return hint;
}

QSize FileViewer::sizeHint() const
{
    return size();
}

int FileViewer::topLine() const
{
    return m_firstLine + verticalScrollBar()->value();
}

void FileViewer::log(const QString &text, krsGlobals::MessageType type) const
{
    if (GlobalContext *ctx = context(); ctx && ctx->getLogger())
        ctx->getLogger()->log(text, type);
}

QString FileViewer::readText(const ZWQobject &record, int offset, int width) const
{
    const int available = std::min(width, record.recordSize() - offset);
    if (available <= 0)
        return QString();
    const char *source = record.getPackage() + offset;
    // Only trailing blanks end a field: a message the server begins with a blank keeps it.
    return record.cms() == 1 ? krsGlobals::readTextFieldUtf8(source, available)
                             : krsGlobals::readTextField(source, available);
}

bool FileViewer::processIncomingData(ZWQobject *package, QString &errMessage)
{
    GlobalContext *ctx = context();
    if (!package) {
        errMessage = ctx ? ctx->msgGroupNotProcessed(QStringLiteral("Fileviewer"), widgetId()) : QString();
        return false;
    }
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    if (group == 'g' && number == 3) {
        if (!header())
            return false;
        if (header()->processButtonState(package->getPackage()))
            return true;
        errMessage = ctx ? ctx->msgUnknownElement(QStringLiteral("FileViewer"), widgetId(), QStringLiteral("headerButton"),
                                                  package->value<qint32>(20), QString())
                         : QString();
        return false;
    }
    if (group == 'f' && number == 17)
        return processFunction(*package, errMessage);
    if (group == 'f' && number == 16)
        return processFileShow(*package, errMessage);
    if (group == 's' && number == 8)
        return processChunk(*package, errMessage);
    if (group == 's' && number == 10)
        return processFileReply(*package, errMessage);
    if (group == 'b' && number == 5) {
        bool taken = false;
        processWindowSize(*package, &taken, &errMessage);
        return taken;
    }
    errMessage = ctx ? ctx->msgGroupNotProcessed(QStringLiteral("Fileviewer"), widgetId()) : QString();
    return false;
}

bool FileViewer::processFunction(const ZWQobject &record, QString &errMessage)
{
    const quint8 function = record.value<quint8>(ShowFunctionRecord::Function);
    switch (function) {
    case SaveFunction:
        saveText();
        return true;
    case IgnoredFunction:
        return false;
    case ShowFunctionRecord::KeepFunction:
        return true;
    default:
        break;
    }
    errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("FileViewer"), widgetId(),
                                                                  QStringLiteral("fshowfkt.fkt = ")
                                                                      + QString::number(function))
                           : QString();
    return false;
}

void FileViewer::takeServerPath(const ZWQobject &record)
{
    m_serverPath = readText(record, ShowRecord::ServerPath, PathWidth);
    const int slash = m_serverPath.lastIndexOf(QLatin1Char('/'));
    m_fileName = slash < 0 ? m_serverPath : m_serverPath.mid(slash);
}

bool FileViewer::processFileShow(const ZWQobject &record, QString &errMessage)
{
    std::memcpy(m_record.data(), record.getPackage(), size_t(std::min(record.recordSize(), RecordSize)));
    const quint8 function = record.value<quint8>(ShowRecord::Function);
    switch (function) {
    case 1:
    case 6:
    case 8:
        // The window part and the header part must have arrived whole before they are applied;
        // a close, hide or show applies neither.
        if (record.packageLength() < ShowRecord::HeaderPart) {
            errMessage = QStringLiteral("FileViewer (evnr = ") + QString::number(widgetId())
                         + QStringLiteral(") bcfshow unvollständig: lenc = ") + QString::number(record.lenc());
            return false;
        }
        setWindowRecord(m_record.constData() + WindowBlock);
        takeServerPath(record);
        if (CustomHeaderBarInterface *bar = header()) {
            bar->setWindowRecord(m_record.constData() + WindowBlock,
                                 m_record.constData() + ShowRecord::HeaderPart);
            bar->setTitelTooltip(m_serverPath);
        }
        m_scrollBar->setFixedRange(std::max(0, record.value<qint32>(ShowLineCount)));
        return true;
    case 2:
    case 7:
        emit notifyToCloseWindow(widgetId(), function == 7);
        return true;
    case 4:
        emit hideWindow();
        return true;
    case 5:
        takeServerPath(record);
        emit showWindow();
        emit makeImportantWindow(widgetId());
        return true;
    default:
        break;
    }
    errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("FileViewer"), widgetId(),
                                                                  QStringLiteral("fshow.wwin.fkt = ")
                                                                      + QString::number(function))
                           : QString();
    return false;
}

bool FileViewer::processChunk(const ZWQobject &record, QString &errMessage)
{
    const int length = record.packageLength();
    if (length < DataText) {
        errMessage = QStringLiteral("FileViewer (evnr = ") + QString::number(widgetId())
                     + QStringLiteral(") sdata unvollständig: lenc = ") + QString::number(record.lenc());
        return false;
    }
    const quint8 function = record.value<quint8>(DataFunction);
    const bool utf8 = record.cms() == 1;
    if ((function & FirstChunk) || !m_decoder || m_decoderUtf8 != utf8) {
        if (function & FirstChunk) {
            m_received.clear();
            m_receivedCut = false;
        }
        // One decoder for the chunks of one text, so a character split between two chunks
        // stays whole; bytes that are no character of the code become the replacement character.
        QTextCodec *codec = utf8 ? QTextCodec::codecForName("UTF-8") : krsGlobals::serverCodec();
        if (!codec)
            codec = QTextCodec::codecForName("ISO-8859-15");
        m_decoder.reset(codec->makeDecoder());
        m_decoderUtf8 = utf8;
    }
    const char *text = record.getPackage() + DataText;
    int size = int(qstrnlen(text, uint(length - DataText)));
    const int untrimmed = size;
    while (size > 0 && text[size - 1] == ' ')
        --size;
    m_trimmedBlanks = untrimmed - size;
    const QString decoded = m_decoder->toUnicode(text, size);
    const int room = ReceivedLimit - m_received.size();
    if (decoded.size() > room) {
        m_received += decoded.left(std::max(0, room));
        if (!m_receivedCut)
            log(QStringLiteral("FileViewer (evnr = ") + QString::number(widgetId())
                    + QStringLiteral("): mehr als ") + QString::number(ReceivedLimit)
                    + QStringLiteral(" Zeichen empfangen, der Rest wird nicht angezeigt"),
                krsGlobals::Warning);
        m_receivedCut = true;
    } else {
        m_received += decoded;
    }
    if (function & LastChunk)
        showData();
    return true;
}

bool FileViewer::processFileReply(const ZWQobject &record, QString &errMessage)
{
    const quint32 code = record.value<quint32>(FileReplyRecord::Code);
    const QString text = QStringLiteral("sfile(") + readText(record, FileReplyRecord::ServerPath, PathWidth)
                         + QStringLiteral(") retc = ") + QString::number(code);
    switch (code) {
    case 0:
        return true;
    case 1:
        // The answer comes when it comes: the person may be typing in another window by then.
        emit showIssue(InteractionModel::unasked(InteractionModel(
            QStringLiteral("FileViewer"), text + readText(record, FileReplyRecord::Message, PathWidth),
            krsGlobals::Error)));
        return true;
    case 2:
    case 3:
        log(text, krsGlobals::Debug);
        return true;
    default:
        break;
    }
    errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("FileViewer"), widgetId(),
                                                                  QStringLiteral("sfile.retc = ")
                                                                      + QString::number(code))
                           : QString();
    return false;
}

void FileViewer::showData()
{
    // A reply shorter than a block is the end of the file: it is shown whole. A longer one is
    // cut before its last line break, and the next block is asked for from there. The blanks
    // dropped from the end of the last chunk count: a block that ends in blanks is no shorter.
    const auto cutBlock = [this] {
        auto block = std::make_unique<DataBlock>();
        if (m_received.size() + m_trimmedBlanks >= BlockSize) {
            block->setText(m_received.left(BlockSize));
        } else {
            block->setWholeText(m_received);
            m_atEnd = true;
        }
        m_received.remove(0, block->length());
        return block;
    };
    // The document changes under the text's own bar; the file's bar is set once it is done.
    m_following = true;
    if (m_blocks.count() == 0) {
        m_atEnd = false;
        for (int cut = 0; cut < FirstBlocks && !m_received.isEmpty(); ++cut)
            showBlock(cutBlock(), true);
        QTextCursor cursor = textCursor();
        cursor.movePosition(QTextCursor::Start);
        setTextCursor(cursor);
        m_pendingPosition = -1;
        positionDocument();
        return;
    }
    bool after = m_direction;
    qint64 position = -1;
    if (m_pendingPosition >= 0) {
        after = m_pendingAfter;
        position = m_pendingPosition;
    }
    m_pendingPosition = -1;
    // A block answers from its position on, character for character: blanks it ends in are
    // the file's, and without them the blocks after it would start early.
    m_received += QString(m_trimmedBlanks, QLatin1Char(' '));
    m_trimmedBlanks = 0;
    if (m_received.isEmpty()) {
        if (after)
            m_atEnd = true;
        m_following = false;
        return;
    }
    if (after) {
        showBlock(cutBlock(), true);
    } else {
        // The reply begins at the position asked for; what the first block already shows is
        // not shown twice.
        const qint64 first = m_blocks.firstBlock()->start();
        const qint64 wanted = position >= 0 ? first - position : qint64(m_received.size());
        auto block = std::make_unique<DataBlock>();
        block->setWholeText(m_received.left(int(std::clamp<qint64>(wanted, 0, BlockSize))));
        m_received.clear();
        if (block->length() > 0)
            showBlock(std::move(block), false);
    }
    positionDocument();
    fillView();
}

// The view may have moved on, either way, while a block was on its way: where it now reaches
// past the text held, the next block there is asked for. Only past it, so that a view nearly
// as tall as the blocks held does not swing to and fro between the two ends.
void FileViewer::fillView()
{
    if (m_blocks.count() == 0 || m_pendingPosition >= 0)
        return;
    const int value = m_scrollBar->value();
    const int top = value - m_firstLine;
    if (top < 0 && m_blocks.firstBlock()->start() > 0)
        checkBlocks(value, false);
    else if (top + m_visibleLines > m_blocks.lineCount())
        checkBlocks(value, true);
}

void FileViewer::showBlock(std::unique_ptr<DataBlock> block, bool after)
{
    if (!block || block->length() == 0)
        return;
    QTextDocument *doc = document();
    const int before = doc->characterCount();
    QTextCursor cursor(doc);
    cursor.movePosition(after ? QTextCursor::End : QTextCursor::Start);
    cursor.insertText(block->text());
    const int shown = doc->characterCount() - before;
    const int lines = block->lineCount();
    if (after) {
        m_shownLengths.push_back(shown);
        if (std::unique_ptr<DataBlock> dropped = m_blocks.appendBlock(std::move(block)))
            dropShownBlock(*dropped, true);
    } else {
        m_shownLengths.push_front(shown);
        m_firstLine = std::max(0, m_firstLine - lines);
        if (std::unique_ptr<DataBlock> dropped = m_blocks.prependBlock(std::move(block)))
            dropShownBlock(*dropped, false);
    }
}

void FileViewer::dropShownBlock(const DataBlock &block, bool first)
{
    if (m_shownLengths.empty())
        return;
    const int shown = first ? m_shownLengths.front() : m_shownLengths.back();
    QTextCursor cursor(document());
    if (first) {
        m_shownLengths.pop_front();
        cursor.movePosition(QTextCursor::Start);
        cursor.setPosition(std::min(shown, document()->characterCount() - 1), QTextCursor::KeepAnchor);
        m_firstLine += block.lineCount();
    } else {
        m_shownLengths.pop_back();
        cursor.movePosition(QTextCursor::End);
        cursor.setPosition(std::max(0, document()->characterCount() - 1 - shown), QTextCursor::KeepAnchor);
        m_atEnd = false;
    }
    cursor.removeSelectedText();
}

void FileViewer::positionDocument()
{
    m_following = true;
    verticalScrollBar()->setValue(m_scrollBar->value() - m_firstLine);
    m_following = false;
    viewport()->update();
}

void FileViewer::followDocument(int documentTop)
{
    if (m_following)
        return;
    m_scrollBar->setValue(m_firstLine + documentTop);
}

void FileViewer::scrollbarDidScroll(int value)
{
    positionDocument();
    const bool grew = value > m_lastValue;
    m_lastValue = value;
    checkBlocks(value, grew);
}

void FileViewer::checkBlocks(int value, bool grew)
{
    if (m_blocks.count() == 0)
        return;
    const int top = value - m_firstLine;
    const int line = top + (grew ? m_visibleLines : 0);
    int slot = m_blocks.blockIndexForLine(line);
    // A view taller than a block reaches past the second last block in one step: going down
    // there, or up into the first block, still asks for the next block instead of stopping.
    if (grew && slot > 3)
        slot = 3;
    else if (!grew && slot == 0)
        slot = 1;
    const bool full = m_blocks.count() >= FileViewBlockModel::MaximumBlocks;
    switch (slot) {
    case 1: {
        const DataBlock *first = m_blocks.firstBlock();
        m_direction = false;
        // With five blocks held the last one goes: only when none of it is shown.
        const bool lastHidden = !full || top + m_visibleLines < m_blocks.lineCount() - m_blocks.lastBlock()->lineCount();
        if (first->start() > 0 && m_pendingPosition < 0 && lastHidden) {
            m_pendingAfter = false;
            requestBlock(std::max<qint64>(0, first->start() - BlockSize));
        }
        break;
    }
    case 3: {
        const DataBlock *last = m_blocks.lastBlock();
        m_direction = true;
        const bool firstHidden = !full || top > m_blocks.firstBlock()->lineCount();
        if (!m_atEnd && m_pendingPosition < 0 && firstHidden) {
            m_pendingAfter = true;
            requestBlock(last->start() + last->length());
        }
        break;
    }
    case 2:
        break;
    default:
        log(QStringLiteral("nicht im anzeigeblock aber auch keinen angefragt. In fileviewer ")
                + QString::number(ScrollMissText),
            krsGlobals::Error);
        break;
    }
}

bool FileViewer::localPath(QString *path, QString *checked, krsGlobals::MessageType problemType)
{
    GlobalContext *ctx = context();
    if (!ctx)
        return false;
    QString folder;
    QString detail;
    const int problem = ctx->path(folder, GlobalContext::FileFolder, detail);
    if (problem > 0) {
        // Asked for by the server's order or after its reply, while the person may type elsewhere.
        emit showIssue(InteractionModel::unasked(InteractionModel(
            ctx->tr(FileFolderText),
            ctx->trl(FileFolderText) + QLatin1Char(' ') + m_fileName + QStringLiteral(". ") + detail, problemType)));
        return false;
    }
    // The server names the file; it is written nowhere but in the file folder. The server is
    // told the folder as set and the name as it gave it, links and doubled slashes kept.
    *path = folder + QLatin1Char('/') + m_fileName;
    const TransferPathGuard guard(folder, &ctx->pickedPaths());
    QString reason;
    if (m_fileName.isEmpty() || !guard.allows(*path, checked, &reason)) {
        emit showIssue(InteractionModel::unasked(InteractionModel(
            ctx->tr(FileFolderText),
            ctx->trl(FileFolderText) + QLatin1Char(' ') + m_fileName + QStringLiteral(". ") + reason, problemType)));
        return false;
    }
    return true;
}

void FileViewer::requestBlock(qint64 position)
{
    QString local;
    if (!localPath(&local, nullptr, krsGlobals::Error)) {
        m_pendingPosition = -1;
        return;
    }
    m_pendingPosition = position;
    bcallTyp request;
    request.setHeader(FileRequestRecord::Size, 'c', 5);
    request.bytes[8] = char(ReadBlock);
    request.bytes[10] = char(FileRequestKind);
    put<quint32>(request, FileRequestRecord::Window, widgetId());
    put<qint64>(request, RequestPosition, position);
    put<qint64>(request, RequestLength, BlockSize);
    krsGlobals::writeTextField(m_serverPath, request.bytes + FileRequestRecord::ServerPath, PathWidth);
    krsGlobals::writeTextField(local, request.bytes + FileRequestRecord::LocalPath, PathWidth);
    emit sendEvent(request);
}

void FileViewer::saveText()
{
    QString local;
    QString checked;
    if (!localPath(&local, &checked, krsGlobals::Warning))
        return;
    QFile file(checked);
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    bool written = false;
    if (opened) {
        QTextStream stream(&file);
        if (QTextCodec *codec = krsGlobals::serverCodec())
            stream.setCodec(codec);
        stream << toPlainText();
        stream.flush();
        written = stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
        file.close();
    }
    if (!written) {
        // The detail says which step failed: a file that could not be opened, or one whose
        // text did not reach it whole.
        const QString step = opened ? QStringLiteral("Schreiben abgebrochen") : QStringLiteral("Datei nicht geöffnet");
        GlobalContext *ctx = context();
        // The save is the server's order: the person may be typing in another window meanwhile.
        emit showIssue(InteractionModel::unasked(
            InteractionModel(ctx ? ctx->tr(FileFolderText) : QStringLiteral("FileViewer"),
                             (ctx ? ctx->trl(FileFolderText) : QString()) + QLatin1Char(' ') + local
                                 + QStringLiteral(": ") + file.errorString() + QLatin1Char(' ')
                                 + QString::number(int(file.error())) + QStringLiteral(" (") + step
                                 + QLatin1Char(')'),
                             krsGlobals::Error)));
        return;
    }
    bcallTyp request;
    request.setHeader(FileRequestRecord::Size, 'c', 5);
    request.bytes[8] = char(TakeBack);
    request.bytes[9] = 1;
    request.bytes[10] = char(FileRequestKind);
    request.bytes[11] = 5;
    put<quint32>(request, FileRequestRecord::Window, widgetId());
    krsGlobals::writeTextField(m_serverPath, request.bytes + FileRequestRecord::ServerPath, PathWidth);
    krsGlobals::writeTextField(local, request.bytes + FileRequestRecord::LocalPath, PathWidth);
    emit sendEvent(request);
}

void FileViewer::applyFontStep()
{
    updateFont();
    if (GlobalContext *ctx = context())
        setFont(ctx->font(-14, -1));
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    m_visibleLines = height() / lineHeight;
    // A page of the bar is the lines shown, as the bar counts lines.
    m_scrollBar->setFixedPageStep(std::max(1, m_visibleLines));
    placeScrollBar();
}

void FileViewer::placeScrollBar()
{
    const int width = m_scrollBar->sizeHint().width();
    setViewportMargins(0, 0, width, 0);
    const QRect area = contentsRect();
    m_scrollBar->setGeometry(area.right() - width + 1, area.top(), width, area.height());
}

void FileViewer::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    m_visibleLines = height() / lineHeight;
    m_scrollBar->setFixedPageStep(std::max(1, m_visibleLines));
    placeScrollBar();
    event->accept();
}

void FileViewer::wheelEvent(QWheelEvent *event)
{
    // A sideways turn moves the long lines as in any text; only the file's lines go by its bar.
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    if (!isBlocked())
        m_direction = delta.y() < 0;
    QApplication::sendEvent(m_scrollBar, event);
}

bool FileViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this || event->type() != QEvent::KeyPress || isBlocked() || isFocusSuspended()
        || isKeyHandlingDisabled())
        return QPlainTextEdit::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    if (modifiers == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Down: action = QAbstractSlider::SliderSingleStepAdd; break;
        case Qt::Key_Up: action = QAbstractSlider::SliderSingleStepSub; break;
        case Qt::Key_PageDown: action = QAbstractSlider::SliderPageStepAdd; break;
        case Qt::Key_PageUp: action = QAbstractSlider::SliderPageStepSub; break;
        default: break;
        }
    }
    if (action == QAbstractSlider::SliderNoAction)
        return QPlainTextEdit::eventFilter(watched, event);
    m_direction = action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd;
    m_scrollBar->triggerAction(action);
    return true;
}

void FileViewer::mousePressEvent(QMouseEvent *event)
{
    if (isBlocked() || isFocusSuspended())
        return;
    QPlainTextEdit::mousePressEvent(event);
}

void FileViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_cursorUnset && event->buttons() == Qt::NoButton) {
        m_cursorUnset = true;
        window()->unsetCursor();
    }
    if (isBlocked() || isFocusSuspended())
        return;
    QPlainTextEdit::mouseMoveEvent(event);
}

void FileViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (isBlocked() || isFocusSuspended())
        return;
    QPlainTextEdit::mouseReleaseEvent(event);
}

void FileViewer::leaveEvent(QEvent *event)
{
    m_cursorUnset = false;
    QPlainTextEdit::leaveEvent(event);
}

void FileViewer::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                    const QString &dataName)
{
    Q_UNUSED(change)
    Q_UNUSED(dataName)
    // The whole font step, not the windows' font alone: the file keeps its fixed-pitch font, and
    // the lines in sight, by which the bar pages and the blocks are asked for, follow its height.
    if (type == GlobalContext::ClientConfiguration || type == GlobalContext::Fonts)
        applyFontStep();
    else if (type == GlobalContext::ElementDesign)
        updateSizes();
    emit modelChanged(type);
}
