// Start-up numeric environment: masked exceptions, round to nearest, x87 in
// extended precision, and the locale's character classification.
#include "driver/numeric_environment.h"

#include <cfenv>
#include <clocale>

namespace optcomb {

void establish_numeric_environment() {
    std::fesetround(FE_TONEAREST);
    // Nothing traps: overflow, division by zero and invalid operations give
    // infinities and NaNs.  fedisableexcept covers both x87 and SSE.
    fedisableexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
    // x87 precision control 11b: 64-bit significand for long double.
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = static_cast<unsigned short>(control | 0x0300 | 0x003f);
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
    // Only the character classification follows the user's locale; numbers
    // keep "." as their decimal point.
    std::setlocale(LC_CTYPE, "");
}

}  // namespace optcomb
