// The numeric environment of a run, set once at start-up.
#pragma once

namespace optcomb {

// Masks every floating-point exception, selects round-to-nearest and the
// extended x87 precision, and takes the character classification (LC_CTYPE
// only) from the environment; the decimal point stays ".".
void establish_numeric_environment();

}  // namespace optcomb
