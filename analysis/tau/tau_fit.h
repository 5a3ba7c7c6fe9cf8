#pragma once
// The time constant of isovolumic relaxation: a Levenberg-Marquardt least-squares fit of
// P(t) = A exp(-t / tau) + B to the falling pressure of an averaged ventricular cycle, from the
// steepest fall (minimum dP/dt) down to the end-diastolic pressure plus "TauFitEnd".
//
// Parameters are numbered A = 0, tau = 1 (seconds), B = 2. A and tau are always free; B is free
// when the model has B, else it is held at 0. The data points all have weight 1; point k lies at
// t = k / rate.
//
// The solver state lives in an LmSolver owned by the fit (one fit at a time per solver), which
// behaves like a single process-wide state for one thread and leaves nothing behind when a fit
// is abandoned.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "analysis/measure/analysis_result.h"

namespace ExtLib {

// Raised by the Gauss-Jordan solver when its first step finds no pivot at all (every candidate
// is NaN). The fit catches it and fails.
class TauMuntedException : public std::runtime_error {
 public:
  TauMuntedException() : std::runtime_error("tau fit: no pivot") {}
};

}  // namespace ExtLib

namespace BPEnums {

// A matrix of doubles as row pointers into one block (LmAllocMatrix (columns, rows)).
class LmMatrix {
 public:
  LmMatrix(int columns, int rows);
  LmMatrix(const LmMatrix&) = delete;
  LmMatrix& operator=(const LmMatrix&) = delete;

  double* operator[](int row) { return rows_[static_cast<std::size_t>(row)]; }
  const double* operator[](int row) const { return rows_[static_cast<std::size_t>(row)]; }
  int columns() const { return columns_; }
  int rows() const { return static_cast<int>(rows_.size()); }

 private:
  int columns_;
  std::vector<double> data_;
  std::vector<double*> rows_;
};

LmMatrix* LmAllocMatrix(int columns, int rows);

// Solves a x = b in place with full pivoting: `a` (n x n) becomes its inverse and `b` (n rows,
// `m` columns) the solution. Returns true when the matrix is singular (a column chosen twice, or
// a zero pivot). Throws ExtLib::TauMuntedException when the first step finds no pivot.
bool LmGaussJordan(LmMatrix& a, int n, LmMatrix& b, int m = 1);

// Spreads the mfit x mfit block of `covar` over all `ma` parameters, with zero rows and columns
// for the held ones.
void LmSortCovariance(LmMatrix& covar, int ma, const int* free);

// Chi-square, the curvature matrix alpha (free x free) and the vector beta at parameters `a`,
// over y[first..last] with t = (k - first) / rate.
void LmComputeAlphaBeta(const double* y, int first, int last, double rate, const double* a, const int* free, int ma,
                        LmMatrix& alpha, double* beta, double* chisq);

// The state of one fit between its start and its final step.
struct LmSolver {
  bool exists = false;
  int mfit = 0;
  double ochisq = 0;
  double atry[3] = {0, 0, 0};
  double beta[3] = {0, 0, 0};
  double da[3] = {0, 0, 0};
  LmMatrix* oneda = nullptr;  // the right-hand column, mfit rows
  std::vector<double> times;  // the points' times (k - first) / rate, for the rate below
  double timesRate = 0;

  LmSolver() = default;
  LmSolver(const LmSolver&) = delete;
  LmSolver& operator=(const LmSolver&) = delete;
  ~LmSolver() { Release(); }
  void Release();
};

// One Levenberg-Marquardt step. *lambda < 0 starts a fit (and takes its first step), *lambda = 0
// finishes it (spreads covariance and alpha, sets errors[0..2]), `release` only frees the state.
void LmStep(LmSolver& solver, const double* y, int first, int last, double rate, double* a, const int* free, int ma,
            LmMatrix& covar, LmMatrix& alpha, double* chisq, double* lambda, double* errors, bool release);

// The fit of y[first..last] from the given start values. True when it converged and was
// accepted; the parameters then hold the fitted values.
bool FitTauModel(bool fixB, const double* y, int first, int last, double rate, double* A, double* tau, double* B);

// The whole tau measurement on one averaged ventricular waveform s[0..n-1] whose index i is
// relative position i + o. Reads minDpDt, minDpDtPos and pointValue of `r`; writes
// tauFitEndPos, fitOk, tauA, tauB, tau and irpAvgDpDt.
void FitTau(const float* s, int n, int o, double dt, bool useB, float tauFitEnd, BPAnalysisResult& r);

// The start values of the fit over y[0..n-1] (n >= 2): B0 the last point (with B) or 0, A0 the
// first point minus B0, tau0 the time at which the data first pass 36.788 % of the way from B0
// to y[0] (or (n - 2) dt / 10 when they never do).
void TauStartValues(const double* y, int n, double dt, bool useB, double* A0, double* tau0, double* B0);

// The least-squares slope of s[e..f] against time (units per second); false when it cannot be
// formed (fewer than two samples).
bool IrpSlope(const float* s, int e, int f, double dt, double* slope);

}  // namespace BPEnums
