// The time a login spends checking its password: the Argon2id hash of new
// users (libsodium's interactive limits) against the PBKDF2-HMAC-SHA256
// hash of earlier versions (120,000 iterations) as the baseline, measured in
// the same run.  Argon2idVerify reports "times_pbkdf2": its time per check
// divided by the PBKDF2 check's.
#include "schema/QvPasswordHash.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QString Password = QStringLiteral("收费员-Kx7-密码");

double pbkdf2SecondsPerCheck = 0;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void pbkdf2Verify(benchmark::State& state)
{
    const qvdb::PasswordHash hash = qvdb::PasswordHash::createPbkdf2(Password);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(hash.verify(Password));
    pbkdf2SecondsPerCheck = secondsSince(start) / static_cast<double>(state.iterations());
}

void argon2idVerify(benchmark::State& state)
{
    const qvdb::PasswordHash hash = qvdb::PasswordHash::create(Password);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(hash.verify(Password));
    const double seconds = secondsSince(start) / static_cast<double>(state.iterations());
    if (pbkdf2SecondsPerCheck > 0)
        state.counters["times_pbkdf2"] = seconds / pbkdf2SecondsPerCheck;
}

} // namespace

BENCHMARK(pbkdf2Verify)->Name("Pbkdf2Verify")->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(argon2idVerify)->Name("Argon2idVerify")->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

BENCHMARK_MAIN();
