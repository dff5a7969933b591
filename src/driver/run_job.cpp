// placeholder
#include "driver/run_job.h"
#include "driver/failure_report.h"
namespace optcomb {
void run_job(const std::vector<std::string>&) { end_process(0); }
}
