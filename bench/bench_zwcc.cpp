// Typical field conversions (digit text into a binary, a binary into an edited number with
// grouping and decimals, a minute count into a date text) through zwccConvert, beside strtoll
// and snprintf doing the same work.
#include "benchratio.h"

#include "zwcc.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int Batch = 1024; // conversions of each kind per iteration

// The three vectors are filled in step, so index i picks the inputs of one round in both
// benchmarks. The digit fields lie end to end without terminators, field i starting at byte 8 * i.
struct Inputs
{
    std::vector<char> digits;       // Batch fields of 8 digits
    std::vector<int32_t> amounts;   // values with 2 decimals
    std::vector<uint32_t> minutes;  // minute counts of the library calendar
};

const Inputs &inputs()
{
    // Built on the first call and then shared, so both benchmarks convert identical values. The
    // fixed seed makes them the same in every run.
    static const Inputs data = [] {
        Inputs in;
        uint32_t seed = 12345;
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. Each call advances
        // the seed, so reordering the calls below changes all the data.
        const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
        for (int i = 0; i < Batch; ++i) {
            char field[16];
            std::snprintf(field, sizeof field, "%08" PRIu32, next() % 100000000u);
            in.digits.insert(in.digits.end(), field, field + 8);
            // Gives -1000000000 to 999999999, that is -10,000,000.00 to 9,999,999.99 with two
            // decimals. The remainder stays below 2^31, so the cast keeps its value.
            in.amounts.push_back(int32_t(next() % 2000000000u) - 1000000000);
            // 1970 .. about 2100
            in.minutes.push_back(1036141920u + next() % (130u * 366u * 1440u));
        }
        return in;
    }();
    return data;
}

void BM_ZwccConvert(benchmark::State &state)
{
    const Inputs &in = inputs();
    int32_t binary[Batch];
    char edited[16];
    char date[10];
    for (auto _ : state) {
        for (int i = 0; i < Batch; ++i) {
            // The start position counts from 1 relative to the data pointer: i = 0 gives 1, i = 2
            // gives 17. The other fields stay at 1 because their pointers already address the
            // element.
            ZwccField digits = { uint32_t(1 + 8 * i), 8, '9', 0, { 0, 0 } };
            ZwccField b4 = { 1, 4, 'B', 0, { 0, 0 } };
            zwccConvert(&digits, &b4, in.digits.data(), &binary[i]);

            ZwccField amount = { 1, 4, 'B', 2, { 0, 0 } };
            ZwccField e16 = { 1, 16, 'E', 2, { 0, 0 } };
            zwccConvert(&amount, &e16, &in.amounts[size_t(i)], edited);

            ZwccField count = { 1, 4, 'u', 0, { 0, 0 } };
            ZwccField d10 = { 1, 10, 'D', 0, { 0, 0 } };
            zwccConvert(&count, &d10, &in.minutes[size_t(i)], date);
            benchmark::DoNotOptimize(edited);
            benchmark::DoNotOptimize(date);
        }
        benchmark::DoNotOptimize(binary);
    }
    state.counters["conversions/s"] =
        benchmark::Counter(double(state.iterations()) * Batch * 3, benchmark::Counter::kIsRate);
}

// Edited number with German grouping, two decimals and a trailing sign, as snprintf can write it
// (out holds 32 bytes).
void printEdited(char *out, int64_t value)
{
    const char sign = value < 0 ? '-' : ' ';
    // The magnitude is formed in 64 bits, so negating any int32_t amount cannot overflow.
    const uint64_t v = value < 0 ? uint64_t(-value) : uint64_t(value);
    const uint64_t units = v / 100, cents = v % 100;
    char text[32];
    // Only the leading group is printed without padding; the later ones need %03 to keep their
    // zeros. -123456789 splits into units 1234567 and cents 89 and becomes "1.234.567,89-", which
    // the last call pads on the left to 16 characters.
    if (units >= 1000000)
        std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64 ".%03" PRIu64 ",%02" PRIu64 "%c",
                      units / 1000000, units / 1000 % 1000, units % 1000, cents, sign);
    else if (units >= 1000)
        std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64 ",%02" PRIu64 "%c", units / 1000,
                      units % 1000, cents, sign);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 ",%02" PRIu64 "%c", units, cents, sign);
    std::snprintf(out, 32, "%16s", text);
}

void BM_StrtollSnprintf(benchmark::State &state)
{
    const Inputs &in = inputs();
    int32_t binary[Batch];
    char edited[32];
    char date[11];
    for (auto _ : state) {
        for (int i = 0; i < Batch; ++i) {
            char field[9];
            // strtoll needs a terminated string, and without the copy it would read on into the
            // next field's digits.
            std::memcpy(field, &in.digits[size_t(8 * i)], 8);
            field[8] = '\0';
            binary[i] = int32_t(std::strtoll(field, nullptr, 10));

            printEdited(edited, in.amounts[size_t(i)]);

            // The cast comes before the multiplication because the product outgrows 32 bits: the
            // largest offset, 68515199 minutes, is 4110911940 seconds.
            const time_t unixTime = time_t(in.minutes[size_t(i)] - 1036141920u) * 60;
            struct tm parts;
            gmtime_r(&unixTime, &parts);
            // tm_mon counts from 0 and tm_year from 1900. The remainders cap the parts at 2, 2 and
            // 4 digits, so the text fills at most 10 characters plus the terminator.
            std::snprintf(date, sizeof date, "%02u.%02u.%04u", unsigned(parts.tm_mday) % 100u,
                          unsigned(parts.tm_mon + 1) % 100u, unsigned(parts.tm_year + 1900) % 10000u);
            benchmark::DoNotOptimize(edited);
            benchmark::DoNotOptimize(date);
        }
        benchmark::DoNotOptimize(binary);
    }
    state.counters["conversions/s"] =
        benchmark::Counter(double(state.iterations()) * Batch * 3, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ZwccConvert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrtollSnprintf)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // These names must match the registered functions, since results are looked up by name and a
    // pair without a result is left out of the table.
    return KrsBench::runWithRatios(argc, argv,
                                   { { "BM_ZwccConvert", "BM_StrtollSnprintf",
                                       "3 x 1024 typical field conversions" } });
}
