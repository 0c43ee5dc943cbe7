#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "view/viewers/fileviewblockmodel.h"
#include "view/windows/contentwindowbase.h"

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>

#include <deque>
#include <memory>

class DataBlock;
class FileViewScrollBar;
class QTextDecoder;
class ZWQobject;

/// The read-only text window of a server file. The server sends the text in data chunks; the
/// viewer cuts it into blocks that end before a line break, shows a window of at most five
/// neighbouring blocks and asks for the block before or after when the person scrolls towards
/// the edge of what it holds. Its scroll bar spans the lines of the whole file. On request it
/// saves the text shown into the file folder and asks the server to take the file back.
class FileViewer : public QPlainTextEdit, public ContentWindowBase
{
    Q_OBJECT

public:
    static constexpr int BlockSize = 800;
    static constexpr int FirstBlocks = 3;
    // Text received but not yet shown is cut off beyond this many characters. The display takes
    // at most three blocks of it and the next reply replaces the rest, so more is never shown;
    // the limit keeps a server that streams without end from filling the memory.
    static constexpr int ReceivedLimit = 64 * 1024;
    static constexpr int RecordSize = 3616;
    static constexpr int WindowBlock = 536;

    FileViewer(uint windowNumber, int appId, ZWQobject *record, GlobalContext *context, QWidget *parent = nullptr);
    ~FileViewer() override;

    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    const char *windowRecord() const override { return m_record.constData(); }
    QString tabName() const override { return QStringLiteral("tab_tab"); }
    bool isFixedSize(Qt::Orientation orientation) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    bool processIncomingData(ZWQobject *package, QString &errMessage) override;

    /// The display step: cuts the received text into blocks and shows them.
    void showData();
    /// Asks the server for the block that starts at a character position of the file.
    void requestBlock(qint64 position);
    /// Writes the text shown into the file folder and asks the server to take it back.
    void saveText();

    QString serverPath() const { return m_serverPath; }
    QString fileName() const { return m_fileName; }
    QString receivedText() const { return m_received; }
    const FileViewBlockModel &blockModel() const { return m_blocks; }
    bool direction() const { return m_direction; }
    FileViewScrollBar *fileScrollBar() const { return m_scrollBar; }
    int visibleLines() const { return m_visibleLines; }
    /// The file line of the first line shown in the document.
    int firstLine() const { return m_firstLine; }
    /// The file line at the top of the view.
    int topLine() const;

signals:
    void showIssue(const InteractionModel &issue);
    void sendEvent(const bcallTyp &event);
    void notifyToCloseWindow(uint windowId, bool removeReferance);
    void hideWindow();
    void showWindow();
    void sizeChanged();
    void resizeWindow(bool calcNewPosition = true);
    void makeImportantWindow(uint widgetId);
    void modelChanged(GlobalContext::ContextModelType type);

public slots:
    void scrollbarDidScroll(int value);
    void processModelUpdate(GlobalContext::ContextModelType type,
                            GlobalContext::ContextChangeType change = GlobalContext::ModelInstalled,
                            const QString &dataName = QString());

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // Up, Down, Page Up and Page Down move through the whole file as the wheel does; the
    // window's focus managers would take them as focus moves and shortcuts, so the viewer
    // sees them first.
    QObject *ownKeyFilter() override { return this; }
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool processFileShow(const ZWQobject &record, QString &errMessage);
    bool processFunction(const ZWQobject &record, QString &errMessage);
    bool processChunk(const ZWQobject &record, QString &errMessage);
    bool processFileReply(const ZWQobject &record, QString &errMessage);
    void takeServerPath(const ZWQobject &record);
    void applyFontStep();
    void placeScrollBar();
    void showBlock(std::unique_ptr<DataBlock> block, bool after);
    void dropShownBlock(const DataBlock &block, bool first);
    void positionDocument();
    void checkBlocks(int value, bool grew);
    void fillView();
    void followDocument(int documentTop);
    // path: the file folder, "/" and the file name, as the server is told; checked: the file it
    // names, as the transfer path guard resolved it, to write (may be null).
    bool localPath(QString *path, QString *checked, krsGlobals::MessageType problemType);
    QString readText(const ZWQobject &record, int offset, int width) const;
    void log(const QString &text, krsGlobals::MessageType type) const;

    QString m_serverPath;
    QString m_fileName;
    FileViewScrollBar *m_scrollBar = nullptr; // child
    int m_lastValue = 0;
    int m_visibleLines = 0;
    FileViewBlockModel m_blocks;
    QString m_received;
    bool m_direction = true;
    QByteArray m_record;

    // The document shows the text of the blocks held; per block the characters it takes there
    // (a "\r\n" is one line end in the document).
    std::deque<int> m_shownLengths;
    int m_firstLine = 0;
    std::unique_ptr<QTextDecoder> m_decoder;
    bool m_decoderUtf8 = false;
    bool m_receivedCut = false;
    // Blanks dropped from the end of the last chunk.
    int m_trimmedBlanks = 0;
    // The block asked for and not yet answered; -1 when none.
    qint64 m_pendingPosition = -1;
    bool m_pendingAfter = true;
    // A reply shorter than a block ended the file; nothing lies after the last block then.
    bool m_atEnd = false;
    bool m_following = false;
    bool m_cursorUnset = false;
};
