// The console reporter that also keeps each case's real time per iteration
// (in the case's own unit) by its full name, for the ratios a benchmark
// prints against its raw baseline once the run is over.  With repetitions
// the mean of a case's runs stands for it.  Failed cases are left out.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qvbench {

class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // The mean comes after the repetitions it sums up.
            if (run.run_type != Run::RT_Aggregate)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            else if (run.aggregate_name == "mean")
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }

    bool has(const std::string& name) const { return m_times.count(name) > 0; }

    // 0 for a case that did not run.
    double time(const std::string& name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace qvbench
