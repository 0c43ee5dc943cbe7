// Twofish-128 in ECB mode over 16 MiB: our cipher against libgcrypt's.
#include "benchratio.h"

#include "service/twofishservice.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gcrypt.h>

namespace {

// A whole number of 16-byte blocks, which ECB without padding needs, and of the 4-byte words that
// randomBytes writes.
constexpr int DataSize = 16 * 1024 * 1024;

// Fills the array with 32-bit words from a generator of fixed seed, so each call with the same
// size gives the same bytes and both ciphers work on equal data. The size should be a multiple of
// 4: 16 gives 4 words, while 18 would leave the last two bytes zero.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

const QByteArray &benchKey()
{
    static const QByteArray key = randomBytes(16);
    return key;
}

void oursTwofish(benchmark::State &state, bool encrypt)
{
    QByteArray key = benchKey();
    TwofishService cipher(key);
    QByteArray data = randomBytes(DataSize);
    for (auto _ : state) {
        if (encrypt)
            cipher.encrypt(data);
        else
            cipher.decrypt(data);
        benchmark::DoNotOptimize(data.constData());
    }
    // The iteration count is 64 bits wide, so the product does not overflow an int after 128
    // rounds of 16 MiB.
    state.SetBytesProcessed(state.iterations() * DataSize);
}

void gcryptTwofish(benchmark::State &state, bool encrypt)
{
    gcry_cipher_hd_t handle = nullptr;
    // Both calls return 0 on success; the key is set only once the handle exists.
    if (gcry_cipher_open(&handle, GCRY_CIPHER_TWOFISH128, GCRY_CIPHER_MODE_ECB, 0)
        || gcry_cipher_setkey(handle, benchKey().constData(), size_t(benchKey().size()))) {
        state.SkipWithError("libgcrypt has no Twofish-128");
        return;
    }
    QByteArray data = randomBytes(DataSize);
    // With no input buffer libgcrypt works in place, so each round takes the previous round's
    // output. Decrypting bytes that were never encrypted is fine: ECB accepts any block and checks
    // nothing.
    for (auto _ : state) {
        if (encrypt)
            gcry_cipher_encrypt(handle, data.data(), size_t(data.size()), nullptr, 0);
        else
            gcry_cipher_decrypt(handle, data.data(), size_t(data.size()), nullptr, 0);
        benchmark::DoNotOptimize(data.constData());
    }
    state.SetBytesProcessed(state.iterations() * DataSize);
    gcry_cipher_close(handle);
}

void BM_TwofishEncrypt(benchmark::State &state) { oursTwofish(state, true); }
void BM_TwofishDecrypt(benchmark::State &state) { oursTwofish(state, false); }
void BM_GcryptTwofishEncrypt(benchmark::State &state) { gcryptTwofish(state, true); }
void BM_GcryptTwofishDecrypt(benchmark::State &state) { gcryptTwofish(state, false); }

} // namespace

BENCHMARK(BM_TwofishEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GcryptTwofishEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwofishDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GcryptTwofishDecrypt)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // This call also initialises libgcrypt, so it has to come before the other calls; it returns
    // null when the library is older than the header.
    if (!gcry_check_version(GCRYPT_VERSION))
        return 1;
    // Secure memory has to be switched off before initialisation is declared finished.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_TwofishEncrypt", "BM_GcryptTwofishEncrypt", "Twofish-128 ECB encrypt 16 MiB"},
                                    {"BM_TwofishDecrypt", "BM_GcryptTwofishDecrypt", "Twofish-128 ECB decrypt 16 MiB"}});
}
