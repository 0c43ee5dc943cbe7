// Random input for the text and time helpers of the field library: code-page conversion,
// TZ values, include paths and the number and date writers. Destinations are allocated at
// their exact size so that any write past them is reported.
#include "pfad.h"
#include "zwltoax.h"
#include "zwunicode.h"
#include "zwzeit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Takes up to eight bytes in the machine's byte order; missing ones stay zero, so an empty range
// gives 0.
int64_t readInt64(const uint8_t *data, size_t size)
{
    uint64_t value = 0;
    std::memcpy(&value, data, size < 8 ? size : 8);
    return int64_t(value);
}

// A size of 0 still allocates one byte, so the helper gets a valid pointer while it is told there
// is no room.
std::unique_ptr<char[]> exactBuffer(size_t size)
{
    return std::unique_ptr<char[]>(new char[size == 0 ? 1 : size]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // The first byte picks the helper, the second and third feed its sizes, modes or offsets; the
    // rest is the text or number.
    const int which = data[0] % 6;
    const int parameter = data[1];
    const int mode = data[2];
    data += 3;
    size -= 3;
    const char *bytes = reinterpret_cast<const char *>(data);
    const std::string text(bytes, size); // NUL-ended copy
    // A source length of 0 means a NUL-ended source: an empty input is given as the copy.
    const char *sized = size > 0 ? bytes : text.c_str();

    switch (which) {
    case 0: {
        auto out = exactBuffer(size_t(parameter));
        const int64_t written = zwunicodeFromUtf8(sized, int64_t(size), out.get(), parameter, mode & 7);
        // The converted text may not take more bytes than its UTF-8 source, so the input size is a
        // second upper bound.
        if (written < 0 || written > parameter || written > int64_t(size))
            std::abort();
        // The length of 0 makes the helper look for the NUL itself; it may stop earlier than
        // above, as the input can hold NULs of its own.
        zwunicodeFromUtf8(text.c_str(), 0, out.get(), parameter, mode & 7);
        break;
    }
    case 1: {
        auto out = exactBuffer(size_t(parameter));
        const int64_t written = zwunicodeToUtf8(sized, int64_t(size), out.get(), parameter, mode & 7);
        // No comparison with the input size here, as characters outside ASCII grow in UTF-8.
        if (written < 0 || written > parameter)
            std::abort();
        zwunicodeToUtf8(text.c_str(), 0, out.get(), parameter, mode & 7);
        break;
    }
    case 2: {
        ZwTzRule rule;
        if (zwzeitParseTz(text.c_str(), &rule) == 0) {
            for (int64_t t : { int64_t(0), int64_t(1552611600), int64_t(-62135596800LL), int64_t(253402300799LL) }) {
                int daylight = 0;
                zwzeitRuleOffset(&rule, t, &daylight);
            }
        }
        break;
    }
    case 3: {
        char out[PFADKONV_OUT_SIZE];
        // The length runs from -2 to 253, so negative values are tried as well.
        pfadkonv(text.c_str(), out, parameter - 2, mode & 3);
        if (std::strlen(out) > PFADKONV_PATH_MAX + 2)
            std::abort();
        break;
    }
    case 4: {
        const int length = parameter % 48;
        int flags = int(readInt64(data, size) >> 32);
        // The value comes from the bytes after the first eight; an input of eight or fewer leaves
        // it 0.
        const int64_t value = readInt64(data + (size > 8 ? 8 : size), size > 8 ? size - 8 : 0);
        auto out = exactBuffer(size_t(length) + 1);
        ltoax(value, out.get(), length, flags);
        zwTimeDigits(value, out.get(), length, flags);
        zwDigits(value, out.get(), length);
        flags &= ~ZW_NUL_END;
        zwzeitMinutesToDate(value, out.get(), length, flags);
        break;
    }
    case 5: {
        ZwTime time = { readInt64(data, size), int32_t(mode * 7919) };
        ZwZone zone;
        std::memset(&zone, ' ', sizeof zone);
        // Offsets go from -115200 through 0 at parameter 128 up to 114300.
        zone.offset = parameter * 900 - 115200;
        char out[ZWZEIT_TEXT_SIZE];
        zeitc2(parameter - 128, out, &time, &zone);
        zwzeitBreakDown(time.seconds, &zone, nullptr);
        zwzeitMinutesToYmd(time.seconds, mode << 8);
        break;
    }
    }
    return 0;
}
