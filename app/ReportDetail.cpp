// Placeholder until the report-detail file lands.
#include "app/ReportDetail.h"

void saveReportDetail(const std::string&, const ReportDetailMap&) {}
void loadReportDetail(const std::string&, ReportDetailMap& map) {
    map.clear();
}
