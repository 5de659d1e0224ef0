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

// Affine additions T += ±P gathered into batches that share one inversion.
// K is a limb member (limb_field.h), Apt an affine point {x, y, inf}. The
// targets of one batch are distinct, and neither a target nor a source
// changes until the flush.
template <class K, class Apt>
class batch_adder {
public:
    using el = typename K::el;

    batch_adder(const K &k, int a_kind, const el &a, size_t batch)
        : k_(k), kind_(a_kind), a_(a), batch_(std::max<size_t>(batch, 1)), num_(batch_), den_(batch_),
          prefix_(batch_), ops_(batch_) {}

    bool full() const { return n_ == batch_; }
    size_t capacity() const { return batch_; }

    // T += P (-P where neg), at once where no inversion is needed (T or P
    // is O, or the sum is O); else into the batch, which must not be full.
    // Returns whether it went into the batch.
    bool add(Apt &T, const Apt &P, bool neg) {
        if (P.inf) return false;
        if (T.inf) {
            T.x = P.x;
            if (neg)
                k_.neg(T.y, P.y);
            else
                T.y = P.y;
            T.inf = false;
            return false;
        }
        el &den = den_[n_], &num = num_[n_];
        k_.sub(den, P.x, T.x);
        if (k_.is_zero_mask(den)) {
            el y;
            if (neg)
                k_.neg(y, P.y);
            else
                y = P.y;
            k_.sub(num, y, T.y);
            if (!k_.is_zero_mask(num) || k_.is_zero_mask(T.y)) {  // -T, or T of order 2
                T.inf = true;
                return false;
            }
            // A doubling: lambda = (3x^2 + a) / 2y.
            el t;
            k_.sqr(t, T.x);
            k_.add(num, t, t);
            k_.add(num, num, t);
            if (kind_ != JAC_A_ZERO) k_.add(num, num, a_);
            k_.add(den, T.y, T.y);
        } else if (neg) {
            k_.add(num, P.y, T.y);
            k_.neg(num, num);
        } else {
            k_.sub(num, P.y, T.y);
        }
        if (n_)
            k_.mul(prefix_[n_], prefix_[n_ - 1], den);
        else
            prefix_[0] = den;
        ops_[n_] = {&T, &P};
        n_++;
        return true;
    }

    // One inversion for the batch, each sum peeled off from the top.
    void flush() {
        if (!n_) return;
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
            Apt &A = *ops_[i].T;
            const Apt &P = *ops_[i].P;
            k_.mul(lambda, num_[i], t);
            pf::affine_by_slope(k_, x3, A.y, t, lambda, A.x, A.y, P.x);
            A.x = x3;
        }
        n_ = 0;
    }

private:
    struct op {
        Apt *T;
        const Apt *P;
    };
    const K &k_;
    int kind_;
    const el &a_;
    size_t batch_;
    std::vector<el> num_, den_, prefix_;
    std::vector<op> ops_;
    size_t n_ = 0;
};

// The buckets of Pippenger's windows, half a window (digits in [-half,
// half]), filled through a batch_adder.
template <class K, class Apt>
class affine_buckets {
public:
    using el = typename K::el;

    affine_buckets(const K &k, int a_kind, const el &a, size_t half, size_t batch)
        : add_(k, a_kind, a, batch), half_(half) {}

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
        later_.clear();
        spill_.clear();
        for (size_t j = 0; j < m; j++) {
            const int *row = digits + j * windows + w0;
            for (size_t lw = 0; lw < g; lw++) {
                const int d = row[lw];
                if (!d) continue;
                offer({static_cast<uint32_t>(lw * half_ + static_cast<size_t>(d > 0 ? d : -d) - 1),
                       static_cast<uint32_t>(j), d < 0});
                if (add_.full()) flush_and_retry();
            }
        }
        while (pending_ || !later_.empty()) flush_and_retry();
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
    batch_adder<K, Apt> &adder() { return add_; }

private:
    // A bucket already in the batch puts the addition off.
    void offer(const op &o) {
        if (stamp_[o.b] == epoch_) {
            later_.push_back(o);
            return;
        }
        if (add_.add(buckets_[o.b], pts_[o.j], o.neg)) {
            stamp_[o.b] = epoch_;
            pending_ = true;
        }
    }

    void flush() {
        add_.flush();
        pending_ = false;
        epoch_++;
    }

    // A flush, then the additions put off, each once; past half a batch of
    // them, they are spilled instead.
    void flush_and_retry() {
        flush();
        if (later_.size() > add_.capacity() / 2) {
            spill_.insert(spill_.end(), later_.begin(), later_.end());
            later_.clear();
            return;
        }
        now_.swap(later_);
        later_.clear();
        for (const op &o : now_) {
            offer(o);
            if (add_.full()) flush();
        }
        now_.clear();
    }

    batch_adder<K, Apt> add_;
    size_t half_;
    std::vector<op> later_, now_, spill_;
    std::vector<Apt> buckets_;
    std::vector<uint32_t> stamp_;
    uint32_t epoch_ = 1;
    bool pending_ = false;
    const Apt *pts_ = nullptr;
};

// The weighted sums of buckets B[0 .. count) (the weight of B[i] is i + 1)
// of `lanes` windows, each cut into segments of len buckets (len divides
// count): for segment s of window l, run[l segs + s] = the sum of its
// buckets and sum[l segs + s] = the sum of (i + 1) B[s len + i] over its
// buckets i < len, by two running sums that advance in all segments at
// once, so that a step shares one inversion among them. bucket(l, i) gives
// B[i] of window l; the weight of window l's total is then
// sum_s sum[..s] + len sum_s s run[..s].
template <class K, class Apt, class Bucket>
void segment_sums(batch_adder<K, Apt> &add, std::vector<Apt> &run, std::vector<Apt> &sum, size_t lanes,
                  size_t count, size_t len, Bucket bucket) {
    const size_t segs = count / len, all = lanes * segs;
    run.resize(all);
    sum.resize(all);
    for (size_t i = 0; i < all; i++) run[i].inf = sum[i].inf = true;
    auto step = [&](auto &target, auto source) {
        for (size_t i = 0; i < all; i++) {
            add.add(target[i], source(i), false);
            if (add.full()) add.flush();
        }
        add.flush();
    };
    for (size_t t = len; t-- > 0;) {
        step(run, [&](size_t i) -> const Apt & { return bucket(i / segs, (i % segs) * len + t); });
        step(sum, [&](size_t i) -> const Apt & { return run[i]; });
    }
}

}  // namespace msm
}  // namespace vek
