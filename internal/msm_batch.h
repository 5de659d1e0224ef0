// The buckets of a sum of many multiples kept affine and filled by batches
// of additions that share one inversion (Montgomery's trick). A batch never
// holds one bucket twice: an addition into a bucket already in the batch
// waits for the next one. Several windows fill at once, so that a point is
// read once for all of them and the batches meet fewer conflicts. The
// formulas are the affine ones, so the buckets are the points the affine
// additions give whatever the order. Where few buckets take many points (a
// short top window, repeated scalars) the additions put off would be
// retried without end: past a bound they are handed back to the caller
// (spilled), who sums them by lists. Internal to the library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "point_formulas.h"

namespace vek {
namespace msm {

// K is a limb member (limb_field.h), Apt an affine point {x, y, inf}.
template <class K, class Apt>
class affine_buckets {
public:
    using el = typename K::el;

    // half buckets a window (digits in [-half, half]); a batch of at most
    // `batch` additions.
    affine_buckets(const K &k, int a_kind, const el &a, size_t half, size_t batch)
        : k_(k), kind_(a_kind), a_(a), half_(half), batch_(std::max<size_t>(batch, 1)),
          num_(batch_), den_(batch_), prefix_(batch_), ops_(batch_) {}

    // Fills the buckets of the windows [w0, w0 + g) from the finite points
    // pts[0 .. m), whose digits sit in rows of `windows` (row j for point j,
    // a negative digit taking -pts[j]).
    void fill(const Apt *pts, const int *digits, size_t m, size_t windows, size_t w0, size_t g) {
        pts_ = pts;
        const size_t nb = g * half_;
        buckets_.resize(nb);
        for (Apt &q : buckets_) q.inf = true;
        stamp_.assign(nb, 0);
        epoch_ = 1;
        n_ = 0;
        later_.clear();
        spill_.clear();
        for (size_t j = 0; j < m; j++) {
            const int *row = digits + j * windows + w0;
            for (size_t lw = 0; lw < g; lw++) {
                const int d = row[lw];
                if (!d) continue;
                offer({static_cast<uint32_t>(lw * half_ + static_cast<size_t>(d > 0 ? d : -d) - 1),
                       static_cast<uint32_t>(j), d < 0});
                if (n_ == batch_) flush_and_retry();
            }
        }
        while (n_ || !later_.empty()) flush_and_retry();
    }

    // Bucket v (1 <= v <= half) of window w0 + lw after fill.
    Apt &bucket(size_t lw, size_t v) { return buckets_[lw * half_ + v - 1]; }

    // An addition of fill's left to the caller: bucket b = lw half + v - 1
    // takes pts[j], negated where neg.
    struct op {
        uint32_t b, j;
        bool neg;
    };
    const std::vector<op> &spilled() const { return spill_; }

private:
    // Adds ±pts[o.j] into bucket o.b, at once where no inversion is needed
    // (an empty bucket, or a sum that is O), else into the batch; a bucket
    // already in the batch puts the addition off.
    void offer(const op &o) {
        if (stamp_[o.b] == epoch_) {
            later_.push_back(o);
            return;
        }
        const Apt &P = pts_[o.j];
        Apt &A = buckets_[o.b];
        if (A.inf) {
            A.x = P.x;
            if (o.neg)
                k_.neg(A.y, P.y);
            else
                A.y = P.y;
            A.inf = false;
            return;
        }
        el &den = den_[n_], &num = num_[n_];
        k_.sub(den, P.x, A.x);
        if (k_.is_zero_mask(den)) {
            el y;
            if (o.neg)
                k_.neg(y, P.y);
            else
                y = P.y;
            k_.sub(num, y, A.y);
            if (!k_.is_zero_mask(num) || k_.is_zero_mask(A.y)) {  // -A, or A of order 2
                A.inf = true;
                return;
            }
            // A doubling: lambda = (3x^2 + a) / 2y.
            el t;
            k_.sqr(t, A.x);
            k_.add(num, t, t);
            k_.add(num, num, t);
            if (kind_ != JAC_A_ZERO) k_.add(num, num, a_);
            k_.add(den, A.y, A.y);
        } else if (o.neg) {
            // num = -yP - yA.
            k_.add(num, P.y, A.y);
            k_.neg(num, num);
        } else {
            k_.sub(num, P.y, A.y);
        }
        if (n_)
            k_.mul(prefix_[n_], prefix_[n_ - 1], den);
        else
            prefix_[0] = den;
        ops_[n_] = o;
        stamp_[o.b] = epoch_;
        n_++;
    }

    // One inversion for the batch, each bucket's sum peeled off from the top.
    void flush() {
        if (n_) {
            el inv, t, lambda, x3;
            k_.inv_vartime(inv, prefix_[n_ - 1]);
            for (size_t i = n_; i-- > 0;) {
                // inv = 1 / (den[0] ... den[i]) on entry.
                if (i > 0) {
                    k_.mul(t, inv, prefix_[i - 1]);
                    k_.mul(inv, inv, den_[i]);
                } else {
                    t = inv;
                }
                Apt &A = buckets_[ops_[i].b];
                const Apt &P = pts_[ops_[i].j];
                k_.mul(lambda, num_[i], t);
                // x3 = lambda^2 - xA - xP, y3 = lambda (xA - x3) - yA.
                k_.sqr(x3, lambda);
                k_.sub(x3, x3, A.x);
                k_.sub(x3, x3, P.x);
                k_.sub(t, A.x, x3);
                k_.mul(t, t, lambda);
                k_.sub(A.y, t, A.y);
                A.x = x3;
            }
        }
        n_ = 0;
        epoch_++;
    }

    // A flush, then the additions put off, each once.
    void flush_and_retry() {
        flush();
        if (later_.size() > batch_ / 2) {
            spill_.insert(spill_.end(), later_.begin(), later_.end());
            later_.clear();
            return;
        }
        now_.swap(later_);
        later_.clear();
        for (const op &o : now_) {
            offer(o);
            if (n_ == batch_) flush();
        }
        now_.clear();
    }

    const K &k_;
    int kind_;
    const el &a_;
    size_t half_, batch_;
    std::vector<el> num_, den_, prefix_;
    std::vector<op> ops_, later_, now_, spill_;
    std::vector<Apt> buckets_;
    std::vector<uint32_t> stamp_;
    uint32_t epoch_ = 1;
    size_t n_ = 0;
    const Apt *pts_ = nullptr;
};

}  // namespace msm
}  // namespace vek
