// The unit phasor of an angle in degrees in Wide, for the sources of the laboratory's equations
// as typed; the rest of the arithmetic beyond double that its accuracy rests on is the engine
// core's (pairs of doubles, complex Wide and bounded numbers, the Wide π and the Wide a number
// received as a double stands for). A pure function.
#pragma once

#include "engine/core/precision.hpp"
#include "engine/core/wide_complex.hpp"

namespace vantrel::workbench {

// cos and sin of `degrees` (|degrees| ≤ 360000): exactly 1 and 0 (or their signed forms) at the
// multiples of 90, elsewhere within a few units of the Wide's last place.
WideComplex unit_phasor(Wide degrees);

}  // namespace vantrel::workbench
