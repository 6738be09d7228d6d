/*
 * Writes each reported line to the standard error behind a program name shared by all calls.
 */
#include "utility/outcome_report.h"

#include <cstdio>

namespace utility {

namespace {

const char* Program = "tessix";

} // namespace

// Only the pointer is kept, so Name must stay valid for later reports.
void SetReportingProgram(const char* Name) { Program = Name; }

void ReportOutcome(const std::string& Line) { std::fprintf(stderr, "%s: %s\n", Program, Line.c_str()); }

} // namespace utility
