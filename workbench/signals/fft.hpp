// The radix-2 fast Fourier transform shared by the spectral and convolution operations.
#pragma once

#include <complex>
#include <vector>

namespace vantrel::workbench {

// Transforms `data` in place: forward X[k] = sum x[n] exp(-j 2 pi k n / N), or the inverse with
// exp(+j ...) divided by N. Throws "FFT length must be a power of two, at most 8192 internally"
// unless the length is a power of two from 1 to 8192.
void fft(std::vector<std::complex<double>>& data, bool inverse);

}  // namespace vantrel::workbench
