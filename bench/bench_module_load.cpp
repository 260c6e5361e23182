// Loading the finance module: load the library, CreateInstance, host command
// -1 (the command list), release and unload — against an empty plug-in
// loaded the same way in the same process.  Target: within 20 ms of the
// empty baseline.
#include "HostApplication.h"
#include "HostLibrary.h"
#include "PluginLibrary.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>

namespace {

struct Host {
    QTemporaryDir work;
    QvPtr<qvhost::HostLibrary> library;
    QvPtr<qvhost::HostApplication> application;

    Host()
    {
        qvhost::LibraryOptions libraryOptions;
        libraryOptions.logFile = QStringLiteral("-");
        libraryOptions.configDir = work.path();
        library = qvhost::HostLibrary::create(libraryOptions);
        qvhost::HostOptions options;
        options.paths.workFolder = work.path();
        application = qvhost::HostApplication::create(options);
        application->setLibrary(library.get());
    }
};

// One full load/list/unload cycle; answers its duration in milliseconds.
double loadAndList(Host& host, const char* file)
{
    const auto start = std::chrono::steady_clock::now();
    qvhost::PluginLibrary plugin(QString::fromUtf8(file));
    if (!plugin.load(host.application.get()))
        throw std::runtime_error(plugin.errorString().toStdString());
    QString text;
    const int32_t result = plugin.run(-1, 0, &text);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(text);
    plugin.unload();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_LoadModuleAgainstEmptyPlugin(benchmark::State& state)
{
    Host host;
    double emptyTotal = 0;
    double moduleTotal = 0;
    double firstEmpty = -1;
    double firstModule = -1;
    for (auto _ : state) {
        const double empty = loadAndList(host, QV_EMPTY_PLUGIN);
        const double module = loadAndList(host, QV_MODULE_PLUGIN);
        if (firstEmpty < 0) {
            firstEmpty = empty;
            firstModule = module;
        }
        emptyTotal += empty;
        moduleTotal += module;
    }
    const double n = static_cast<double>(state.iterations());
    // The first cycle maps the files from scratch; later cycles may find a
    // library the dynamic loader kept (unique symbols pin it).
    state.counters["first_empty_ms"] = firstEmpty;
    state.counters["first_module_ms"] = firstModule;
    state.counters["first_extra_ms"] = firstModule - firstEmpty;
    state.counters["empty_ms"] = emptyTotal / n;
    state.counters["module_ms"] = moduleTotal / n;
    state.counters["extra_ms"] = (moduleTotal - emptyTotal) / n;
    state.counters["target_extra_ms"] = 20;
}
BENCHMARK(BM_LoadModuleAgainstEmptyPlugin)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
