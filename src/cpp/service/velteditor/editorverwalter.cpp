#include "service/velteditor/editorverwalter.h"

#include "engine/networkapp.h"
#include "records/eventrecord.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/transferpathguard.h"
#include "view/editors/editor.h"
#include "view/windows/windowinterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include <cstring>

namespace {

// f/11 text fields in the order of its record class: file path (440) and save path (696).
constexpr int FieldFilePath = 3;
constexpr int FieldFullPath = 4;

// s/8
constexpr int DataKind = 18;
constexpr int DataCount = 16;
// s/10
constexpr int AnswerCode = 8;
constexpr int AnswerNumber = 20;
constexpr int AnswerLocalPath = 336;
constexpr int PathWidth = 256;
// d/2
constexpr int ChunkNumber = 8;

constexpr quint8 EditorSource = 8;
constexpr quint8 KindActive = 0;
constexpr quint8 KindFirstOfFile = 7;

const QString StatusFolder = QStringLiteral("/.statushelp/");

template <typename T>
void put(bcallTyp &record, int offset, T value)
{
    std::memcpy(record.bytes + offset, &value, sizeof value);
}

} // namespace

EditorVerwalter::EditorVerwalter(NetworkApp *app, QMap<uint, QWidget *> *windows, QObject *parent)
    : QObject(parent), m_viewWindows(windows), m_app(app)
{
    if (app) {
        m_appId = app->appId();
        m_globalContext = app->globalContext();
    }
    m_editThread = new QThread(this); // child; quit and joined by the destructor
    m_editThread->setObjectName(QStringLiteral("EditorThread"));
    m_editThread->start();
}

EditorVerwalter::~EditorVerwalter()
{
    m_editThread->quit();
    m_editThread->wait();
    if (!m_globalContext)
        return;
    QString folder;
    QString detail;
    const int problem = m_globalContext->path(folder, GlobalContext::FileFolder, detail);
    if (problem > 0) {
        emit showIssue(InteractionModel(m_globalContext->tr(problem), detail, krsGlobals::Warning));
        return;
    }
    QDir status(folder + StatusFolder);
    if (!status.exists())
        return;
    for (const QFileInfo &entry : status.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!entry.fileName().startsWith(QLatin1Char('.')))
            QFile::remove(entry.absoluteFilePath());
    }
}

void EditorVerwalter::log(const QString &text, krsGlobals::MessageType type) const
{
    if (m_globalContext && m_globalContext->getLogger())
        m_globalContext->getLogger()->log(text, type);
}

bcallTyp EditorVerwalter::editorEvent(uint number, quint8 source, quint8 kind) const
{
    bcallTyp event;
    event.setHeader(EventRecord::Size, 'e', 2);
    put<quint32>(event, EventRecord::Window, number);
    event.bytes[EventRecord::Source] = char(source);
    event.bytes[EventRecord::Kind] = char(kind);
    return event;
}

Editor *EditorVerwalter::createEditor(ZWQobject *record)
{
    auto *edit = dynamic_cast<ZWQbcfedit *>(record);
    if (!edit)
        return nullptr;
    const QString path = edit->text(FieldFilePath);
    const QString secondPath = edit->text(FieldFullPath);
    const uint number = edit->value<quint32>(EditBlock);
    const int count = m_editorsByPath.count(path);
    Editor *sameFile = nullptr;
    const QList<Editor *> onPath = m_editorsByPath.values(path);
    for (Editor *open : onPath) {
        if (open->getFilePath(false) == secondPath) {
            sameFile = open;
            break;
        }
    }
    Editor *editor = nullptr;
    // The view wraps the editor in its window, which then owns it.
    if (sameFile) {
        editor = new Editor(number, m_appId, edit, m_globalContext, m_editThread, sameFile, nullptr, true);
        editor->setViewCount(true, count + 1);
        updateViewCounts(path, editor->getFilePath(false), count + 1);
    } else {
        editor = new Editor(number, m_appId, edit, m_globalContext, m_editThread, nullptr, true);
    }
    editor->setEditRecord(edit);
    connect(editor, &Editor::focusEvent, this, &EditorVerwalter::setActiveEditor);
    connect(editor, &Editor::notifyToCloseEditor, this, &EditorVerwalter::editorRemoved);
    connect(editor, &Editor::sendLayoutId, this, &EditorVerwalter::setEditLayoutId);
    if (count == 0)
        emit sendEvent(editorEvent(number, EditorSource, KindFirstOfFile));
    m_editorsByPath.insert(path, editor);
    return editor;
}

void EditorVerwalter::updateViewCounts(const QString &path, const QString &secondPath, int count)
{
    const QList<Editor *> editors = m_editorsByPath.values(path);
    if (count < 0)
        count = editors.size();
    const bool multiple = editors.size() > 1 || count > 1;
    for (Editor *editor : editors) {
        if (editor->getFilePath(false) == secondPath)
            editor->setViewCount(multiple, count);
    }
}

void EditorVerwalter::editorRemoved(const QString &editPath, uint id, Editor *removed)
{
    m_shownEditors.remove(id);
    int layout = 0;
    for (auto it = m_editorsOfLayout.constBegin(); it != m_editorsOfLayout.constEnd(); ++it) {
        if (it.value() == id) {
            layout = it.key();
            break;
        }
    }
    m_editorsOfLayout.remove(layout, id);
    // By the editor, not by its path: a save under another name changes the path it reports.
    QString registeredPath = editPath;
    for (auto it = m_editorsByPath.begin(); it != m_editorsByPath.end();) {
        if (it.value() == removed) {
            registeredPath = it.key();
            it = m_editorsByPath.erase(it);
        } else {
            ++it;
        }
    }
    updateViewCounts(registeredPath, removed ? removed->getFilePath(false) : QString(), -1);
    if (id == m_activeEditorId && !m_editorsByPath.isEmpty())
        m_activeEditorId = m_editorsByPath.constBegin().value()->widgetId();
}

void EditorVerwalter::setActiveEditor(uint widgetId)
{
    if (widgetId == m_activeEditorId)
        return;
    m_activeEditorId = widgetId;
    auto *window = m_viewWindows ? dynamic_cast<WindowInterface *>(m_viewWindows->value(widgetId, nullptr)) : nullptr;
    if (window && window->parentLayoutType() == krsGlobals::TabLayout) {
        const int layout = window->layoutId();
        for (uint id : m_editorsOfLayout.values(layout))
            m_shownEditors.remove(id);
        m_shownEditors.insert(widgetId, layout);
    }
    emit sendEvent(editorEvent(widgetId, 0, KindActive));
}

void EditorVerwalter::setEditLayoutId(int layoutId, krsGlobals::LayoutType type, int editId)
{
    m_editorsOfLayout.insert(layoutId, uint(editId));
    m_shownEditors.insert(uint(editId), layoutId);
    // In a tab layout an editor counts as shown only once it becomes the active one.
    if (type == krsGlobals::TabLayout) {
        for (uint id : m_editorsOfLayout.values(layoutId))
            m_shownEditors.remove(id);
    }
}

Editor *EditorVerwalter::editorOfNumber(uint number) const
{
    for (Editor *editor : m_editorsByPath) {
        if (editor->widgetId() == number)
            return editor;
    }
    return nullptr;
}

void EditorVerwalter::writeRequestFailure(const QString &localPath)
{
    QString status = localPath;
    status.replace(QStringLiteral("/files/"), QStringLiteral("/files/.statushelp/"));
    status += QStringLiteral(".status");
    QString folder;
    QString detail;
    if (m_globalContext)
        m_globalContext->path(folder, GlobalContext::FileFolder, detail);
    // The server names the path; the marker is written inside the file folder or not at all.
    const TransferPathGuard guard(folder, m_globalContext ? &m_globalContext->pickedPaths() : nullptr);
    QString resolved;
    QString reason;
    if (folder.isEmpty() || !guard.allows(status, &resolved, &reason)) {
        log(QStringLiteral("EditorVerwalter: ") + reason, krsGlobals::Warning);
        return;
    }
    QDir().mkpath(QFileInfo(resolved).absolutePath());
    QFile marker(resolved);
    if (!marker.open(QIODevice::ReadWrite)) {
        log(QStringLiteral("EditorVerwalter: ") + resolved + QStringLiteral(": ") + marker.errorString(),
            krsGlobals::Warning);
        return;
    }
    marker.write(" Fehler beim anfragen");
    marker.close();
}

bool EditorVerwalter::processServerData(ZWQobject *package, QString &errMessage)
{
    if (!package)
        return false;
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    if (group == 's' && number == 8) {
        const quint8 kind = package->value<quint8>(DataKind);
        if (kind != 6 && kind != 7 && kind != 9)
            return false;
        // Function and record-designator lists serve the script editors' completion, which
        // this client does not have: they are taken and not kept.
        log(QStringLiteral("EditorVerwalter: sdata typ ") + QString::number(kind) + QStringLiteral(" mit ")
                + QString::number(package->value<quint16>(DataCount))
                + QStringLiteral(" Einträgen für evnr = ") + QString::number(package->value<quint32>(8))
                + QStringLiteral(" wird nicht gehalten."),
            krsGlobals::Debug);
        return true;
    }
    if (group == 's' && number == 10) {
        Editor *editor = editorOfNumber(package->value<quint32>(AnswerNumber));
        if (!editor)
            return false;
        const qint32 code = package->value<qint32>(AnswerCode);
        if ((code == 1 || code == 3) && package->recordSize() >= AnswerLocalPath + PathWidth)
            writeRequestFailure(krsGlobals::readTextField(package->getPackage() + AnswerLocalPath, PathWidth));
        return editor->processIncomingData(package, errMessage);
    }
    if (group == 'd' && number == 2) {
        Editor *editor = editorOfNumber(package->value<quint32>(ChunkNumber));
        if (!editor)
            return false;
        return editor->processIncomingData(package, errMessage);
    }
    return false;
}
