// Random descriptors and bytes for the checked field converter, the formula evaluator and the
// short-form date input. Every field the converter touches must lie within its record.
#include "fordat.h"
#include "smartedit.h"
#include "zwcc.h"
#include "zwzeit.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char letters[] = "69ABCDEFGHIJKLMNOPQRSTUVWXYZabcdehijlmnoprstuvw";

// Most descriptors are made plausible (a letter, a short field inside the record) so the
// conversion paths run; one in four keeps its raw bytes to exercise the bounds check.
ZwccField descriptor(const uint8_t *raw, size_t recordSize)
{
    ZwccField field;
    std::memcpy(&field, raw, sizeof field);
    if ((raw[11] & 3) != 0) {
        field.type = letters[raw[8] % (sizeof letters - 1)];
        field.length %= 40;
        field.position = recordSize ? 1 + field.position % recordSize : 1;
    }
    return field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool clock = (zwzeitInit(), zwzeitFixClock(1552658700, 0), true);
    (void)clock;
    if (size < 26)
        return 0;
    const uint8_t mode = data[24] % 4;
    const size_t split = data[25];
    data += 26;
    size -= 26;

    if (mode == 3) {
        // a formula in a 1000-byte work buffer, the field inside it
        std::vector<char> work(1000, ' ');
        const size_t n = size < work.size() ? size : work.size();
        std::memcpy(work.data(), data, n);
        ZwccField field;
        std::memcpy(&field, data - 26, sizeof field);
        field.type = letters[static_cast<unsigned char>(field.type) % (sizeof letters - 1)];
        field.length %= 64;
        field.position = 1 + field.position % (work.size() - field.length);
        int length = int(n);
        smarteditEvaluate(work.data(), &length, field);
        std::vector<char> text(data, data + size);
        text.resize(size + 80);
        fordat(split & 1 ? 'T' : 'D', int(split % 80), text.data(), int(size), nullptr);
        return 0;
    }

    const size_t sourceSize = split < size ? split : size;
    std::vector<uint8_t> source(data, data + sourceSize);
    std::vector<uint8_t> destination(data + sourceSize, data + size);
    ZwccField from = descriptor(data - 26, source.size());
    ZwccField to = descriptor(data - 14, destination.size());
    if (mode == 2)
        zwccConvertChecked(&from, &to, source.data(), source.size(), source.data(), source.size());
    else
        zwccConvertChecked(&from, &to, source.data(), source.size(), destination.data(),
                           destination.size());
    return 0;
}
