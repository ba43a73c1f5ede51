// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/real_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {
// FFTW's planner keeps process-wide tables: one thread at a time makes or frees plans.
std::mutex& plannerLock() {
  static std::mutex m;
  return m;
}

// Measuring takes the longer the busier the machine: seconds for one size on a loaded
// one, with the window showing nothing meanwhile. Past this, the planner keeps the best
// plan measured so far.
constexpr double planSeconds = 0.1;

template <class T>
T* allocate(std::size_t count) {
  void* p = fftwf_malloc(sizeof(T) * count);
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}
}  // namespace

struct RealFft::Plan {
  fftwf_plan plan = nullptr;
  ~Plan() {
    const std::lock_guard lock(plannerLock());
    fftwf_destroy_plan(plan);
  }
};

void RealFft::FloatsFree::operator()(float* p) const { fftwf_free(p); }
void RealFft::ComplexFree::operator()(std::complex<float>* p) const { fftwf_free(p); }

RealFft::RealFft()
    : in_(allocate<float>(largest)), out_(allocate<std::complex<float>>(largest / 2 + 1)) {}

RealFft::~RealFft() = default;

void RealFft::transform(int n) {
  if (!isSpectrumSize(n)) throw std::invalid_argument("spectrum size");
  auto& plan = plans_[n];
  if (!plan) {
    plan = std::make_unique<Plan>();
    // Measuring writes over both buffers: the samples go in afterwards, on a first use.
    auto* out = reinterpret_cast<fftwf_complex*>(out_.get());
    std::vector<float> keep(in_.get(), in_.get() + n);
    {
      const std::lock_guard lock(plannerLock());
      fftwf_set_timelimit(planSeconds);
      plan->plan = fftwf_plan_dft_r2c_1d(n, in_.get(), out, FFTW_MEASURE | FFTW_DESTROY_INPUT);
    }
    if (!plan->plan) {
      plans_.erase(n);
      throw std::runtime_error("FFTW made no plan");
    }
    std::copy(keep.begin(), keep.end(), in_.get());
  }
  fftwf_execute(plan->plan);
}
