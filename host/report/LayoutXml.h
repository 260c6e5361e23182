// Reading and writing report layouts as XML (the format is described in
// README.md).  The reader refuses DTDs (so no entities, external or not),
// unknown elements and attributes, values out of range and documents beyond
// the limits below, with the line and column of the fault.
#pragma once

#include "report/ReportLayout.h"

#include <QString>

namespace qvreport {

struct LayoutLimits {
    static constexpr qsizetype MaxBytes = 4 * 1024 * 1024;       // the whole text
    static constexpr int MaxElements = 20000;
    static constexpr int MaxDataDepth = 4;                      // nested detail regions
    static constexpr int MaxObjectsPerBand = 1000;
    static constexpr int MaxGroups = 8;                         // groups of one data region
    static constexpr qsizetype MaxTextLength = 64 * 1024;       // a text, a query, an expression
    static constexpr qsizetype MaxImageBytes = 2 * 1024 * 1024;
    static constexpr double MaxLength = 5000;                   // millimetres
};

// Throws ReportError "报表格式有误（第L行第C列）：…".
ReportLayout readLayout(const QString& xml);
QString writeLayout(const ReportLayout& layout);

} // namespace qvreport
