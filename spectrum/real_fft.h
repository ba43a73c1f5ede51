// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FFTW's single-precision transform of real samples, one plan per size. Making a plan
// measures the machine (for a tenth of a second at most), so it is made once, on the
// thread that computes spectra, and kept.
#include <complex>
#include <cstddef>
#include <map>
#include <memory>

class RealFft {
 public:
  static constexpr int smallest = 1024;
  static constexpr int largest = 65536;

  RealFft();
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  // The buffer to fill with n samples before transform(n), and the n / 2 + 1 bins it
  // leaves in out(); both hold the largest size.
  float* in() { return in_.get(); }
  const std::complex<float>* out() const { return out_.get(); }
  // n: a power of two from smallest to largest. Plans it first if it never was.
  void transform(int n);
  bool planned(int n) const { return plans_.count(n) != 0; }

 private:
  struct FloatsFree {
    void operator()(float* p) const;
  };
  struct ComplexFree {
    void operator()(std::complex<float>* p) const;
  };
  struct Plan;
  std::unique_ptr<float[], FloatsFree> in_;
  std::unique_ptr<std::complex<float>[], ComplexFree> out_;
  std::map<int, std::unique_ptr<Plan>> plans_;
};

// Whether n is a size a spectrum can be taken at.
constexpr bool isSpectrumSize(int n) {
  return n >= RealFft::smallest && n <= RealFft::largest && (n & (n - 1)) == 0;
}
