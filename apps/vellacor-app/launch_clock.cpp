#include "apps/vellacor-app/launch_clock.hpp"

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace vellacor::app {

double MillisecondsSinceLaunch() {
    // Field 22 of /proc/self/stat is the start time in clock ticks after boot; the command name
    // (field 2) is in parentheses and may hold spaces, so fields are counted after its ')'.
    std::ifstream file("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int index = 3; index < 22 && fields >> field; ++index) {
    }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return -1;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const double sinceBoot = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return sinceBoot - double(startTicks) * 1000.0 / double(ticksPerSecond);
}

}  // namespace vellacor::app
