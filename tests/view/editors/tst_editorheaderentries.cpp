#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "records/bcalltyp.h"
#include "records/eventrecord.h"
#include "records/zwqrecords.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/templatestore.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/editor.h"
#include "view/windows/contentwindowbase.h"

#include <QSignalSpy>

#include <cstring>
#include <memory>

namespace {

constexpr quint32 HeaderWindow = 81;

// f/11 of an edit of the type with two header entries; compileEntry (or -1) marks the entry
// that starts a translation.
QByteArray headerEditRecord(quint8 type, int compileEntry)
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = char(type);
    TestRecords::setTextField(record, 312, 128, "h.vlt");
    TestRecords::setTextField(record, 440, 256, "h.vlt");
    TestRecords::setTextField(record, 696, 256, "h.vlt");
    TestRecords::HeaderButton first;
    first.text = "Speichern";
    TestRecords::HeaderButton second;
    second.text = "Übersetzen";
    const QByteArray window = TestRecords::window(HeaderWindow, 8, 0x03, 0x04, "h.vlt", {first, second});
    record.replace(Editor::WindowBlock, 3080, window.mid(48, 3080));
    record[Editor::WindowBlock + 5] = 1;
    if (compileEntry >= 0)
        record[Editor::WindowBlock + ContentWindowBase::WwinButtons + compileEntry * ContentWindowBase::WwinButtonSize
               + Editor::CompileEntryByte] = char(Editor::CompileEntryMark);
    return record;
}

bcallTyp headerEvent(qint32 element)
{
    bcallTyp event;
    std::memcpy(event.bytes + EventRecord::Window, &HeaderWindow, sizeof HeaderWindow);
    std::memcpy(event.bytes + EventRecord::Element, &element, sizeof element);
    return event;
}

} // namespace

// The entries of an editor window's header: the one that starts a translation arms the script
// editor's notice that the translation has ended; every press goes on to the server.
class TstEditorHeaderEntries : public QObject
{
    Q_OBJECT

private slots:
    void compileEntryArmsTheEndNotice_data();
    void compileEntryArmsTheEndNotice();
    void buttonStateWithoutAHeaderBar();
};

void TstEditorHeaderEntries::compileEntryArmsTheEndNotice_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("compileEntry");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("notices");

    QTest::newRow("the compile entry") << 2 << 1 << 1 << 1;
    QTest::newRow("another entry") << 2 << 1 << 0 << 0;
    QTest::newRow("no compile entry") << 2 << -1 << 1 << 0;
    QTest::newRow("the compile entry of a query") << 1 << 0 << 0 << 1;
}

void TstEditorHeaderEntries::compileEntryArmsTheEndNotice()
{
    QFETCH(int, type);
    QFETCH(int, compileEntry);
    QFETCH(int, pressed);
    QFETCH(int, notices);
    ContextFixture fixture;
    const auto record = ClientRecords::make(fixture.context(), headerEditRecord(quint8(type), compileEntry));
    auto *edit = dynamic_cast<ZWQbcfedit *>(record.get());
    QVERIFY(edit);
    const ScriptEditorStores stores{QSharedPointer<StructureStore>::create(), QSharedPointer<TemplateStore>::create()};
    Editor window(HeaderWindow, 1, edit, fixture.context(), nullptr, nullptr, true, stores);
    QString message;
    QVERIFY(window.processIncomingData(record.get(), message));
    QCOMPARE(window.compileEntry(), compileEntry);
    AbfragenEditor *script = window.getAbfragenEditor();
    QVERIFY(script);
    QSignalSpy sent(&window, &Editor::sendEvent);
    const bcallTyp event = headerEvent(pressed);
    window.processHeaderBtnTriggered(event);
    // The press reaches the server as it came.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(QByteArray(sent.first().first().value<bcallTyp>().bytes, EventRecord::Size),
             QByteArray(event.bytes, EventRecord::Size));
    QSignalSpy notice(script, &AbfragenEditor::showIssueIntern);
    script->showCompilerMessages(true);
    QCOMPARE(notice.count(), notices);
    // Once: the next translation's end is not announced unless asked for again.
    script->showCompilerMessages(true);
    QCOMPARE(notice.count(), notices);
}

// A header-button state for a window that shows no header bar is not taken, and there is no
// button to be unknown: nothing to report.
void TstEditorHeaderEntries::buttonStateWithoutAHeaderBar()
{
    ContextFixture fixture;
    const auto record = ClientRecords::make(fixture.context(), headerEditRecord(0, -1));
    auto *edit = dynamic_cast<ZWQbcfedit *>(record.get());
    QVERIFY(edit);
    Editor window(HeaderWindow, 1, edit, fixture.context(), nullptr);
    QVERIFY(!window.header());
    QByteArray bytes = TestRecords::record('g', 3, 24);
    std::memcpy(bytes.data() + 12, &HeaderWindow, sizeof HeaderWindow);
    bytes[8] = 2;
    const qint32 button = 1;
    std::memcpy(bytes.data() + 20, &button, sizeof button);
    const auto state = ClientRecords::make(fixture.context(), bytes);
    QVERIFY(state);
    QString message;
    QVERIFY(!window.processIncomingData(state.get(), message));
    QVERIFY2(message.isEmpty(), qPrintable(message));
}

KRS_TEST_MAIN(TstEditorHeaderEntries)
#include "tst_editorheaderentries.moc"
