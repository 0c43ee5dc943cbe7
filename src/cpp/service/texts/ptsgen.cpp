// Build tool: turns one readable text-table source (<table>_<lang>.txt in this folder) into the
// table file the program carries as a resource: a header line, the entry count, then a short and
// a long text line per entry in number order, UTF-8, every line ended by CR LF.
//
// Usage: krs_ptsgen <source> <table file>
// Any fault in the source stops the build with "<source>:<line>: <problem>".

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Bounds the memory that the count line makes the tool allocate before any entry is read.
constexpr unsigned long MaxEntries = 100000;

// The flags tell a text that was given as empty from one not seen yet, which the duplicate check
// needs.
struct Entry
{
    std::string shortText;
    std::string longText;
    bool hasShort = false;
    bool hasLong = false;
};

// Decodes each sequence instead of only checking its bit pattern, because overlong forms and
// surrogates have a valid pattern but are not valid UTF-8. Empty text is valid.
bool isValidUtf8(const std::string &text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        unsigned long codePoint = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the number of following bytes and the top bits of the code point.
        // For C3 A4, extra is 1 and the value starts at 3; the loop then makes it 3 * 64 + 0x24 =
        // 0xE4.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        // The last byte needed is at i + extra, so a sequence cut off by the end of the text is
        // refused before it is read.
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        static const unsigned long minimum[] = {0, 0x80, 0x800, 0x10000};
        // The table is indexed by the number of following bytes. C0 80 decodes to 0, which is
        // below the minimum of 0x80 for two bytes, and is refused as overlong.
        if (codePoint < minimum[extra] || codePoint > 0x10FFFF
            || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Nine digits give at most 999999999, which fits even a 32-bit unsigned long, so the sum cannot
// overflow. Signs and blanks are refused, and value is left alone on failure.
bool parseNumber(const std::string &digits, unsigned long *value)
{
    if (digits.empty() || digits.size() > 9)
        return false;
    unsigned long result = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9')
            return false;
        result = result * 10 + static_cast<unsigned long>(ch - '0');
    }
    *value = result;
    return true;
}

std::string generatedStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &local);
    return buffer;
}

class Generator
{
public:
    explicit Generator(std::string sourcePath) : m_sourcePath(std::move(sourcePath)) {}

    bool read()
    {
        std::ifstream in(m_sourcePath, std::ios::binary);
        if (!in)
            return fail(0, "cannot open the source");
        std::string line;
        unsigned long lineNumber = 0;
        while (std::getline(in, line)) {
            ++lineNumber;
            // getline removes only the LF, so sources with CR LF line ends are read like those
            // with LF.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!readLine(line, lineNumber))
                return false;
        }
        if (!m_haveCount)
            return fail(lineNumber, "no \"count\" line");
        return true;
    }

    bool write(const std::string &outputPath) const
    {
        std::ostringstream out;
        out << "# Generated ptx file on " << generatedStamp()
            << ". Do not change! Count followed by alternating short and long text\r\n";
        out << m_entries.size() << "\r\n";
        for (const Entry &entry : m_entries)
            out << entry.shortText << "\r\n" << entry.longText << "\r\n";
        std::ofstream file(outputPath, std::ios::binary | std::ios::trunc);
        file << out.str();
        // Closing flushes the buffer, so the stream is tested afterwards; a full disk may show up
        // only here.
        file.close();
        if (!file) {
            std::cerr << outputPath << ": cannot write the table file\n";
            return false;
        }
        return true;
    }

private:
    // Blanks may lead only a comment or an empty line. Before an entry they leave the number
    // empty, which is reported as a fault.
    bool readLine(const std::string &line, unsigned long lineNumber)
    {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            return true;
        if (line.compare(0, 6, "count ") == 0) {
            unsigned long count = 0;
            if (m_haveCount)
                return fail(lineNumber, "a second \"count\" line");
            if (!parseNumber(line.substr(6), &count) || count < 1 || count > MaxEntries)
                return fail(lineNumber, "the count must be a number from 1 to 100000");
            // Creates all entries at once, so they can come in any order and each number can be
            // checked against the size.
            m_entries.resize(count);
            m_haveCount = true;
            return true;
        }
        const size_t blank = line.find(' ');
        unsigned long id = 0;
        if (blank == std::string::npos || !parseNumber(line.substr(0, blank), &id))
            return fail(lineNumber, "expected \"<number> s|l \"text\"\" or \"count <number>\"");
        if (!m_haveCount)
            return fail(lineNumber, "the \"count\" line must come before the entries");
        if (id >= m_entries.size())
            return fail(lineNumber, "entry number " + std::to_string(id) + " is not below the count");
        // In 7 s "Ja" the blank is at 1, the opening quote at 4 and the size is 8, so the text
        // starts at 5 and has 8 - 1 - 5 = 2 bytes. The minimum size keeps the opening quote from
        // also counting as the closing one. Quotes inside the text are taken as they are.
        if (line.size() < blank + 5 || (line[blank + 1] != 's' && line[blank + 1] != 'l')
            || line[blank + 2] != ' ' || line[blank + 3] != '"' || line.back() != '"')
            return fail(lineNumber, "expected s or l, a blank and the text in double quotes");
        const std::string text = line.substr(blank + 4, line.size() - blank - 5);
        if (!isValidUtf8(text))
            return fail(lineNumber, "the text is not valid UTF-8");
        // A line break inside a text would shift all later lines of the table. The unsigned cast
        // lets UTF-8 bytes from 0x80 up pass where char is signed.
        for (char ch : text) {
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                return fail(lineNumber, "the text contains a control character");
        }
        Entry &entry = m_entries[id];
        const bool isShort = line[blank + 1] == 's';
        bool &seen = isShort ? entry.hasShort : entry.hasLong;
        if (seen)
            return fail(lineNumber, "a second " + std::string(isShort ? "short" : "long")
                                        + " text for entry " + std::to_string(id));
        seen = true;
        (isShort ? entry.shortText : entry.longText) = text;
        return true;
    }

    bool fail(unsigned long lineNumber, const std::string &problem) const
    {
        std::cerr << m_sourcePath << ':' << lineNumber << ": " << problem << '\n';
        return false;
    }

    std::string m_sourcePath;
    std::vector<Entry> m_entries;
    bool m_haveCount = false;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::cerr << "usage: krs_ptsgen <source> <table file>\n";
        return 2;
    }
    Generator generator(argv[1]);
    // write runs only after the whole source was read without a fault, so a faulty source leaves
    // an existing table file as it was.
    if (!generator.read() || !generator.write(argv[2]))
        return 1;
    return 0;
}
