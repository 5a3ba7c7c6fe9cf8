// The tau fit: start values, the Levenberg-Marquardt iteration and its Gauss-Jordan solver.
#include "analysis/tau/tau_fit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "analysis/measure/no_value.h"

namespace BPEnums {

// Columns come first in the arguments: (1, 3) makes three rows of one column. The row pointers
// lead into data_, so data_ must keep its size and storage once they are set.
LmMatrix::LmMatrix(int columns, int rows)
    : columns_(columns), data_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0.0) {
  rows_.resize(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) rows_[static_cast<std::size_t>(r)] = data_.data() + static_cast<std::size_t>(r) * columns;
}

LmMatrix* LmAllocMatrix(int columns, int rows) { return new LmMatrix(columns, rows); }

// Solves a * x = b in place by Gauss-Jordan elimination with full pivoting: a becomes its inverse
// and b the solution. For n = 1, a = 2 and b = 6 become 0.5 and 3. Returns true when the matrix is
// singular or n is outside 1 to 3, the size of the bookkeeping arrays; a and b may then be half
// changed.
bool LmGaussJordan(LmMatrix& a, int n, LmMatrix& b, int m) {
  int indxc[3], indxr[3], ipiv[3] = {0, 0, 0};
  if (n < 1 || n > 3) return true;
  int irow = -1, icol = -1;
  for (int i = 0; i < n; ++i) {
    double big = 0.0;
    // The largest element among unused rows and columns; the last of equal ones wins. A NaN
    // never compares, so a step without a comparable candidate keeps the previous pivot place.
    for (int j = 0; j < n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 0; k < n; ++k) {
        if (ipiv[k] != 0) continue;
        if (std::fabs(a[j][k]) >= big) {
          big = std::fabs(a[j][k]);
          irow = j;
          icol = k;
        }
      }
    }
    // Reached when not even the first step found a comparable element, that is, when the whole
    // matrix is NaN. FitTauModel turns the exception into a failed fit.
    if (icol < 0) throw ExtLib::TauMuntedException();
    // A step that kept the previous pivot place counts the same column twice, which is reported as
    // singular.
    if (++ipiv[icol] > 1) return true;
    // The row swap brings the pivot onto the diagonal. The columns stay where they are; indxr and
    // indxc record the exchange so that it can be undone at the end.
    if (irow != icol) {
      for (int l = 0; l < n; ++l) std::swap(a[irow][l], a[icol][l]);
      for (int l = 0; l < m; ++l) std::swap(b[irow][l], b[icol][l]);
    }
    indxr[i] = irow;
    indxc[i] = icol;
    if (a[icol][icol] == 0.0) return true;
    double pivinv = 1.0 / a[icol][icol];
    // Writing 1 before scaling leaves 1 / pivot in this place, which lets the inverse grow inside
    // a without a second matrix.
    a[icol][icol] = 1.0;
    for (int l = 0; l < n; ++l) a[icol][l] *= pivinv;
    for (int l = 0; l < m; ++l) b[icol][l] *= pivinv;
    for (int ll = 0; ll < n; ++ll) {
      if (ll == icol) continue;
      double dum = a[ll][icol];
      // Cleared first for the same reason: the subtraction then leaves the inverse's element here
      // instead of a plain zero.
      a[ll][icol] = 0.0;
      for (int l = 0; l < n; ++l) a[ll][l] -= a[icol][l] * dum;
      for (int l = 0; l < m; ++l) b[ll][l] -= b[icol][l] * dum;
    }
  }
  // The exchanges are undone in reverse order, since each later one was made on top of the earlier
  // ones.
  for (int l = n - 1; l >= 0; --l) {
    if (indxr[l] != indxc[l])
      for (int k = 0; k < n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
  }
  return false;
}

// Spreads the packed matrix of the free parameters out to all ma parameters, with zeros for the
// held ones. With free = {1, 0, 1} the packed row and column 1 move to 2, and row and column 1
// become zero. The matrix must have room for ma by ma elements.
void LmSortCovariance(LmMatrix& covar, int ma, const int* free) {
  int mfit = 0;
  for (int j = 0; j < ma; ++j)
    if (free[j]) ++mfit;
  for (int i = mfit; i < ma; ++i)
    for (int j = 0; j <= i; ++j) covar[i][j] = covar[j][i] = 0.0;
  int k = mfit - 1;
  // Working from the last parameter down keeps packed entries from being overwritten before they
  // have been moved.
  for (int j = ma - 1; j >= 0; --j) {
    if (!free[j]) continue;
    for (int i = 0; i < ma; ++i) std::swap(covar[i][k], covar[i][j]);
    for (int i = 0; i < ma; ++i) std::swap(covar[k][i], covar[j][i]);
    --k;
  }
}

namespace {

// LmComputeAlphaBeta with the point times t = (k - first) / rate given (null: computed here).
void AlphaBeta(const double* y, int first, int last, double rate, const double* times, const double* a,
               const int* free, int ma, LmMatrix& alpha, double* beta, double* chisq);

}  // namespace

void LmComputeAlphaBeta(const double* y, int first, int last, double rate, const double* a, const int* free, int ma,
                        LmMatrix& alpha, double* beta, double* chisq) {
  AlphaBeta(y, first, last, rate, nullptr, a, free, ma, alpha, beta, chisq);
}

namespace {

// Sums up the model A * exp(-t / tau) + B over the points first to last: chisq is the sum of
// squared residuals, beta the residuals times the derivatives, and alpha the products of the
// derivatives in pairs. alpha and beta are packed, holding only the free parameters in their
// order. A held parameter still enters the model through a.
void AlphaBeta(const double* y, int first, int last, double rate, const double* times, const double* a,
               const int* free, int ma, LmMatrix& alpha, double* beta, double* chisq) {
  int mfit = 0;
  for (int j = 0; j < ma; ++j)
    if (free[j]) ++mfit;
  for (int j = 0; j < mfit; ++j) {
    for (int k = 0; k <= j; ++k) alpha[j][k] = 0.0;
    beta[j] = 0.0;
  }
  *chisq = 0.0;
  const double A = a[0], tau = a[1], B = a[2];
  if (ma == 3 && free[0] && free[1]) {
    // The two models of the tau fit (B held or free), with the sums in locals: every sum gets
    // the same terms in the same order as in the general loop below.
    const bool withB = free[2] != 0;
    double a00 = 0, a10 = 0, a11 = 0, a20 = 0, a21 = 0, a22 = 0, b0 = 0, b1 = 0, b2 = 0, chi = 0;
    for (int i = first; i <= last; ++i) {
      const double t = times ? times[i - first] : static_cast<double>(i - first) / rate;
      const double E = std::exp(-t / tau);
      const double model = A * E + B;
      // The derivative of the model with respect to tau; those for A and B are E and 1.
      const double d1 = A * t * E / (tau * tau);
      const double r = y[i] - model;
      a00 += E * E;
      b0 += r * E;
      a10 += d1 * E;
      a11 += d1 * d1;
      b1 += r * d1;
      if (withB) {
        a20 += 1.0 * E;
        a21 += 1.0 * d1;
        a22 += 1.0 * 1.0;
        b2 += r * 1.0;
      }
      chi += r * r;
    }
    alpha[0][0] = a00;
    alpha[1][0] = a10;
    alpha[1][1] = a11;
    beta[0] = b0;
    beta[1] = b1;
    if (withB) {
      alpha[2][0] = a20;
      alpha[2][1] = a21;
      alpha[2][2] = a22;
      beta[2] = b2;
    }
    *chisq = chi;
    // Only the lower triangle was summed; the matrix is symmetric, so the upper one is copied from
    // it.
    for (int j = 1; j < mfit; ++j)
      for (int k = 0; k < j; ++k) alpha[k][j] = alpha[j][k];
    return;
  }
  for (int i = first; i <= last; ++i) {
    double t = times ? times[i - first] : static_cast<double>(i - first) / rate;
    double E = std::exp(-t / tau);
    double model = A * E + B;
    double d[3] = {E, A * t * E / (tau * tau), 1.0};
    double r = y[i] - model;
    // l and m run over all parameters, j and k over the free ones only: with free = {1, 0, 1}, l =
    // 2 belongs to row j = 1.
    for (int j = -1, l = 0; l < ma; ++l) {
      if (!free[l]) continue;
      ++j;
      double wt = d[l];
      for (int k = -1, m = 0; m <= l; ++m) {
        if (!free[m]) continue;
        ++k;
        alpha[j][k] += wt * d[m];
      }
      beta[j] += r * wt;
    }
    *chisq += r * r;
  }
  for (int j = 1; j < mfit; ++j)
    for (int k = 0; k < j; ++k) alpha[k][j] = alpha[j][k];
}

}  // namespace

void LmSolver::Release() {
  // The pointer is cleared after the delete, so releasing twice does no harm.
  delete oneda;
  oneda = nullptr;
  exists = false;
}

// One step of the fit, steered by lambda. A negative value sets up the solver and goes straight on
// to a first trial step, a positive one makes a trial step, and exactly 0 computes the covariance
// and errors without changing a. Between the calls of one fit the caller must leave st, alpha,
// chisq and lambda as they are, apart from setting lambda to 0 for the last call.
void LmStep(LmSolver& st, const double* y, int first, int last, double rate, double* a, const int* free, int ma,
            LmMatrix& covar, LmMatrix& alpha, double* chisq, double* lambda, double* errors, bool release) {
  if (release) {
    st.Release();
    return;
  }
  if (*lambda < 0.0) {
    st.Release();
    st.mfit = 0;
    for (int j = 0; j < ma; ++j)
      if (free[j]) ++st.mfit;
    st.oneda = LmAllocMatrix(1, st.mfit);
    st.exists = true;
    // The points' times, the same at every step of the fit.
    st.times.resize(last >= first ? static_cast<std::size_t>(last - first + 1) : 0);
    for (int i = first; i <= last; ++i) st.times[static_cast<std::size_t>(i - first)] = static_cast<double>(i - first) / rate;
    st.timesRate = rate;
    *lambda = 0.1;
    AlphaBeta(y, first, last, rate, st.times.data(), a, free, ma, alpha, st.beta, chisq);
    st.ochisq = *chisq;
    // The copy gives the held parameters their values in the trial set; later steps rewrite only
    // the free ones.
    for (int j = 0; j < ma; ++j) st.atry[j] = a[j];
  }
  const int mfit = st.mfit;
  for (int j = 0; j < mfit; ++j) {
    for (int k = 0; k < mfit; ++k) covar[j][k] = alpha[j][k];
    // The damping both scales and raises the diagonal: 4 with lambda 0.1 becomes 4 * 1.1 + 0.1 =
    // 4.5. The added part lifts the diagonal above 0 even where alpha has 0. With lambda 0 the
    // matrix is alpha itself, so its inverse is the covariance.
    covar[j][j] = alpha[j][j] * (1.0 + *lambda) + *lambda;
    (*st.oneda)[j][0] = st.beta[j];
  }
  bool singular = LmGaussJordan(covar, mfit, *st.oneda, 1);
  for (int j = 0; j < mfit; ++j) st.da[j] = (*st.oneda)[j][0];

  if (*lambda == 0.0) {
    // The sorting has to precede the errors, which are indexed by parameter and not by packed
    // position.
    LmSortCovariance(covar, ma, free);
    LmSortCovariance(alpha, ma, free);
    st.Release();
    const int n = last - first + 1;
    // With as many points as free parameters the divisor would be 0, and the errors are given as 0
    // instead.
    for (int j = 0; j < ma; ++j)
      errors[j] = n == mfit ? 0.0 : std::sqrt(covar[j][j] * *chisq / static_cast<double>(n - mfit));
    return;
  }
  // No usable step came out, so a stays as it was and the stronger damping changes the matrix for
  // the next call.
  if (singular) {
    *chisq = st.ochisq;
    *lambda *= 10.0;
    return;
  }
  for (int j = -1, l = 0; l < ma; ++l)
    if (free[l]) st.atry[l] = a[l] + st.da[++j];
  // The trial sums go into their own matrix and vector, so a rejected step leaves alpha and
  // st.beta belonging to a.
  double trialBeta[3];
  LmMatrix trialAlpha(3, 3);
  // The times of the fit's start serve while the points are the same.
  const bool sameTimes =
      st.timesRate == rate && st.times.size() == static_cast<std::size_t>(std::max(last - first + 1, 0));
  AlphaBeta(y, first, last, rate, sameTimes ? st.times.data() : nullptr, st.atry, free, ma, trialAlpha, trialBeta,
            chisq);
  // An accepted step eases the damping, 0.1 to 0.025, and a rejected one raises it, 0.1 to 1. A
  // NaN chisq compares false and is therefore rejected.
  if (*chisq <= st.ochisq) {
    *lambda *= 0.25;
    st.ochisq = *chisq;
    for (int j = 0; j < mfit; ++j) {
      for (int k = 0; k < mfit; ++k) alpha[j][k] = trialAlpha[j][k];
      st.beta[j] = trialBeta[j];
    }
    for (int l = 0; l < ma; ++l) a[l] = st.atry[l];
  } else {
    *lambda *= 10.0;
    *chisq = st.ochisq;
  }
}

// Runs LmStep until the sum of squares settles, then once more with lambda 0 for the errors. The
// caller's A, tau and B are start values and are overwritten only after convergence; they may then
// hold the fitted values even though the result is false because an error exceeds its parameter.
bool FitTauModel(bool fixB, const double* y, int first, int last, double rate, double* A, double* tau, double* B) {
  const int free[3] = {1, 1, fixB ? 0 : 1};
  double a[3] = {*A, *tau, *B};
  std::unique_ptr<LmMatrix> covar(LmAllocMatrix(3, 3));
  std::unique_ptr<LmMatrix> alpha(LmAllocMatrix(3, 3));
  LmSolver solver;
  double lambda = -1.0, chisq = 0.0, errors[3] = {0, 0, 0};
  try {
    LmStep(solver, y, first, last, rate, a, free, 3, *covar, *alpha, &chisq, &lambda, errors, false);
    for (int i = 0;; ++i) {
      double lambdaPrev = lambda, chisqPrev = chisq;
      LmStep(solver, y, first, last, rate, a, free, 3, *covar, *alpha, &chisq, &lambda, errors, false);
      double c = chisq;
      // Converged means that chisq fell by less than a thousandth of itself: from 10.005 to 10 the
      // drop 0.005 is below 0.01. A rejected step leaves chisq unchanged and would look the same,
      // so lambda must also have fallen, which happens only on acceptance.
      bool converged = (c * 0.001 == 0.0 || c * 0.001 > chisqPrev - c) && lambdaPrev > lambda && lambda < 0.1;
      // Ends a fit that does not settle, by step count or by damping. It outranks convergence
      // reached in the same pass.
      bool stop = i >= 100 || lambda > 1e10;
      if (converged && !stop) {
        lambda = 0.0;
        LmStep(solver, y, first, last, rate, a, free, 3, *covar, *alpha, &chisq, &lambda, errors, false);
        *A = a[0];
        *tau = a[1];
        *B = a[2];
        // A NaN error compares false and so does not reject the fit.
        return !(errors[0] > std::fabs(a[0]) || errors[1] > std::fabs(a[1]));
      }
      if (stop) return false;
    }
  } catch (const ExtLib::TauMuntedException&) {
    return false;
  }
}

bool IrpSlope(const float* s, int e, int f, double dt, double* slope) {
  const int n = f - e + 1;
  // A single sample would make den 0.
  if (n < 2) return false;
  double sum = 0.0;
  for (int i = e; i <= f; ++i) sum += s[i];
  const double p = sum / n;
  // Taking the positions from their centre makes the slope a plain quotient of two sums. Samples
  // 10, 8, 6 at dt 0.5 give num -4 and den 2, hence -4 / (2 * 0.5) = -4.
  const double c = (static_cast<double>(e) + static_cast<double>(f)) / 2.0;
  double num = 0.0, den = 0.0;
  for (int i = e; i <= f; ++i) {
    num += (s[i] - p) * (i - c);
    den += (i - c) * (i - c);
  }
  *slope = num / (den * dt);
  return true;
}

// Guesses where the fit begins; n must be at least 1. The tau set first, a tenth of about the
// whole span, remains only if no sample passes the level q.
void TauStartValues(const double* y, int n, double dt, bool useB, double* A0, double* tau0, double* B0) {
  *B0 = useB ? y[n - 1] : 0.0;
  *A0 = y[0] - *B0;
  *tau0 = static_cast<double>(n - 2) * dt / 10.0;
  // 0.36788 is about 1/e, the share of A left after one tau, so the time of the first sample past
  // q estimates tau. With y[0] = 100, B0 = 0 and dt = 0.002, q is 36.788; if y[5] is the first
  // below it, tau0 is 0.01.
  const float q = static_cast<float>(*A0 * 0.36788 + *B0);
  const bool falling = y[0] - y[n - 1] > 0.0;
  for (int k = 0; k < n; ++k) {
    // A curve that rises from first to last sample has a negative A0 when B is used and passes the
    // level upwards, hence the reversed test.
    if (falling ? y[k] < q : y[k] > q) {
      *tau0 = k * dt;
      break;
    }
  }
}

// Fits the pressure fall from the steepest point down to the end level and stores the outcome in
// r. s holds n samples, and o is the position of s[0], so positions in r are o higher than indices
// into s. The average slope is worked out separately and can be present although the fit failed.
void FitTau(const float* s, int n, int o, double dt, bool useB, float tauFitEnd, BPAnalysisResult& r) {
  auto fail = [&r] {
    r.fitOk = 0;
    SetNoValue(r.tauA);
    SetNoValue(r.tauB);
    SetNoValue(r.tau);
  };
  // No steepest fall, or none inside the waveform: neither fit nor slope.
  const int e = r.minDpDtPos - o;
  // Tested before s is indexed: e must lie inside the waveform.
  if (!IsFiniteBits(r.minDpDt) || e < 0 || e >= n) {
    fail();
    SetNoValue(r.irpAvgDpDt);
    return;
  }
  // The range ends at the first sample below EDP + TauFitEnd (the sum in single precision).
  const float level = r.pointValue + tauFitEnd;
  // With pointValue 8 and tauFitEnd 5 the level is 13, so samples 60, 30, 12 from e on give f = e
  // + 2. The negated comparison below also steps over NaN samples, and a NaN level runs to the end
  // and fails.
  int f = e;
  while (f < n && !(s[f] < level)) ++f;
  if (f >= n) {
    fail();
    SetNoValue(r.irpAvgDpDt);
    return;
  }
  r.tauFitEndPos = f + o;
  const int count = f - e + 1;

  double slope = 0.0;
  if (IrpSlope(s, e, f, dt, &slope))
    r.irpAvgDpDt = static_cast<float>(slope);
  else
    SetNoValue(r.irpAvgDpDt);  // a single sample has no slope

  // The fit needs at least as many points as free parameters: two for A and tau, three when B is
  // free as well.
  if (count < 2 || (useB && count < 3)) {
    fail();
    return;
  }
  std::vector<double> y(static_cast<std::size_t>(count));
  // The copy starts at e, which puts time 0 of the model at the steepest fall.
  for (int k = 0; k < count; ++k) y[static_cast<std::size_t>(k)] = s[e + k];
  const double rate = 1.0 / dt;
  double A0, tau0, B0;
  TauStartValues(y.data(), count, dt, useB, &A0, &tau0, &B0);
  double A = A0, tau = tau0, B = B0;
  // Without B the start value B0 is 0 and is held there, so a successful fit stores 0 in tauB.
  bool ok = FitTauModel(!useB, y.data(), 0, count - 1, rate, &A, &tau, &B);
  if (!ok) {
    fail();
    return;
  }
  r.fitOk = 1;
  r.tauA = static_cast<float>(A);
  r.tauB = static_cast<float>(B);
  r.tau = static_cast<float>(tau);
}

}  // namespace BPEnums
