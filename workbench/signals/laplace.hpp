// The elementary causal terms of the Laplace operation and the text of their transforms.
#pragma once

#include <string>

namespace vantrel::workbench {

// One term amplitude·exp(rate·(t−delay))·g(t−delay)·u(t−delay), with g(t) = t^power for
// "power", sin(omega·t) for "sine" and cos(omega·t) for "cosine".
struct LaplaceTerm {
    std::string kind = "power";
    double amplitude = 1.0;
    double rate = 0.0;
    double omega = 1.0;  // rad/s
    double delay = 0.0;  // s
    int power = 0;       // 0 to 12
};

// "(A)*exp(-s*delay)*(kernel)" with the kernel n!/(s-(rate))^(n+1), omega/((s-(rate))^2+omega²)
// or (s-(rate))/((s-(rate))^2+omega²), numbers with 12 digits. Throws "Laplace terms support
// exponential-weighted powers, sine and cosine, with causal delay" for another kind.
std::string laplace_expression(const LaplaceTerm& term);

}  // namespace vantrel::workbench
