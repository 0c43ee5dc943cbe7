/*
 * Checks how design files are read and written, and pins the values of the built-in ones. A file
 * is an 8-byte header, type and count as big-endian 32-bit integers, followed by the raw bytes of
 * one record. The built-in tests go through DesignFile::read and pick fields out of the record by
 * byte offset. The read and write tests state the expected file with fileBytes, so header and data
 * can disagree where a test wants that.
 */
#include "krstest.h"

#include "model/designfile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

// count is written as given, not taken from data, so a header can promise more or less than
// follows. QDataStream writes both integers big-endian by default, and writeRawData adds no length
// of its own, so the data starts at byte 8.
QByteArray fileBytes(qint32 type, qint32 count, const QByteArray &data)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(16);
    stream << type << count;
    stream.writeRawData(data.constData(), data.size());
    return bytes;
}

// Copies the bytes out because a pointer into a QByteArray need not be aligned for T. The value is
// taken in the host's byte order, unlike the file header. The caller keeps offset plus sizeof(T)
// within the record.
template <typename T>
T field(const QByteArray &record, int offset)
{
    T value{};
    std::memcpy(&value, record.constData() + offset, sizeof value);
    return value;
}

// mid() gives a zero-terminated copy that is handed on as a C string, so the text ends at its
// first zero byte, or after width bytes if it has none.
QString text(const QByteArray &record, int offset, int width)
{
    return QString::fromUtf8(record.mid(offset, width).constData());
}

} // namespace

class TstDesignFile : public QObject
{
    Q_OBJECT

private slots:
    void builtInFiles_data();
    void builtInFiles();
    void builtInValues();
    void builtInKeys();
    void read_data();
    void read();
    void writeRoundTrip();
    void writeReplacesTheFileWhole();
    void writeCountIsTheLengthField();

private:
    // Each call gets a new name, f0.krsmod, f1.krsmod and so on, so no row sees the file of
    // another. The QFile closes on return, which flushes the bytes before the caller opens the
    // path. QVERIFY cannot be used here, as it returns without a value, hence qFatal.
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.krsmod").arg(m_files++));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a test file");
        return path;
    }

    QTemporaryDir m_dir;
    int m_files = 0;
};

void TstDesignFile::builtInFiles_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<quint32>("word"); // second 32-bit word: group letter and number
    QTest::addColumn<QString>("name");
    // The word has the letter's code in its low byte and the number in the next, as seen on a
    // little-endian host: 361 = 0x169 is 'i' and 1, 3443 = 0xd73 is 's' and 13. An empty name
    // skips the name check.
    QTest::newRow("client configuration") << 2 << 152 << 361u << QString();
    QTest::newRow("element design") << 3 << 656 << 627u << QStringLiteral("standard");
    QTest::newRow("colours") << 4 << 1636 << 883u << QStringLiteral("lightblue");
    QTest::newRow("fonts") << 6 << 1024 << 1139u << QStringLiteral("standard");
    QTest::newRow("buttons") << 7 << 312 << 1395u << QStringLiteral("standard");
    QTest::newRow("icon set") << 8 << 152 << 3443u << QStringLiteral("standard");
    QTest::newRow("keys") << 10 << 6520 << 3187u << QStringLiteral("standard");
}

// Every built-in file is a complete design file of its type whose record length equals the count.
void TstDesignFile::builtInFiles()
{
    QFETCH(int, type);
    QFETCH(int, fileSize);
    QFETCH(quint32, word);
    QFETCH(QString, name);
    const QString path = DesignFile::builtInPath(type);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(int(file.size()), fileSize);

    const DesignFile::Content content = DesignFile::read(path);
    QCOMPARE(content.status, DesignFile::Ok);
    QCOMPARE(content.type, type);
    QCOMPARE(content.count, fileSize - 8);
    QCOMPARE(content.count, DesignFile::recordSize(type));
    // The record repeats its length in its first word, in host byte order; both copies must agree.
    QCOMPARE(field<quint32>(content.record, 0), quint32(content.count));
    QCOMPARE(field<quint32>(content.record, 4), word);
    if (!name.isEmpty())
        QCOMPARE(text(content.record, 8, 16), name);
}

void TstDesignFile::builtInValues()
{
    const QByteArray font = DesignFile::read(DesignFile::builtInPath(6)).record;
    // Positions count from 0 but the font numbers in the conditions from 1, so number 2 has its
    // height at 224. Numbers 18 to 20 are empty entries, with height 0 and no family.
    for (int position = 0; position < 20; ++position) {
        const int number = position + 1;
        double height = 3.6;
        if (number == 2 || number == 4 || number == 8 || number == 9 || number == 15 || number == 17)
            height = 3.96;
        else if (number == 3)
            height = 3.24;
        else if (number == 16)
            height = 2.8;
        else if (number > 17)
            height = 0.0;
        QCOMPARE(field<double>(font, 216 + 8 * position), height);
        const QString family = number > 17 ? QString()
                               : number == 14 ? QStringLiteral("DejaVu Sans Mono")
                                              : QStringLiteral("DejaVu Sans");
        // The 20 heights end where the names begin, 216 + 160 = 376, and the 20 names of 32 bytes
        // end at 1016, the record size. An empty text equals the null QString expected for the
        // empty entries.
        QCOMPARE(text(font, 376 + 32 * position, 32), family);
        QCOMPARE(int(font.at(136 + position)), 0);
        QCOMPARE(int(font.at(156 + position)), 0);
        QCOMPARE(int(font.at(176 + position)), 0);
    }

    const QByteArray design = DesignFile::read(DesignFile::builtInPath(3)).record;
    // QCOMPARE allows doubles a relative tolerance, which shrinks to nothing at zero, so these
    // must be exactly 0.0. The first nine are the radius offsets listed in frameDesign_data of
    // tst_designmodel.cpp.
    for (int offset : {416, 160, 176, 200, 192, 144, 184, 216, 168, 208, 424})
        QCOMPARE(field<double>(design, offset), 0.0);
    // Each entry pairs the style byte and the width double of one frame kind, in the order of rows
    // 0 to 7 and 10 in frameDesign_data.
    const struct {
        int frameStyleOffset;
        int frameStyle;
        int widthOffset;
        double width;
    } kinds[] = {{117, 0, 408, 0.16}, {135, 2, 240, 0.56}, {138, 2, 264, 0.56}, {141, 2, 288, 0.28},
                 {140, 2, 280, 0.17}, {132, 4, 224, 0.16}, {139, 8, 272, 2.0},  {143, 0, 304, 0.16},
                 {137, 8, 256, 2.0}};
    for (const auto &kind : kinds) {
        QCOMPARE(int(quint8(design.at(kind.frameStyleOffset))), kind.frameStyle);
        QCOMPARE(field<double>(design, kind.widthOffset), kind.width);
    }
    QCOMPARE(field<double>(design, 312), 2.8);
    QCOMPARE(field<double>(design, 328), 5.0);
    QCOMPARE(field<double>(design, 352), 0.1);
    QCOMPARE(field<double>(design, 360), 0.03);

    const QByteArray button = DesignFile::read(DesignFile::builtInPath(7)).record;
    QCOMPARE(QByteArray(button.constData() + 120, 4), QByteArray("\x01\x73\x74\x01", 4));
    QCOMPARE(QByteArray(button.constData() + 128, 4), QByteArray("\x02\x02\x02\x02", 4));
    QCOMPARE(field<double>(button, 136), 0.17);
    QCOMPARE(field<double>(button, 144), 3.6);
    QCOMPARE(field<double>(button, 152), 0.2);
    QCOMPARE(field<double>(button, 160), 5.0);
    QCOMPARE(field<double>(button, 168), 1.4);
    QCOMPARE(int(button.at(104)), 11);

    const QByteArray colour = DesignFile::read(DesignFile::builtInPath(4)).record;
    const struct {
        int entry;
        float red, green, blue;
    } colours[] = {{0, 0.655f, 0.878f, 0.973f},
                   {6, 0.022f, 0.202f, 0.278f},
                   {52, 0.627f, 0.945f, 0.796f},
                   {62, 0.673f, 0.885f, 0.974f},
                   {120, 0.961f, 0.961f, 0.816f}};
    for (const auto &c : colours) {
        QCOMPARE(field<float>(colour, 104 + 12 * c.entry), c.red);
        QCOMPARE(field<float>(colour, 108 + 12 * c.entry), c.green);
        QCOMPARE(field<float>(colour, 112 + 12 * c.entry), c.blue);
    }
    // The 127 entries of three floats reach exactly to the end of the record, 104 + 127 * 12 =
    // 1628. A NaN fails both comparisons and so is caught too.
    for (int entry = 0; entry < 127; ++entry) {
        for (int component = 0; component < 3; ++component) {
            const float value = field<float>(colour, 104 + 12 * entry + 4 * component);
            QVERIFY2(value >= 0.0f && value <= 1.0f, qPrintable(QString::number(entry)));
        }
    }

    const QByteArray configuration = DesignFile::read(DesignFile::builtInPath(2)).record;
    QCOMPARE(int(configuration.at(10)), 1);
    QCOMPARE(field<double>(configuration, 16), 1.0);
    QCOMPARE(field<double>(configuration, 24), 1.0);
    QCOMPARE(text(configuration, 48, 16), QStringLiteral("lightblue"));
    QCOMPARE(text(configuration, 80, 16), QStringLiteral("mirn"));
    for (int offset : {32, 64, 96, 112, 128})
        QCOMPARE(text(configuration, offset, 16), QStringLiteral("standard"));
}

// The key table as toolkit key numbers, checked against Qt's own values rather than the
// generator's table.
void TstDesignFile::builtInKeys()
{
    const QByteArray keys = DesignFile::read(DesignFile::builtInPath(10)).record;
    QCOMPARE(int(quint8(keys.at(111))), 55);
    // Going by the labels, modifier 1 goes with Ctrl, 2 with Shift and 3 with both. Letter keys
    // use the upper-case code even where the label shows a lower-case letter. Codes 0, 30, 55 and
    // 56 must be empty.
    const struct {
        int code;
        int key;
        int modifiers;
        const char *label;
    } rows[] = {{0, 0, 0, ""},
                {1, Qt::Key_Tab, 0, "Tab"},
                {2, Qt::Key_Backtab, 2, "Shift+Backtab"},
                {11, Qt::Key_Home, 1, "Ctrl+Home"},
                {21, ' ', 0, "Space"},
                {26, 'Z', 3, "Ctrl+Shift+z"},
                {30, 0, 0, ""},
                {37, Qt::Key_Escape, 0, "Esc"},
                {38, Qt::Key_Return, 0, "Return"},
                {47, Qt::Key_Escape, 2, "Shift+Esc"},
                {54, 'F', 3, "Ctrl+Shift+f"},
                {55, 0, 0, ""},
                {56, 0, 0, ""}};
    for (const auto &row : rows) {
        // One row takes 32 bytes: a 4-byte key, a modifier byte and 27 bytes of text. Code 2 lies
        // at 176, with its label from 181.
        const int offset = 112 + 32 * row.code;
        QCOMPARE(field<qint32>(keys, offset), row.key);
        QCOMPARE(int(keys.at(offset + 4)), row.modifiers);
        QCOMPARE(text(keys, offset + 5, 27), QString::fromLatin1(row.label));
    }
}

void TstDesignFile::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bytesRead");

    // A non-zero fill, so bytes that came from the file can be told from the zeros that pad a
    // record.
    const QByteArray colourRecord(1628, '\x11');
    QTest::newRow("complete") << fileBytes(4, 1628, colourRecord) << int(DesignFile::Ok) << 1628;
    QTest::newRow("short record, exact count")
        << fileBytes(4, 100, colourRecord.left(100)) << int(DesignFile::Ok) << 100;
    QTest::newRow("truncated data") << fileBytes(4, 1628, colourRecord.left(700))
                                    << int(DesignFile::Truncated) << 700;
    // Nothing is read for a negative count, yet read() expects the result to stay usable, as an
    // all-zero record.
    QTest::newRow("negative count") << fileBytes(4, -5, colourRecord) << int(DesignFile::NegativeCount)
                                    << 0;
    // No more than a record is read, whatever the count: a longer record is taken as far as
    // the type reaches, a hostile count allocates nothing beyond one record.
    QTest::newRow("count above record size")
        << fileBytes(4, 1629, colourRecord + "x") << int(DesignFile::Ok) << 1628;
    QTest::newRow("count 2 GiB, a whole record") << fileBytes(4, 0x7fffffff, colourRecord)
                                                 << int(DesignFile::Ok) << 1628;
    QTest::newRow("count 2 GiB, no data") << fileBytes(10, 0x7fffffff, QByteArray())
                                          << int(DesignFile::Truncated) << 0;
    QTest::newRow("unknown type 5") << fileBytes(5, 16, QByteArray(16, 'a'))
                                    << int(DesignFile::UnknownType) << 0;
    QTest::newRow("unknown type 9") << fileBytes(9, 16, QByteArray(16, 'a'))
                                    << int(DesignFile::UnknownType) << 0;
    QTest::newRow("unknown type -1") << fileBytes(-1, 16, QByteArray(16, 'a'))
                                     << int(DesignFile::UnknownType) << 0;
    QTest::newRow("empty file") << QByteArray() << int(DesignFile::HeaderTruncated) << 0;
    QTest::newRow("header cut") << fileBytes(4, 1628, QByteArray()).left(6)
                                << int(DesignFile::HeaderTruncated) << 0;
}

void TstDesignFile::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(int, bytesRead);
    const DesignFile::Content content = DesignFile::read(writeFile(bytes));
    QCOMPARE(int(content.status), status);
    QCOMPARE(content.bytesRead, bytesRead);
    QCOMPARE(content.usable(), status == DesignFile::Ok || status == DesignFile::NegativeCount);
    if (content.usable()) {
        // Always room for a whole record, zero beyond the bytes read.
        QVERIFY(content.record.size() > DesignFile::recordSize(content.type));
        // With bytesRead 0 this compares two empty arrays, and the next line demands zeros
        // throughout.
        QCOMPARE(content.record.left(bytesRead), QByteArray(bytesRead, '\x11'));
        QCOMPARE(content.record.mid(bytesRead), QByteArray(content.record.size() - bytesRead, '\0'));
    } else {
        QVERIFY(content.record.isEmpty());
        QVERIFY(!DesignFile::statusText(content).isEmpty());
    }
}

void TstDesignFile::writeRoundTrip()
{
    for (int type : DesignFile::builtInTypes()) {
        const DesignFile::Content builtIn = DesignFile::read(DesignFile::builtInPath(type));
        QCOMPARE(builtIn.status, DesignFile::Ok);
        const QString path = m_dir.filePath(DesignFile::fileName(type));
        // Writing the record back with its own count has to reproduce the built-in file byte for
        // byte, header included.
        QVERIFY(DesignFile::write(path, type, builtIn.record.constData(), builtIn.count));
        QFile written(path);
        QFile original(DesignFile::builtInPath(type));
        QVERIFY(written.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), original.readAll());
    }
    QCOMPARE(DesignFile::fileName(1), QString());
    QCOMPARE(DesignFile::builtInPath(1), QString());
    QCOMPARE(DesignFile::builtInTypes(), (QVector<int>{2, 3, 4, 7, 8, 6, 10}));
}

// The file is replaced whole: one being read while it is saved stays as it was.
void TstDesignFile::writeReplacesTheFileWhole()
{
    // A folder of its own, so that the listing at the end sees nothing but what write() left
    // there.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("color.krsmod"));
    const QByteArray first(1628, '\x11');
    const QByteArray second(1628, '\x22');
    QVERIFY(DesignFile::write(path, 4, first.constData(), 1628));
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QVERIFY(DesignFile::write(path, 4, second.constData(), 100));
    // The reader was opened before the second write but reads only now, so the old 1636 bytes can
    // come only from the old file still being intact. Writing into it in place would show the
    // second record here.
    QCOMPARE(reader.readAll(), fileBytes(4, 1628, first));
    QCOMPARE(DesignFile::read(path).record.left(100), second.left(100));
    QCOMPARE(DesignFile::read(path).count, 100);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("color.krsmod")});
}

// A record longer than its type keeps its length field as the count; the file holds the
// record size, which is all a model takes, and reads back whole.
void TstDesignFile::writeCountIsTheLengthField()
{
    const QByteArray record(2000, '\x11');
    const QString path = m_dir.filePath(QStringLiteral("big.krsmod"));
    QVERIFY(DesignFile::write(path, 4, record.constData(), 1700));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The header keeps 1700 while the data stops at 1628 bytes. On reading, the count is capped at
    // the record size, so the 72 bytes it promises beyond that do not make the file Truncated.
    QCOMPARE(written.readAll(), fileBytes(4, 1700, record.left(1628)));
    const DesignFile::Content content = DesignFile::read(path);
    QCOMPARE(content.status, DesignFile::Ok);
    QCOMPARE(content.count, 1700);
    QCOMPARE(content.record.left(1628), record.left(1628));

    // write() reports failure by returning false, for a type without a record as for a folder that
    // does not exist.
    QVERIFY(!DesignFile::write(path, 5, record.constData(), 10));
    QVERIFY(!DesignFile::write(m_dir.filePath(QStringLiteral("no/such/folder/x.krsmod")), 4,
                               record.constData(), 1628));
}

KRS_TEST_CORE_MAIN(TstDesignFile)
#include "tst_designfile.moc"
